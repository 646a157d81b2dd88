// Portal pages and WISPr messages as the engines read them.
#include <cstddef>
#include <cstdint>
#include <string>

#include "portal/QNHtmlParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string page(reinterpret_cast<const char*>(data), size);
    QNHtmlParser::parseWispr(page);
    QNHtmlParser::getCMCCResponseCodeAndReason(page);
    QNHtmlParser::getCMCCJXLogoutUrl(page);
    QNHtmlParser::parseFormContent("loginform", page);
    QNHtmlParser::parseChinaNetLogintUrl(page);
    return 0;
}
