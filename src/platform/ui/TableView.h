/*
 * Declares a table whose rows come from a data source and whose heights, header views and
 * selection can be steered by a delegate. The table owns its cells and views, but holds the data
 * source and delegate weakly, so their owner must keep them alive. Each displayed cell points back
 * to its table weakly and knows its path, which is how a tap finds its row. Positions are cached
 * per section, so changed data or heights show only after a reload.
 */
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"

namespace platform::ui {

class TableView;

enum class TableViewStyle { Plain, Grouped };
// Chooses the label fonts and frames, and whether there is a detail label at all.
enum class CellStyle { Default, Value1, Value2, Subtitle };
enum class AccessoryType { None, DisclosureIndicator, DetailDisclosureButton, Checkmark };
enum class SelectionStyle { None, Blue, Gray, Default };
enum class SeparatorStyle { None, SingleLine };
// Accepted by the reload methods, but reloadRows does not use it: rows are replaced at once.
enum class RowAnimation { None, Fade, Right, Left, Top, Bottom, Middle, Automatic };
// None makes scrollToRow move the least needed, whereas selectRow then does not scroll.
enum class ScrollPosition { None, Top, Middle, Bottom };

// A row of a table. Subclasses add their views to contentView().
class TableViewCell : public View {
public:
    explicit TableViewCell(CellStyle style = CellStyle::Default, std::string reuseIdentifier = "");
    std::string kind() const override { return "TableViewCell"; }

    const std::string& reuseIdentifier() const { return reuseId_; }
    CellStyle style() const { return style_; }
    std::shared_ptr<View> contentView();
    // Made on first use, inside the content view.
    std::shared_ptr<Label> textLabel();
    // Null for CellStyle::Default.
    std::shared_ptr<Label> detailTextLabel();
    // Takes up room in the row only once it holds an image.
    std::shared_ptr<ImageView> imageView();

    AccessoryType accessoryType() const { return accessory_; }
    void setAccessoryType(AccessoryType a) { update(accessory_, a); }
    ViewPtr accessoryView() const { return accessoryView_; }
    void setAccessoryView(ViewPtr v);
    SelectionStyle selectionStyle() const { return selectionStyle_; }
    void setSelectionStyle(SelectionStyle s) { update(selectionStyle_, s); }
    bool isSelected() const { return selected_; }
    // The table calls this on display, on selection changes and on recycling, so an override must
    // cope with repeated calls of the same value.
    virtual void setSelected(bool s, bool animated = false);
    ViewPtr selectedBackgroundView() const { return selectedBackground_; }
    void setSelectedBackgroundView(ViewPtr v) { update(selectedBackground_, std::move(v)); }
    ViewPtr backgroundView() const { return backgroundView_; }
    void setBackgroundView(ViewPtr v);

    // Called when the table hands the cell out again.
    virtual void prepareForReuse() {}

    // Where the cell sits (while a table shows it).
    std::optional<IndexPath> indexPath() const { return indexPath_; }
    std::shared_ptr<TableView> tableView() const { return table_.lock(); }

    bool handleTap(Point p) override;
    std::string visibleText() const override;
    void layoutSubviews() override;

private:
    // Lets the table set the path and back pointer, which have no public setters.
    friend class TableView;
    std::string reuseId_;
    CellStyle style_;
    std::shared_ptr<View> content_;
    std::shared_ptr<Label> text_, detail_;
    std::shared_ptr<ImageView> image_;
    AccessoryType accessory_ = AccessoryType::None;
    ViewPtr accessoryView_;
    SelectionStyle selectionStyle_ = SelectionStyle::Default;
    bool selected_ = false;
    ViewPtr selectedBackground_, backgroundView_;
    // Set by TableView::tile and cleared by recycle.
    std::optional<IndexPath> indexPath_;
    // Weak because the table owns the cell; a strong pointer would form a cycle.
    std::weak_ptr<TableView> table_;
};

class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;
    virtual int numberOfSections(TableView&) { return 1; }
    virtual int numberOfRows(TableView&, int section) = 0;
    // A null result leaves the row blank, and the table asks again the next time it tiles.
    virtual std::shared_ptr<TableViewCell> cellForRow(TableView&, IndexPath) = 0;
    virtual std::optional<std::string> titleForHeader(TableView&, int /*section*/) { return std::nullopt; }
    virtual std::optional<std::string> titleForFooter(TableView&, int /*section*/) { return std::nullopt; }
};

// A negative height asks for the table's own.
class TableViewDelegate {
public:
    virtual ~TableViewDelegate() = default;
    // Zero is a real height and gives a row that takes no space.
    virtual double heightForRow(TableView&, IndexPath) { return -1; }
    virtual double heightForHeader(TableView&, int /*section*/) { return -1; }
    virtual double heightForFooter(TableView&, int /*section*/) { return -1; }
    virtual ViewPtr viewForHeader(TableView&, int /*section*/) { return nullptr; }
    virtual ViewPtr viewForFooter(TableView&, int /*section*/) { return nullptr; }
    // Nothing refuses the selection.
    virtual std::optional<IndexPath> willSelectRow(TableView&, IndexPath ip) { return ip; }
    virtual void didSelectRow(TableView&, IndexPath) {}
    virtual void didDeselectRow(TableView&, IndexPath) {}
    virtual void willDisplayCell(TableView&, TableViewCell&, IndexPath) {}
};

// Rows in sections, made by the data source as they come into view and
// reused by identifier as they leave it.
class TableView : public ScrollView {
public:
    explicit TableView(Rect frame = {}, TableViewStyle style = TableViewStyle::Plain);
    std::string kind() const override { return "TableView"; }

