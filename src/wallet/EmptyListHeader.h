#pragma once

#include <string>

#include "platform/ui/View.h"

// The header a wallet list shows when it has nothing to show: a picture
// centred across the width, its lower edge 72 pt above the vertical middle
// of the application frame, and under it, 14 pt lower, a centred grey text
// (system 14, RGB 110, 110, 112, as many lines as it needs).
platform::ui::ViewPtr makeEmptyListHeader(double width, double height, const std::string& imageName,
                                          const std::string& text, double labelHeight);
