#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "core/QNHTTPUtil.h"
#include "platform/text/Json.h"

// Reading the reply to a captive-portal probe: whether the public site's
// icon came back (online), or a portal intercepted the fetch and where its
// login is. The decision is one pure function over what the reply says;
// fetching it is the loaders' business (the HTTP helpers, the raw socket).
namespace portal {

// What a probe reply says: its status, its "Content-Type" and "Location"
// (nothing when absent) and its body text.
struct ProbeReply {
    int status = 0;
    std::optional<std::string> contentType;
    std::optional<std::string> location;
    std::optional<std::string> body;

    // A reply of the HTTP client (header names in any letter case).
    static ProbeReply fromHttp(const QNHTTPResult& result);
    // A raw reply split by QNSocketUtil: header names exactly as the portal
    // wrote them. Nothing without a status.
    static std::optional<ProbeReply> fromSocket(const platform::Json& parsed);
};

enum class ProbeOutcome {
    Online,         // the icon itself: 200 and exactly "image/x-icon"
    PortalAddress,  // a 302 naming the portal's login address
    PortalPage,     // a 200 page the portal answered with in the icon's place
    Error,          // nothing usable; the reason tells which
};

enum class ProbeError {
    None,
    IconStatus,        // the icon, with a status other than 200 and 302
    NoLocation,        // a 302 without a (non-empty) Location
    EmptyPage,         // a 200 that is neither the icon nor a page
    UnexpectedStatus,  // any other status (301, 303, 307, 404, ...)
};

struct ProbeReading {
    ProbeOutcome outcome = ProbeOutcome::Error;
    ProbeError error = ProbeError::None;
    std::string address;  // the Location exactly as sent, or the page text

    // The probe's own answer: "0" online, the address or page, "-1" nothing usable.
    std::string result() const;
};

ProbeReading readProbeReply(const ProbeReply& reply);

// ---- The probe's answer as the engines hand it out ----

// Why a probe found no way on: the engines' answers "1", "2" and "3".
enum class ProbeFailure {
    NoReply,        // "1": nothing usable came back
    IconStatus,     // "2": the icon, with a status other than 200
    ForeignPortal,  // "3": an address that is not the carrier's portal
};

// An engine's probe answer: online, failed, or the portal's login address
// (or the page it answered with). The engines' named operations hand it out
// as text ("0", a failure's number, the address); the flows read that text
// back here, and nowhere else.
struct ProbeAnswer {
    bool online = false;
    std::optional<ProbeFailure> failure;
    std::string address;

    static ProbeAnswer reachedOnline();
    static ProbeAnswer failed(ProbeFailure why);
    static ProbeAnswer portalAt(std::string address);
    static ProbeAnswer read(const std::string& text);

    bool isFailure() const { return failure.has_value(); }
    // The failure's place in a table of lines written in the order of
    // ProbeFailure; 0 when the answer is no failure.
    size_t failureIndex() const { return failure ? static_cast<size_t>(*failure) : 0; }
    std::string text() const;
};

// The engines' readers of a finished probe fetch: a redirect's "Location"
// exactly as sent (nothing without one), and a direct reply read as a 200:
// "0" for the icon, else the page text when there is one, else "-1".
std::optional<std::string> redirectTarget(const QNHTTPResult& result);
std::string directReplyResult(const QNHTTPResult& result);

// How a probe reaches the public site, handed to it the way the login page's
// fetcher is: the HTTP client's fetch (no redirect followed), and the raw
// socket's, which gives the reply's bytes as they came (nothing when none
// did). A test hands canned replies instead.
struct ProbeTransport {
    std::function<QNHTTPResult(const std::string& url)> fetch;
    std::function<std::optional<std::string>(const std::string& url)> fetchRaw;

    // QNHTTPUtil::requestFromUrl and QNSocketUtil::loadDataFormUrlError.
    static const ProbeTransport& system();
};

// The raw-socket probe of an address: the reply as far as it could be
// read and split; nothing when nothing came back or it had no status.
std::optional<ProbeReply> probeBySocket(const std::string& url,
                                        const ProbeTransport& transport = ProbeTransport::system());

}  // namespace portal

namespace portal {

// The log lines of a raw-socket probe that found nothing usable, each
// behind the engine's tag; a line left out is not written.
struct SocketProbeLines {
    std::optional<std::string> emptyPage;
    std::optional<std::string> noLocation;
    std::string badStatus;  // followed by the status and "]"
};
// The raw-socket probe as the China Mobile and own-brand engines run it:
// "0", the portal's address or page, or "-1".
std::string probeAddressBySocket(const std::string& url, const SocketProbeLines& lines,
                                 const ProbeTransport& transport = ProbeTransport::system());

}  // namespace portal
