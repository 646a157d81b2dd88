#pragma once

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/QNHTTPUtil.h"
#include "core/QNSettingData.h"
#include "platform/store/UserDefaults.h"
#include "platform/text/Url.h"
#include "portal/PortalTransport.h"
#include "tests/portal/CannedProbe.h"

// The desktop browser's User-Agent some portal exchanges go out with.
inline constexpr const char* kDesktopAgent = "Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; Trident/5.0)";

// A portal answered from memory through every exchange of the portal
// transport. Each address answers its replies in turn, the last one over
// again; an address given no reply answers nothing, as a dropped exchange.
// Replies are set by path, or by the whole address where paths would
// clash. Every exchange is kept as it was asked.
class CannedExchanges {
public:
    using Answer = CannedProbe::Answer;

    struct Exchange {
        std::string method;  // "GET" or "POST"
        std::string url;
        QNFormPairs fields;
        std::optional<std::string> cookie;
        // The User-Agent the exchange names; nothing for the client's own.
        std::optional<std::string> userAgent;
        // The post's network type; 0 where the settings were given instead.
        int netType = 0;
        std::optional<QNHTTPPreset> preset;

        std::string path() const {
            std::optional<platform::Url> parsed = platform::Url::parse(url);
            return parsed ? parsed->path : url;
        }
        std::optional<std::string> field(const std::string& name) const {
            for (const auto& [key, value] : fields) {
                if (key == name) return value;
            }
            return std::nullopt;
        }
        std::vector<std::string> fieldNames() const {
            std::vector<std::string> out;
            for (const auto& [key, value] : fields) out.push_back(key);
            return out;
        }
    };

    CannedProbe probe;
    std::vector<Exchange> asked;

    void on(const std::string& pathOrUrl, std::vector<Answer> answers) {
        replies_[pathOrUrl] = std::move(answers);
        served_[pathOrUrl] = 0;
    }
    void clear() {
        replies_.clear();
        served_.clear();
        asked.clear();
    }

    std::vector<std::string> paths() const {
        std::vector<std::string> out;
        for (const Exchange& e : asked) out.push_back(e.method + " " + e.path());
        return out;
    }

    portal::PortalTransport transport() {
        portal::PortalTransport t;
        t.probe = probe.transport();
        t.page = [this](const std::string& url, const std::optional<std::string>& cookie,
                        const std::string& userAgent) {
            return answer({"GET", url, {}, cookie, userAgent, 0, std::nullopt});
        };
        t.post = [this](const std::string& url, const QNFormPairs& fields, const std::optional<std::string>& cookie,
                        int netType) {
            return answer({"POST", url, fields, cookie, netTypeAgent(netType), netType, std::nullopt});
        };
        t.loginPost = [this](const std::string& url, const QNFormPairs& fields,
                             const std::optional<std::string>& cookie) {
            return answer({"POST", url, fields, cookie, std::string("G3WLAN"), 0, std::nullopt});
        };
        t.get = [this](const std::string& url, const QNHTTPPreset& preset, const std::optional<std::string>& cookie) {
            return answer({"GET", url, {}, cookie, preset.userAgent, 0, preset});
        };
        t.postForm = [this](const std::string& url, const QNFormPairs& fields, const QNHTTPPreset& preset,
                            const std::optional<std::string>& cookie) {
            return answer({"POST", url, fields, cookie, preset.userAgent, 0, preset});
        };
        return t;
    }

private:
    // As QNHTTPUtil names the User-Agent of each network type.
    static std::string netTypeAgent(int netType) {
        if (netType == 2 || netType == 3) return kDesktopAgent;
        return "G3WLAN";
    }

    QNHTTPResult answer(Exchange exchange) {
        asked.push_back(exchange);
        if (!platform::Url::parse(exchange.url)) {
            // The client's own refusal of an address it cannot read.
            QNHTTPResult refused;
            refused.error = platform::HttpError{platform::kHttpErrorDomainCurl, 3,
                                                "URL using bad/illegal format or missing URL"};
            return refused;
        }
        for (const std::string& key : {exchange.url, exchange.path()}) {
            auto found = replies_.find(key);
            if (found == replies_.end() || found->second.empty()) continue;
            size_t& n = served_[key];
            const Answer& a = found->second[std::min(n, found->second.size() - 1)];
            ++n;
            return a.http();
        }
        return CannedProbe::nothing().http();
    }

    std::map<std::string, std::vector<Answer>> replies_;
    std::map<std::string, size_t> served_;
};

// The code of the portal failure recorded since the last call, checked to
// be the network's, and its portal host; nothing when none was recorded.
// The log is opened again, so that the next failure is recorded too.
inline std::optional<std::string> takeFailureCode(const std::string& network, std::string* wlanHost = nullptr) {
    std::optional<platform::Json> record = platform::UserDefaults::standard().object("log_error_code");
    platform::UserDefaults::standard().remove("log_error_code");
    QNSettingData::saveLogOpenFlag(true);
    if (!record) return std::nullopt;
    EXPECT_EQ(record->value("ssid", ""), network);
    if (wlanHost) *wlanHost = record->value("wlanHost", "");
    return record->value("opCode", "");
}
