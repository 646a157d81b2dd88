#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "core/QNBaseBean.h"
#include "core/QNBaseProcotol.h"
#include "platform/net/Http.h"

// The server's answer to a receipt upload: "code" and the beans granted
// ("beanNum"); valid when the reply is a JSON object.
class QNPurpaseResultBean : public QNBaseBean {
public:
    int32_t code = 0;
    int32_t thinkBeans = 0;

    void initDataWithJSON(const std::optional<platform::Json>& json) override;
};

// Uploads the receipt of a purchase made in the platform's store
// ("cpa/iapCallback" on the API host over plain HTTP) as a form POST, not
// signed; the outcome goes to the request's delegate on the main thread,
// which the request holds until then.
class QNSendPurchasedProtocol : public QNBaseProcotol {
public:
    QNSendPurchasedProtocol(std::string iapId, std::string postData);
    static std::shared_ptr<QNSendPurchasedProtocol> initWithAppIDPurchasedReceipt(const std::string& iapId,
                                                                                   const std::string& receipt) {
        return std::make_shared<QNSendPurchasedProtocol>(iapId, receipt);
    }

    // The form fields: "purchaseReceipt" (the receipt in Base64), "iapId",
    // "cid" (when one is stored), "uid", "pv", "platform", "t" and "rnd".
    std::vector<std::pair<std::string, std::string>> formFields() const;
    void startPostRequest();

    const std::string& iapId() const { return iapId_; }
    const std::string& postData() const { return postData_; }

private:
    std::string iapId_;
    std::string postData_;
    std::shared_ptr<platform::HttpTask> task_;
};

class QNStoreManagerDelegate {
public:
    virtual ~QNStoreManagerDelegate() = default;
    virtual void onPurchasedFinished(bool success) { (void)success; }
    virtual void onPurchasedFinishedResultBean(bool success, const std::shared_ptr<QNPurpaseResultBean>& result) {
        (void)success;
        (void)result;
    }
};

// Purchases through the platform's store. This platform has no store, so
// the manager answers that purchases are unavailable and reports every
// purchase as failed: no receipt is ever made up.
class QNStoreManager {
public:
    static QNStoreManager& sharedInstance();

    std::weak_ptr<QNStoreManagerDelegate> delegate() const;
    void setDelegate(std::weak_ptr<QNStoreManagerDelegate> delegate);

    // Whether the platform's store takes payments: never here.
    bool canMakePayments() const { return false; }
    // Tells the delegate, on the main loop, that the purchase did not happen.
    void buyProduct(const std::string& productAppstoreId);

private:
    QNStoreManager() = default;
    mutable std::mutex mu_;
    std::weak_ptr<QNStoreManagerDelegate> delegate_;
};
