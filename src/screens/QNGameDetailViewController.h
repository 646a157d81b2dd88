#pragma once

#include <string>

#include "platform/ui/ViewController.h"

// A game's own screen: nothing of its own yet, and nothing opens it.
class QNGameDetailViewController : public platform::ui::ViewController {
public:
    std::string className() const override { return "QNGameDetailViewController"; }
};
