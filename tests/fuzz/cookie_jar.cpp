// Set-Cookie fields from portals and servers, then the Cookie field the jar
// sends back. The first line of the input is the address, the rest one field
// per line.
#include "platform/net/CookieJar.h"
#include "tests/fuzz/FuzzHome.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::useTemporaryHome();
    const std::string input = fuzz::text(data, size);
    const size_t firstEnd = input.find('\n');
    const std::string url = input.substr(0, firstEnd);
    platform::CookieJar jar;
    for (size_t at = firstEnd; at != std::string::npos && at < input.size();) {
        const size_t end = input.find('\n', at + 1);
        jar.setFromHeader(url, std::string_view(input).substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1));
        at = end;
    }
    jar.cookiesFor(url);
    jar.cookiesFor("http://127.0.0.1/");
    jar.all();
    fuzz::endInput();
    return 0;
}
