/*
 * Asks for the user's bean balance and tells one weakly held listener the outcome. The constructor
 * creates the shared Listener, gives it to the Receiver and registers the Receiver as HTTP
 * delegate, so a reply runs through the Receiver to delegateBeans. As both sides share the
 * Listener, a delegate set after construction is still found when the reply comes.
 */
#include "core/QNSelectBeanProtocol.h"

#include "core/QNBeansBean.h"
#include "core/QNSettingData.h"

// Shared by the request and its receiver, which the exchange reaches.
struct QNSelectBeanProtocol::Listener {
    std::weak_ptr<QNSelectBeanProtocolDelegate> delegateBeans;
};

class QNSelectBeanProtocol::Receiver : public QNHTTPRequestDelegate {
public:
    explicit Receiver(std::shared_ptr<Listener> listener) : listener_(std::move(listener)) {}

    void requestFinished(const std::shared_ptr<QNHTTPRequest>& request) override {
        // Locking keeps the target alive during the callback; if it is already gone, the reply is
        // dropped.
        std::shared_ptr<QNSelectBeanProtocolDelegate> target = listener_->delegateBeans.lock();
        if (!target) return;
        auto bean = QNBaseBean::createWithJsonString<QNBeansBean>(request->responseString);
        target->onGetBenas(bean->valid() ? bean->beans : QNSettingData::getUserBeansCache());
    }

    void requestFailed(const std::shared_ptr<QNHTTPRequest>& request) override {
        std::shared_ptr<QNSelectBeanProtocolDelegate> target = listener_->delegateBeans.lock();
        if (!target) return;
        // A failure without an error object is still reported, with an empty message.
        target->onGetFailed(request->error ? request->error->message : std::string());
    }

private:
    std::shared_ptr<Listener> listener_;
};

// listener_ is declared before receiver_, so it exists when the Receiver copies it. Swapping the
// two members would hand over a null pointer.
QNSelectBeanProtocol::QNSelectBeanProtocol()
    : listener_(std::make_shared<Listener>()), receiver_(std::make_shared<Receiver>(listener_)) {
    initWithUrl();
}

void QNSelectBeanProtocol::initWithUrl() {
    setBaseUrlWithHostPath(QNHostKind::Api, "ics/bean");
    setDelegate(receiver_);
    addParamValue("uid", QNSettingData::getUserID());
}

void QNSelectBeanProtocol::setDelegateBeans(std::shared_ptr<QNSelectBeanProtocolDelegate> delegateBeans) {
    listener_->delegateBeans = std::move(delegateBeans);
}

std::shared_ptr<QNSelectBeanProtocolDelegate> QNSelectBeanProtocol::delegateBeans() const {
    return listener_->delegateBeans.lock();
}
