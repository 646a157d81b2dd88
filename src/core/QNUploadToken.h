#pragma once

#include <memory>
#include <optional>
#include <string>

#include "core/QNBaseProcotol.h"

// Delivers the push-notification token to the maker's server once per
// token. The request is its own delegate; nobody waits for it, so it is
// kept as detached work until its reply.
class QNUploadToken : public QNBaseProcotol, public QNHTTPRequestDelegate {
public:
    // The device token as hexadecimal text: stored and uploaded unless this
    // very token was delivered before.
    static void UploadTokenWithToken(const std::optional<std::string>& token);
    // Uploads the stored token, when there is one and a client id.
    static void UploadToken();

    QNUploadToken();

    // A completed exchange delivered the token when the server took it:
    // status 200 and, when the body carries a code, code 100.
    void requestFinished(const std::shared_ptr<QNHTTPRequest>& request) override;
    void requestFailed(const std::shared_ptr<QNHTTPRequest>& request) override;
};
