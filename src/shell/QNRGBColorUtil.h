#pragma once

#include <string>

#include "platform/ui/Geometry.h"

// Colours from six hexadecimal digits ("4795ff").
class QNRGBColorUtil {
public:
    // Each of the pairs at 0-1, 2-3 and 4-5 is read as a hexadecimal number
    // (leading blanks skipped, stopping at the first non-digit); a pair that
    // is missing or has no digit counts 0.
    static platform::ui::Color colorOfRGBValueAlpha(const std::string& rgb, double alpha);
};
