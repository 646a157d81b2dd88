#pragma once

#include <memory>
#include <string>

#include "platform/ui/Views.h"

// The looks most screens share.
namespace screen_looks {

// The title shown in the navigation bar: a label 100 x 30, system font 18,
// black on a clear background, centred.
std::shared_ptr<platform::ui::Label> titleLabel(const std::string& text);

// A 0.5-point line in "b2b2b2" across the top of the view, as wide as the
// application frame.
void addHairline(const platform::ui::ViewPtr& view);

// Asks the system to open a web address (the browser, the store). Only
// http and https addresses leave the application: an address of any other
// kind that came from outside (a server reply) is logged and refused.
bool openWebAddress(const std::string& url);

}  // namespace screen_looks
