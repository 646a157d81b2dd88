// Portal pages and WISPr messages as the engines read them.
#include <cstddef>
#include <cstdint>
#include <string>

#include "portal/QNHtmlParser.h"
#include "tests/fuzz/FuzzHome.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::useTemporaryHome();
    const std::string page(reinterpret_cast<const char*>(data), size);
    QNHtmlParser::parseWispr(page);
    QNHtmlParser::getCMCCResponseCodeAndReason(page);
    QNHtmlParser::getCMCCJXLogoutUrl(page);
    QNHtmlParser::parseFormContent("loginform", page);
    QNHtmlParser::parseChinaNetLogintUrl(page);
    fuzz::endInput();
    return 0;
}
