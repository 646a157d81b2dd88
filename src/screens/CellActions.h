#pragma once

#include <functional>
#include <memory>

#include "platform/ui/View.h"

// An action for a control that lives inside a cell: it finds the cell
// through the views above the control when it runs, so that neither the
// cell nor the control keeps the other alive, and a control that has left
// its cell does nothing.
template <class Cell>
std::function<void()> cellAction(platform::ui::View* control, void (Cell::*fn)()) {
    // The action is stored in the control, so the control exists whenever
    // the action runs.
    return [control, fn] {
        for (auto v = control->superview(); v; v = v->superview()) {
            if (auto cell = std::dynamic_pointer_cast<Cell>(v)) {
                (cell.get()->*fn)();
                return;
            }
        }
    };
}
