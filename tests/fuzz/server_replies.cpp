// Replies of the maker's server as the reply records read them, and the
// start-up coordinator's configuration and location replies.
#include <memory>

#include "core/QNBeansBean.h"
#include "core/QNCountBean.h"
#include "core/QNInitBean.h"
#include "core/QNLoginBean.h"
#include "core/QNManager.h"
#include "core/QNProductList.h"
#include "portal/QNR2Bean.h"
#include "tests/fuzz/FuzzHome.h"
#include "wallet/QNCardBean.h"

// Feeds one input to every reply record in turn, then to the shared manager as a finished request.
// The records' results are dropped, so the parse itself is what is exercised, and a text that
// suits one record is still tried on the others.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::useTemporaryHome();
    const std::string reply = fuzz::text(data, size);
    QNBaseBean::createWithJsonString<QNInitBean>(reply);
    QNBaseBean::createWithJsonString<QNLoginBean>(reply);
    QNBaseBean::createWithJsonString<QNBeansBean>(reply);
    QNBaseBean::createWithJsonString<QNCountBean>(reply);
    QNBaseBean::createWithJsonString<QNProductList>(reply);
    QNBaseBean::createWithJsonString<QNR2Bean>(reply);
    QNBaseBean::createWithJsonString<QNCardBean>(reply);

    std::shared_ptr<QNManager> manager = QNManager::sharedInstance();
    // The same text is delivered under both tags, configuration first and location second; a new
    // request each time keeps the two deliveries apart.
    for (const char* tag : {QNManager::REQUEST_INIT_CLIENT_CONFIG, QNManager::REQUEST_INIT_LOCATION}) {
        auto request = std::make_shared<QNHTTPRequest>();
        request->userInfo = platform::Json{{"requestType", tag}};
        request->responseStatusCode = 200;
        request->responseString = reply;
        manager->requestFinished(request);
    }
    fuzz::endInput();
    return 0;
}
