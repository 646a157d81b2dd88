#include "sim/ProbeSite.h"

#include <httplib.h>

namespace sim {

namespace {

// The raw-socket probe names the whole address in its request line; the
// path is what follows the authority.
std::string originPath(const std::string& path) {
    if (path.rfind("http://", 0) != 0) return path;
    size_t slash = path.find('/', 7);
    return slash == std::string::npos ? "/" : path.substr(slash);
}

// Applies a scripted reply; false when the request should be answered as
// usual after all (a delay that ran out).
bool answerScripted(const Fault& f, const StopSignal& stop, const httplib::Request& req, httplib::Response& res) {
    switch (f.kind) {
    case Fault::Kind::NoAnswer:
    case Fault::Kind::HandledNoAnswer:  // a probe changes nothing to act on first
        holdConnection(req, stop, f.seconds);
        return true;
    case Fault::Kind::Delay:
        return !waitForDelayedReply(req, f, stop);
    case Fault::Kind::Status:
        res.status = f.status;
        for (const auto& [k, v] : f.headers) res.set_header(k, v);
        res.set_content(f.body, f.contentType);
        return true;
    case Fault::Kind::NotJson:
        res.status = 200;
        res.set_content("<html><body>Not JSON</body></html>", "text/html; charset=utf-8");
        return true;
    case Fault::Kind::Drop:
    case Fault::Kind::HandledDrop:
        dropConnection(req);
        return true;
    case Fault::Kind::Drip:
        dripReply(req, stop, f.body, f.seconds, f.gate.get());
        return true;
    case Fault::Kind::PrimaryDown:
        return false;
    }
    return false;
}

}  // namespace

ProbeSite::ProbeSite(std::shared_ptr<PeerContext> context, std::shared_ptr<WifiEnvironment> wifi)
    : context_(std::move(context)), wifi_(std::move(wifi)) {}

const std::string& ProbeSite::iconBytes() {
    // The head of a 16x16 icon file: enough for anything that looks at it.
    static const std::string bytes("\x00\x00\x01\x00\x01\x00\x10\x10\x00\x00\x01\x00\x20\x00\x68\x04\x00\x00\x16\x00\x00\x00",
                                   22);
    return bytes;
}

bool ProbeSite::start(const std::vector<std::string>& addresses) {
    stop();
    int n = 0;
    for (const auto& address : addresses) {
        auto handler = [wifi = wifi_, faults = faults_, portalReplies = portalReplies_, stop = context_->stop](
                           const httplib::Request& req, httplib::Response& res) {
            const std::string path = originPath(req.path);
            // The peer applied the faults of an origin-form path already.
            if (path != req.path) {
                if (auto f = faults->find(path); f && answerScripted(*f, *stop, req, res)) return;
            }
            std::string portal;
            switch (wifi->probeView(&portal)) {
            case ProbeView::Offline:
                dropConnection(req);
                return;
            case ProbeView::HeldByPortal: {
                std::optional<Hotspot> here = wifi->currentHotspot();
                if (auto f = here ? portalReplies->find(here->ssid) : std::nullopt;
                    f && answerScripted(*f, *stop, req, res))
                    return;
                // The portal intercepts every address, not just the icon.
                res.status = 302;
                res.set_header("Location", portal);
                res.set_content("<html><body>Redirecting to the login page</body></html>", "text/html");
                return;
            }
            case ProbeView::Online:
                break;
            }
            if (path == kIconPath) {
                res.status = 200;
                res.set_content(iconBytes(), kIconType);
            } else if (path == "/") {
                res.status = 200;
                res.set_content("<html><head><title>Welcome</title></head><body>Welcome</body></html>",
                                "text/html; charset=utf-8");
            } else {
                res.status = 404;
                res.set_content("not found", "text/plain");
            }
        };
        auto site = std::make_unique<HttpPeer>("probe" + std::to_string(++n), context_, faults_, handler);
        if (!site->start(address)) {
            stop();
            return false;
        }
        sites_.push_back(std::move(site));
    }
    return true;
}

void ProbeSite::stop() {
    for (auto& s : sites_) s->stop();
    sites_.clear();
}

std::vector<std::string> ProbeSite::urls() const {
    std::vector<std::string> out;
    for (const auto& s : sites_) out.push_back(s->baseUrl());
    return out;
}

}  // namespace sim
