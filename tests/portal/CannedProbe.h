#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/QNHTTPUtil.h"
#include "platform/net/Http.h"
#include "portal/ProbeReply.h"
#include "tests/portal/RawSite.h"

// A probe's two fetches answered from memory: the HTTP client's reply and
// the raw socket's bytes, and the addresses each fetch was asked for.
class CannedProbe {
public:
    // One canned answer; the same answer reads as the HTTP client's reply
    // and as the bytes a socket would have read.
    struct Answer {
        int status = 0;  // 0: the fetch failed, nothing came back
        std::vector<std::pair<std::string, std::string>> headers;
        std::string body;
        std::optional<std::string> bytes;  // the socket's bytes exactly, where they matter

        QNHTTPResult http() const {
            QNHTTPResult result;
            if (status == 0) {
                result.error = platform::HttpError{platform::kHttpErrorDomainCurl, 7, "Couldn't connect to server"};
                return result;
            }
            result.responseStatusCode = std::to_string(status);
            result.responseString = body;
            platform::HttpHeaders fields;
            for (const auto& [name, value] : headers) fields.add(name, value);
            result.responseHeaders = std::move(fields);
            return result;
        }
        std::optional<std::string> raw() const {
            if (bytes) return bytes;
            if (status == 0) return std::nullopt;
            return RawSite::http(status, headers, body).bytes;
        }
    };
    static Answer reply(int status, std::vector<std::pair<std::string, std::string>> headers = {},
                        std::string body = "") {
        return {status, std::move(headers), std::move(body), std::nullopt};
    }
    static Answer icon() { return reply(200, {{"Content-Type", "image/x-icon"}}, std::string("\0\0\1\0", 4)); }
    static Answer nothing() { return {}; }
    static Answer bytes(std::string raw) { return {0, {}, {}, std::move(raw)}; }

    Answer http = icon();
    Answer socket = nothing();
    std::vector<std::string> httpAsked;
    std::vector<std::string> socketAsked;

    void answer(Answer byHttp, Answer bySocket) {
        http = std::move(byHttp);
        socket = std::move(bySocket);
        httpAsked.clear();
        socketAsked.clear();
    }

    portal::ProbeTransport transport() {
        return {[this](const std::string& url) {
                    httpAsked.push_back(url);
                    return http.http();
                },
                [this](const std::string& url) {
                    socketAsked.push_back(url);
                    return socket.raw();
                }};
    }
};
