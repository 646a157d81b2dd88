/*
 * Answers a picker's questions from a weakly held data source and delegate, and stores only the
 * chosen row of each component. Counts are asked anew each time, so stored rows are clamped when
 * read rather than trusted to fit.
 */
#include "platform/ui/PickerView.h"

#include <algorithm>

namespace platform::ui {

// An empty frame keeps its origin but gets the size 320 by 216.
PickerView::PickerView(Rect frame) : View(frame.isEmpty() ? Rect{frame.x, frame.y, 320, 216} : frame) {
    setBackgroundColor(Color::white());
}

int PickerView::numberOfComponents() const {
    auto ds = dataSource_.lock();
    return ds ? std::max(0, ds->numberOfComponents(const_cast<PickerView&>(*this))) : 0;
}

int PickerView::numberOfRows(int component) const {
    auto ds = dataSource_.lock();
    if (!ds || component < 0 || component >= numberOfComponents()) return 0;
    return std::max(0, ds->numberOfRows(const_cast<PickerView&>(*this), component));
}

// With 5 rows, 9 becomes 4 and -2 becomes 0; -1 means there is no row to choose.
int PickerView::clampRow(int row, int component) const {
    int n = numberOfRows(component);
    if (n == 0) return -1;
    return std::clamp(row, 0, n - 1);
}

int PickerView::selectedRow(int component) const {
    if (component < 0) return -1;
    int stored = component < static_cast<int>(selected_.size()) ? selected_[static_cast<size_t>(component)] : 0;
    return clampRow(stored, component);
}

// The row is not checked against the row count, so it may be set before the data is there;
// selectedRow clamps it.
void PickerView::selectRow(int row, int component, bool) {
    if (component < 0) return;
    if (static_cast<int>(selected_.size()) <= component) selected_.resize(static_cast<size_t>(component) + 1, 0);
    selected_[static_cast<size_t>(component)] = std::max(0, row);
    DisplayChanges::noteChange();
}

// Writes the clamped rows back: a stored 9 with 3 rows becomes 2 and stays 2 if rows are added
// later.
void PickerView::reloadAllComponents() {
    for (int c = 0; c < static_cast<int>(selected_.size()); ++c) {
        int r = clampRow(selected_[static_cast<size_t>(c)], c);
        selected_[static_cast<size_t>(c)] = std::max(0, r);
    }
    DisplayChanges::noteChange();
}

void PickerView::reloadComponent(int) { reloadAllComponents(); }

std::string PickerView::titleForRow(int row, int component) const {
    auto d = delegate_.lock();
    if (!d || row < 0 || row >= numberOfRows(component)) return "";
    return d->titleForRow(const_cast<PickerView&>(*this), row, component);
}

void PickerView::userSelect(int row, int component) {
    // The delegate hears the clamped row, and nothing if the component has no rows.
    int r = clampRow(row, component);
    if (r < 0) return;
    selectRow(r, component);
    auto keep = sharedSelf();
    if (auto d = delegate_.lock()) d->didSelectRow(*this, r, component);
}

std::string PickerView::visibleText() const {
    std::string out;
    for (int c = 0; c < numberOfComponents(); ++c) {
        if (c) out += " | ";
        // A component without rows has selected row -1, which gives an empty title between the
        // separators.
        out += titleForRow(selectedRow(c), c);
    }
    return out;
}

}  // namespace platform::ui
