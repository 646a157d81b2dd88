#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/QNBaseProcotol.h"

// Listener of the bean-balance request; both operations are optional.
class QNSelectBeanProtocolDelegate {
public:
    virtual ~QNSelectBeanProtocolDelegate() = default;
    // The balance of the reply, or the cached balance when the reply was
    // no balance (not a JSON object, or a refusal).
    virtual void onGetBenas(int64_t beans) { (void)beans; }
    // The exchange failed; the error's description.
    virtual void onGetFailed(const std::string& message) { (void)message; }
};

// The bean balance ("ics/bean"). The request answers its own HTTP callbacks
// and tells its listener, delegateBeans. As every request, it keeps neither
// alive: the caller keeps the request and the listener until the reply.
class QNSelectBeanProtocol : public QNBaseProcotol {
public:
    QNSelectBeanProtocol();

    // Aims the request at "ics/bean" with the current user id again, for a
    // caller that keeps the object for another send.
    void initWithUrl();

    void setDelegateBeans(std::shared_ptr<QNSelectBeanProtocolDelegate> delegateBeans);
    std::shared_ptr<QNSelectBeanProtocolDelegate> delegateBeans() const;

private:
    struct Listener;
    class Receiver;
    std::shared_ptr<Listener> listener_;
    std::shared_ptr<QNHTTPRequestDelegate> receiver_;
};
