// Page bytes in the charsets portals label them with, the charset a page
// names in its <meta> tags, and the rewrite of a page's charset declaration
// before the HTML parser reads it.
#include "core/QNCommon.h"
#include "platform/text/Charset.h"
#include "tests/fuzz/FuzzHome.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::useTemporaryHome();
    const std::string bytes = fuzz::text(data, size);
    platform::Charset::isValidUtf8(bytes);
    if (std::optional<std::string> named = platform::Charset::metaCharset(bytes)) platform::Charset::toUtf8(bytes, *named);
    const std::string latin1 = platform::Charset::latin1ToUtf8(bytes);
    for (const char* name : {"utf-8", "gb2312", "GBK", "gb18030", "big5", "iso-8859-1", "\"Shift_JIS\""}) {
        if (std::optional<std::string> text = platform::Charset::toUtf8(bytes, name)) {
            platform::Charset::fromUtf8(*text, name);
            QNCommon::getUTF8DataOldenc(*text, name);
        }
    }
    // The charset name itself comes from the reply too.
    platform::Charset::toUtf8("<html></html>", bytes.substr(0, 64));
    QNCommon::getUTF8DataOldenc(latin1, "iso-8859-1");
    fuzz::endInput();
    return 0;
}
