#pragma once

#include <memory>

#include "platform/ui/Application.h"

// The application delegate the program starts.
std::shared_ptr<platform::ui::ApplicationDelegate> makeApplicationDelegate();
