// Portal pages and WISPr messages as the engines read them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "portal/PortalCore.h"
#include "portal/QNCMCCProtocol.h"
#include "portal/QNHtmlParser.h"
#include "tests/fuzz/FuzzHome.h"
#include "tests/platform/HtmlElementOrder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::useTemporaryHome();
    const std::string page(reinterpret_cast<const char*>(data), size);
    QNHtmlParser::parseWispr(page);
    QNHtmlParser::getCMCCResponseCodeAndReason(page);
    QNHtmlParser::getCMCCJXLogoutUrl(page);
    QNHtmlParser::parseFormContent("loginform", page);
    QNHtmlParser::parseChinaNetLogintUrl(page);
    for (const char* key : {"//form[@name='loginform']", "//form[@id='loginform']", "//form[1]"})
        portal::readFormByXPath(page, key);
    QNCMCCProtocol::dictionaryFromHTMLFormEncNeedTransform(page, kQNUTF8StringEncoding, false);
    // The forms are read by a scan wherever it can follow the page: it must
    // meet the elements of the tree, in the tree's nesting.
    if (auto scanned = html_order::fromScan(page)) {
        if (*scanned != html_order::fromTree(page).value_or(std::vector<std::string>{})) std::abort();
    }
    fuzz::endInput();
    return 0;
}
