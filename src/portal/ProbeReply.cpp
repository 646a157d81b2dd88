/*
 * Turns the reply to a probe of the public site into an answer the engines can act on. Replies
 * from the HTTP client and from the raw socket are first brought to one ProbeReply, which
 * readProbeReply judges; the reading then becomes text through result(). ProbeAnswer is the second
 * text form, with numbers of its own for failures, and its read() and text() have to agree on
 * them.
 */
#include "portal/ProbeReply.h"

#include <cstdlib>
#include <utility>

#include "core/QNCommon.h"
#include "core/QNSocketUtil.h"

namespace portal {

namespace {

constexpr const char* kIconType = "image/x-icon";

std::optional<std::string> entry(const platform::Json& parsed, const char* name) {
    // A field of another JSON type counts as absent, just like a missing one, so the string is
    // only taken out of a value that holds one.
    auto it = parsed.find(name);
    if (it == parsed.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

}  // namespace

ProbeReply ProbeReply::fromHttp(const QNHTTPResult& result) {
    ProbeReply reply;
    reply.status = result.statusCode();
    reply.contentType = result.header("Content-Type");
    reply.location = result.header("Location");
    reply.body = result.responseString;
    return reply;
}

std::optional<ProbeReply> ProbeReply::fromSocket(const platform::Json& parsed) {
    if (!parsed.is_object()) return std::nullopt;
    std::optional<std::string> status = entry(parsed, "responseStatusCode");
    if (!status) return std::nullopt;
    ProbeReply reply;
    // A status text that does not begin with a number becomes 0, which is neither 200 nor 302 and
    // so ends as an error reading.
    reply.status = std::atoi(status->c_str());
    reply.contentType = entry(parsed, "Content-Type");
    reply.location = entry(parsed, "Location");
    reply.body = entry(parsed, "body");
    return reply;
}

std::string ProbeReading::result() const {
    switch (outcome) {
        case ProbeOutcome::Online: return "0";
        case ProbeOutcome::PortalAddress:
        case ProbeOutcome::PortalPage: return address;
        case ProbeOutcome::Error: break;
    }
    return "-1";
}

// The reading starts as Error, so a branch that finds nothing usable only fills in the reason. A
// 200 of type "image/x-icon" is online, while a 200 of type "text/html" with a body is the
// portal's page.
ProbeReading readProbeReply(const ProbeReply& reply) {
    ProbeReading reading;
    // Exactly the icon's type: a charset parameter means a page in its place.
    const bool icon = reply.contentType == kIconType;
    if (reply.status == 200) {
        if (icon) {
            reading.outcome = ProbeOutcome::Online;
        } else if (reply.body && !reply.body->empty()) {
            reading.outcome = ProbeOutcome::PortalPage;
            reading.address = *reply.body;
        } else {
            reading.error = ProbeError::EmptyPage;
        }
        return reading;
    }
    // A 302 is judged by its Location alone; the icon's type plays no part here.
    if (reply.status == 302) {
        if (reply.location && !reply.location->empty()) {
            reading.outcome = ProbeOutcome::PortalAddress;
            reading.address = *reply.location;
        } else {
            reading.error = ProbeError::NoLocation;
        }
        return reading;
    }
    reading.error = icon ? ProbeError::IconStatus : ProbeError::UnexpectedStatus;
    return reading;
}

ProbeAnswer ProbeAnswer::reachedOnline() {
    ProbeAnswer answer;
    answer.online = true;
    return answer;
}

ProbeAnswer ProbeAnswer::failed(ProbeFailure why) {
    ProbeAnswer answer;
    answer.failure = why;
    return answer;
}

ProbeAnswer ProbeAnswer::portalAt(std::string address) {
    ProbeAnswer answer;
    answer.address = std::move(address);
    return answer;
}

// Any text but the four codes is kept as the address, "-1" and the empty text included.
ProbeAnswer ProbeAnswer::read(const std::string& text) {
    if (text == "0") return reachedOnline();
    if (text == "1") return failed(ProbeFailure::NoReply);
    if (text == "2") return failed(ProbeFailure::IconStatus);
    if (text == "3") return failed(ProbeFailure::ForeignPortal);
    return portalAt(text);
}

// Online wins over a failure, and a failure over the address. These numbers and those in read()
// must change together, or an answer handed on as text would come back as a different one.
std::string ProbeAnswer::text() const {
    if (online) return "0";
    if (failure) {
        switch (*failure) {
            case ProbeFailure::NoReply: return "1";
            case ProbeFailure::IconStatus: return "2";
            case ProbeFailure::ForeignPortal: return "3";
        }
    }
    return address;
}

std::optional<std::string> redirectTarget(const QNHTTPResult& result) { return result.header("Location"); }

std::string directReplyResult(const QNHTTPResult& result) {
    ProbeReply reply = ProbeReply::fromHttp(result);
    // Overwriting the status leaves only type and body to decide: a 404 with a body gives that
    // body, and a Location is not looked at.
    reply.status = 200;
    return readProbeReply(reply).result();
}

const ProbeTransport& ProbeTransport::system() {
    static const ProbeTransport transport{
        [](const std::string& url) { return QNHTTPUtil::requestFromUrl(url); },
        [](const std::string& url) { return QNSocketUtil::loadDataFormUrlError(url); },
    };
    return transport;
}

std::optional<ProbeReply> probeBySocket(const std::string& url, const ProbeTransport& transport) {
    std::optional<std::string> data = transport.fetchRaw(url);
    if (!data || data->empty()) return std::nullopt;
    return ProbeReply::fromSocket(QNSocketUtil::parserWithResultData(*data));
}

std::string probeAddressBySocket(const std::string& url, const SocketProbeLines& lines,
                                 const ProbeTransport& transport) {
    std::optional<ProbeReply> reply = probeBySocket(url, transport);
    // No line is logged for a reply that never came or had no status; the lines passed in cover
    // only replies that could be read.
    if (!reply) return "-1";
    const ProbeReading reading = readProbeReply(*reply);
    switch (reading.error) {
        case ProbeError::None:
            break;
        case ProbeError::EmptyPage:
            if (lines.emptyPage) QNCommon::addLog(*lines.emptyPage);
            break;
        case ProbeError::NoLocation:
            if (lines.noLocation) QNCommon::addLog(*lines.noLocation);
            break;
        case ProbeError::IconStatus:
        case ProbeError::UnexpectedStatus:
            // The text passed in ends with an open bracket: "status[" and a reply of 404 are
            // logged as "status[404]".
            QNCommon::addLog(lines.badStatus + std::to_string(reply->status) + "]");
            break;
    }
    return reading.result();
}

}  // namespace portal
