// Scanned codes: the picture the code reader decodes, the text of a code as
// the coupon-code scanner reads its key from it, and the server's answer to
// the key sent. The first byte chooses which of them the rest is.
#include <memory>

#include "platform/services/QrReader.h"
#include "tests/fuzz/FuzzHome.h"
#include "wallet/QNCouponCodeScanner.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::useTemporaryHome();
    if (size == 0) return 0;
    const std::string rest = fuzz::text(data + 1, size - 1);
    switch (data[0] % 3) {
        case 0:
            platform::QrReader::readPicture(rest, {platform::Symbology::QrCode, platform::Symbology::DataMatrix,
                                                   platform::Symbology::Ean13, platform::Symbology::Ean8,
                                                   platform::Symbology::Code128, platform::Symbology::Code39});
            break;
        case 1:
            QNCouponCodeScanner::isProductCode(rest);
            QNCouponCodeScanner::keyOf(rest);
            break;
        default: {
            auto scanner = QNCouponCodeScanner::create(QNCouponCodeScanner::couponScreenLooks(), {});
            auto reply = std::make_shared<QNHTTPRequest>();
            reply->userInfo = platform::Json{{"Request_Type", QNCouponCodeScanner::kRequestType}};
            reply->responseStatusCode = 200;
            reply->responseString = rest;
            scanner->requestFinished(reply);
            break;
        }
    }
    fuzz::endInput();
    return 0;
}