    TableViewStyle style() const { return style_; }
    std::weak_ptr<TableViewDataSource> dataSource() const { return dataSource_; }
    // Does not reload by itself; a table already loaded keeps its old layout until told to reload.
    void setDataSource(std::weak_ptr<TableViewDataSource> d) { dataSource_ = std::move(d); }
    std::weak_ptr<TableViewDelegate> delegate() const { return delegate_; }
    void setDelegate(std::weak_ptr<TableViewDelegate> d) { delegate_ = std::move(d); }

    double rowHeight() const { return rowHeight_; }
    // Rows take the new height when the layout is next computed, and only where the delegate gives
    // none.
    void setRowHeight(double h) { update(rowHeight_, h); }
    double sectionHeaderHeight() const { return headerHeight_; }
    void setSectionHeaderHeight(double h) { update(headerHeight_, h); }
    double sectionFooterHeight() const { return footerHeight_; }
    void setSectionFooterHeight(double h) { update(footerHeight_, h); }
    SeparatorStyle separatorStyle() const { return separatorStyle_; }
    void setSeparatorStyle(SeparatorStyle s) { update(separatorStyle_, s); }
    Color separatorColor() const { return separatorColor_; }
    void setSeparatorColor(Color c) { update(separatorColor_, c); }
    bool allowsSelection() const { return allowsSelection_; }
    // Stops taps only; selectRow still works.
    void setAllowsSelection(bool a) { allowsSelection_ = a; }
    ViewPtr tableHeaderView() const { return tableHeader_; }
    void setTableHeaderView(ViewPtr v);
    ViewPtr tableFooterView() const { return tableFooter_; }
    void setTableFooterView(ViewPtr v);
    ViewPtr backgroundView() const { return background_; }
    void setBackgroundView(ViewPtr v) { update(background_, std::move(v)); }

    // Asks the data source and delegate again for everything; the selection
    // is cleared.
    void reloadData();
    // On a table not yet loaded this becomes a full reloadData.
    void reloadRows(const std::vector<IndexPath>& rows, RowAnimation animation);
    void reloadSections(const std::vector<int>& sections, RowAnimation animation);

    int numberOfSections() const { return static_cast<int>(sections_.size()); }
    int numberOfRows(int section) const;
    std::shared_ptr<TableViewCell> dequeueReusableCell(const std::string& identifier);
    // The cell shown for a row; null when the row is not in view.
    std::shared_ptr<TableViewCell> cellForRow(IndexPath ip) const;
    std::vector<std::shared_ptr<TableViewCell>> visibleCells() const;
    std::vector<IndexPath> indexPathsForVisibleRows() const;
    Rect rectForRow(IndexPath ip) const;

    std::optional<IndexPath> indexPathForSelectedRow() const { return selected_; }
    // Selection in code tells the delegate nothing.
    void selectRow(IndexPath ip, bool animated, ScrollPosition position = ScrollPosition::None);
    void deselectRow(IndexPath ip, bool animated);
    bool lastDeselectAnimated() const { return lastDeselectAnimated_; }
    void scrollToRow(IndexPath ip, ScrollPosition position, bool animated);

    // A tap on a row by the user.
    void userSelectRow(IndexPath ip);

    void layoutSubviews() override;

protected:
    // Scrolling brings new rows into view, so each change of offset tiles. Before the first load
    // there are no positions to tile from.
    void contentOffsetChanged() override {
        if (loaded_) tile();
    }

private:
    // Positions are in content coordinates. rowY and rowH run in parallel, one entry per row, and
    // rowY must ascend for the binary search in tile.
    struct Section {
        double headerY = 0, headerH = 0, footerY = 0, footerH = 0;
        std::vector<double> rowY, rowH;
        std::optional<std::string> headerTitle, footerTitle;
    };
    void computeLayout();
    void tile();
    void recycle(const std::shared_ptr<TableViewCell>& cell);
    // True if the path names a row of the last computed layout.
    bool valid(IndexPath ip) const;

    TableViewStyle style_;
    std::weak_ptr<TableViewDataSource> dataSource_;
    std::weak_ptr<TableViewDelegate> delegate_;
    double rowHeight_ = 44;
    // Defaults for the plain style; the constructor sets both to 10 for the grouped style.
    double headerHeight_ = 22, footerHeight_ = 0;
    SeparatorStyle separatorStyle_ = SeparatorStyle::SingleLine;
    Color separatorColor_ = Color::rgb(200, 199, 204);
    bool allowsSelection_ = true;
    ViewPtr tableHeader_, tableFooter_, background_;
    std::vector<Section> sections_;
    // Becomes true in the first reloadData and stays so.
    bool loaded_ = false;
    // The cells now attached, by path. A cell leaving this map goes to reuse_ if it has an
    // identifier.
    std::map<IndexPath, std::shared_ptr<TableViewCell>> visible_;
    // Keyed by section; a section without such a view has no entry.
    std::map<int, ViewPtr> headers_, footers_;
    std::map<std::string, std::vector<std::shared_ptr<TableViewCell>>> reuse_;
    // May name a row that is out of view and so has no cell.
    std::optional<IndexPath> selected_;
    bool lastDeselectAnimated_ = false;
};

// A labelled form row: a caption on the left and a text field on the right.
class FormCell : public TableViewCell {
public:
    // captionWidth also fixes where the text field begins, so equal widths line up the fields of
    // several rows.
    FormCell(std::string caption, std::string reuseIdentifier = "FormCell", double captionWidth = 80);
    std::string kind() const override { return "FormCell"; }
    std::shared_ptr<Label> captionLabel() const { return caption_; }
    std::shared_ptr<TextField> field() const { return field_; }
    void layoutSubviews() override;

private:
    std::shared_ptr<Label> caption_;
    std::shared_ptr<TextField> field_;
    double captionWidth_;
};

}  // namespace platform::ui
