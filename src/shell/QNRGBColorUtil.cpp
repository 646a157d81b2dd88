/*
 * Turns a string of hexadecimal digit pairs into a colour with components from 0 to 1, reading
 * each pair on its own.
 */
#include "shell/QNRGBColorUtil.h"

#include <cctype>

namespace {

unsigned pairValue(const std::string& text, size_t at) {
    if (at >= text.size()) return 0;
    // A last odd digit forms a pair by itself: "fff" gives 255, 15 and 0.
    std::string pair = text.substr(at, 2);
    size_t i = 0;
    while (i < pair.size() && std::isspace(static_cast<unsigned char>(pair[i]))) ++i;
    unsigned value = 0;
    for (; i < pair.size(); ++i) {
        char c = pair[i];
        unsigned d;
        if (c >= '0' && c <= '9') d = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f') d = static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') d = static_cast<unsigned>(c - 'A' + 10);
        else break;
        value = value * 16 + d;
    }
    return value;
}

}  // namespace

platform::ui::Color QNRGBColorUtil::colorOfRGBValueAlpha(const std::string& rgb, double alpha) {
    // "4795ff" gives 71, 149 and 255, hence about 0.278, 0.584 and 1.
    auto component = [&](size_t at) { return static_cast<double>(static_cast<float>(pairValue(rgb, at)) / 255.0f); };
    return {component(0), component(2), component(4), alpha};
}
