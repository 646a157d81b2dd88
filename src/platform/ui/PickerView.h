/*
 * Declares a picker whose rows and titles come from two interfaces implemented by its user, while
 * the view keeps just the selection. The data source gives the counts, the delegate gives the
 * titles and hears of the user's choices.
 */
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Views.h"

namespace platform::ui {

class PickerView;

class PickerViewDataSource {
public:
    virtual ~PickerViewDataSource() = default;
    virtual int numberOfComponents(PickerView&) { return 1; }
    // Asked again at each use, not cached, so it should be cheap and may change between calls.
    virtual int numberOfRows(PickerView&, int component) = 0;
};

class PickerViewDelegate {
public:
    virtual ~PickerViewDelegate() = default;
    virtual std::string titleForRow(PickerView&, int /*row*/, int /*component*/) { return ""; }
    virtual void didSelectRow(PickerView&, int /*row*/, int /*component*/) {}
};

// The picker wheel. Turning it (userSelect) tells the delegate; selecting in
// code does not.
class PickerView : public View {
public:
    explicit PickerView(Rect frame = {});
    std::string kind() const override { return "PickerView"; }

    std::weak_ptr<PickerViewDataSource> dataSource() const { return dataSource_; }
    void setDataSource(std::weak_ptr<PickerViewDataSource> d) { dataSource_ = std::move(d); }
    std::weak_ptr<PickerViewDelegate> delegate() const { return delegate_; }
    void setDelegate(std::weak_ptr<PickerViewDelegate> d) { delegate_ = std::move(d); }
    // Kept for reading back; nothing in the picker's own methods depends on it.
    bool showsSelectionIndicator() const { return indicator_; }
    void setShowsSelectionIndicator(bool s) { indicator_ = s; }

    int numberOfComponents() const;
    int numberOfRows(int component) const;
    // -1 when the component has no rows.
    int selectedRow(int component) const;
    // The animated flag has no effect; the row is stored at once.
    void selectRow(int row, int component, bool animated = false);
    void reloadAllComponents();
    void reloadComponent(int component);
    std::string titleForRow(int row, int component) const;

    void userSelect(int row, int component = 0);

    std::string visibleText() const override;

private:
    int clampRow(int row, int component) const;
    // Both are held weakly, so whoever sets them must keep them alive.
    std::weak_ptr<PickerViewDataSource> dataSource_;
    std::weak_ptr<PickerViewDelegate> delegate_;
    bool indicator_ = false;
    // Indexed by component and grown by selectRow; a component beyond its end counts as row 0.
    mutable std::vector<int> selected_;
};

}  // namespace platform::ui
