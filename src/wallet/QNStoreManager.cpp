/*
 * Uploads a purchase receipt, reads the server's answer, and replies to purchase attempts on a
 * platform without a store. The upload builds its form when it starts and reports to its delegate
 * as finished or failed. The store manager works apart from it: buyProduct starts no upload and
 * just posts a failure to the manager's own delegate.
 */
#include "wallet/QNStoreManager.h"

#include <cstdio>

#include "core/QNCommon.h"
#include "core/QNHTTPUtil.h"
#include "core/QNSecureUtil.h"
#include "core/QNSettingData.h"
#include "core/ReplyFields.h"
#include "platform/loop/MainLoop.h"

void QNPurpaseResultBean::initDataWithJSON(const std::optional<platform::Json>& json) {
    setValid(false);
    // After this return both numbers keep their earlier values, so check valid() before using
    // them.
    if (!json || !json->is_object()) return;
    code = core::reply::int32Of(*json, "code");
    thinkBeans = core::reply::int32Of(*json, "beanNum");
    setValid(true);
}

QNSendPurchasedProtocol::QNSendPurchasedProtocol(std::string iapId, std::string postData)
    : iapId_(std::move(iapId)), postData_(std::move(postData)) {
    setBaseUrlWithHostPath(QNHostKind::Api, "cpa/iapCallback");
}

std::vector<std::pair<std::string, std::string>> QNSendPurchasedProtocol::formFields() const {
    std::vector<std::pair<std::string, std::string>> fields;
    fields.emplace_back("purchaseReceipt", QNSecureUtil::base64Encoding(postData_));
    fields.emplace_back("iapId", iapId_);
    // An empty cid leaves the field out, while uid is sent even when empty.
    if (std::string cid = QNSettingData::getCID(); !cid.empty()) fields.emplace_back("cid", cid);
    fields.emplace_back("uid", QNSettingData::getUserID());
    fields.emplace_back("pv", "7");
    fields.emplace_back("platform", "IOS");
    fields.emplace_back("t", QNCommon::getTime());
    char rnd[32];
    // The format gives six decimals, so 0.5 is sent as "0.500000".
    std::snprintf(rnd, sizeof rnd, "%f", QNCommon::getRandrom());
    fields.emplace_back("rnd", rnd);
    return fields;
}

void QNSendPurchasedProtocol::startPostRequest() {
    platform::HttpRequest http;
    http.method = "POST";
    http.url = baseUrl();
    http.formFields = formFields();
    http.userAgent = QNHTTPUtil::clientUserAgent();
    // Held weakly, as every request of the server's client holds it.
    std::weak_ptr<QNHTTPRequestDelegate> weak = delegate();
    // Copied before http is moved away below. The callback captures values and not this, so it
    // never touches the protocol object.
    auto url = http.url;
    auto userInfo = this->userInfo();
    task_ = platform::Http::start(std::move(http), [weak, url, userInfo](const platform::HttpResponse& response) {
        std::shared_ptr<QNHTTPRequestDelegate> target = weak.lock();
        // With the delegate gone, the response is dropped and neither callback runs.
        if (!target) return;
        auto reply = makeReply(url, userInfo, response);
        if (reply->error) {
            target->requestFailed(reply);
        } else {
            target->requestFinished(reply);
        }
    });
}

QNStoreManager& QNStoreManager::sharedInstance() {
    static QNStoreManager manager;
    return manager;
}

// Hands out a copy, so the mutex is free again before a delegate is called and that delegate may
// call setDelegate.
std::weak_ptr<QNStoreManagerDelegate> QNStoreManager::delegate() const {
    std::lock_guard<std::mutex> lock(mu_);
    return delegate_;
}

void QNStoreManager::setDelegate(std::weak_ptr<QNStoreManagerDelegate> delegate) {
    std::lock_guard<std::mutex> lock(mu_);
    delegate_ = std::move(delegate);
}

void QNStoreManager::buyProduct(const std::string& productAppstoreId) {
    QNCommon::addLog("[QNStoreManager][buyProduct] no store on this platform, not bought: " + productAppstoreId);
    // The delegate is picked at the call: a later setDelegate does not redirect this answer, and a
    // delegate destroyed before the post runs gets none.
    platform::MainLoop::main().post([weak = delegate()] {
        if (auto d = weak.lock()) d->onPurchasedFinished(false);
    });
}
