/*
 * Shows a long list with only the cells that are in view. computeLayout asks the data source and
 * delegate for counts, titles and heights and turns them into fixed positions; tile then compares
 * those positions with the scroll offset, returns cells that left the view to a pool and asks the
 * data source for the ones now needed. A change of offset runs tile alone, while a reload runs
 * computeLayout first, because tile trusts the stored positions. Taps travel from a cell to its
 * table, which updates the selection and informs the delegate. Cells arrange their own labels,
 * image and accessory by style.
 */
#include "platform/ui/TableView.h"

#include <algorithm>

namespace platform::ui {

namespace {
constexpr double kAccessoryWidth = 33;
}

TableViewCell::TableViewCell(CellStyle style, std::string reuseIdentifier)
    : View(Rect{0, 0, 320, 44}), reuseId_(std::move(reuseIdentifier)), style_(style) {
    setBackgroundColor(Color::white());
}

// Created on demand but not attached here; the layout pass it requests puts it into the cell.
std::shared_ptr<View> TableViewCell::contentView() {
    if (!content_) {
        content_ = std::make_shared<View>(bounds());
        content_->setPassesTouchesThrough(true);
        setNeedsLayout();
    }
    return content_;
}

std::shared_ptr<Label> TableViewCell::textLabel() {
    if (!text_) {
        text_ = std::make_shared<Label>();
        text_->setFont(Font::system(style_ == CellStyle::Subtitle ? 16 : 17));
        contentView()->addSubview(text_);
    }
    return text_;
}

// Returns null for the Default style, so callers must check the result unless they chose another
// style.
std::shared_ptr<Label> TableViewCell::detailTextLabel() {
    if (style_ == CellStyle::Default) return nullptr;
    if (!detail_) {
        detail_ = std::make_shared<Label>();
        detail_->setFont(Font::system(style_ == CellStyle::Subtitle ? 12 : 17));
        detail_->setTextColor(style_ == CellStyle::Value1 ? Color::gray() : Color::black());
        if (style_ == CellStyle::Value1) detail_->setTextAlignment(TextAlignment::Right);
        contentView()->addSubview(detail_);
    }
    return detail_;
}

std::shared_ptr<ImageView> TableViewCell::imageView() {
    if (!image_) {
        image_ = std::make_shared<ImageView>();
        contentView()->addSubview(image_);
    }
    return image_;
}

// The old view goes at once, while the new one is attached in the next layout pass. Passing null
// just removes the accessory.
void TableViewCell::setAccessoryView(ViewPtr v) {
    if (accessoryView_) accessoryView_->removeFromSuperview();
    accessoryView_ = std::move(v);
    setNeedsLayout();
}

void TableViewCell::setBackgroundView(ViewPtr v) {
    if (backgroundView_) backgroundView_->removeFromSuperview();
    backgroundView_ = std::move(v);
    setNeedsLayout();
}

void TableViewCell::setSelected(bool s, bool) { update(selected_, s); }

// Only a cell that a table is showing has an index path. recycle clears it, so a tap on a pooled
// cell returns false.
bool TableViewCell::handleTap(Point) {
    auto table = table_.lock();
    if (!table || !indexPath_) return false;
    table->userSelectRow(*indexPath_);
    return true;
}

std::string TableViewCell::visibleText() const {
    if (accessoryView_) return "";
    switch (accessory_) {
        case AccessoryType::DisclosureIndicator: return ">";
        case AccessoryType::DetailDisclosureButton: return "(i)";
        case AccessoryType::Checkmark: return "√";
        default: return "";
    }
}

// Takes the accessory strip off the right, then shares what is left among image and labels. In a
// cell 320 wide with a disclosure indicator and no image, the content is 320 - 33 = 287 wide, x is
// 15 and avail is 287 - 15 - 15 = 257.
void TableViewCell::layoutSubviews() {
    Rect b = bounds();
    bool hasAccessory = accessoryView_ || accessory_ != AccessoryType::None;
    // The extra 15 is the right margin that the accessory's frame uses below; the two must change
    // together.
    double right = hasAccessory ? (accessoryView_ ? accessoryView_->frame().width + 15 : kAccessoryWidth) : 0;
    if (backgroundView_) {
        if (backgroundView_->superview().get() != this) insertSubview(backgroundView_, 0);
        backgroundView_->setFrame(b);
    }
    auto content = contentView();
    // The background was inserted at index 0 just before, so index 1 keeps the content in front of
    // it.
    if (content->superview().get() != this) insertSubview(content, backgroundView_ ? 1 : 0);
    content->setFrame({0, 0, b.width - right, b.height});
    if (accessoryView_) {
        if (accessoryView_->superview().get() != this) addSubview(accessoryView_);
        Rect f = accessoryView_->frame();
        accessoryView_->setFrame({b.width - f.width - 15, (b.height - f.height) / 2, f.width, f.height});
    }
    double w = content->frame().width;
    double x = 15;
    // An image view without an image takes no room, and the text then starts at the left margin.
    if (image_ && image_->image()) {
        Size s = image_->image()->size;
        image_->setFrame({15, (b.height - s.height) / 2, s.width, s.height});
        x = 15 + s.width + 15;
    }
    double avail = std::max(0.0, w - x - 15);
    switch (style_) {
        case CellStyle::Default:
            if (text_) text_->setFrame({x, 0, avail, b.height});
            break;
        // The two labels overlap in the middle fifth. With x = 15 and avail = 200 the text spans
        // 15 to 135 and the detail 95 to 215; the detail is right-aligned, so short strings stay
        // apart.
        case CellStyle::Value1:
            if (text_) text_->setFrame({x, 0, avail * 0.6, b.height});
            if (detail_) detail_->setFrame({x + avail * 0.4, 0, avail * 0.6, b.height});
            break;
        case CellStyle::Value2:
            if (text_) text_->setFrame({x, 0, 67, b.height});
            if (detail_) detail_->setFrame({x + 73, 0, std::max(0.0, avail - 73), b.height});
            break;
        // The title's frame reaches 2 points into the detail's: in a 44-point cell they span 0 to
        // 24 and 22 to 44.
        case CellStyle::Subtitle:
            if (text_) text_->setFrame({x, 0, avail, b.height / 2 + 2});
            if (detail_) detail_->setFrame({x, b.height / 2, avail, b.height / 2});
            break;
    }
}

TableView::TableView(Rect frame, TableViewStyle style) : ScrollView(frame), style_(style) {
    if (style == TableViewStyle::Grouped) {
        setBackgroundColor(Color::rgb(239, 239, 244));
        headerHeight_ = 10;
        footerHeight_ = 10;
    } else {
        setBackgroundColor(Color::white());
    }
}

void TableView::setTableHeaderView(ViewPtr v) {
    if (tableHeader_) tableHeader_->removeFromSuperview();
    tableHeader_ = std::move(v);
    // Before the first load there is nothing to move; reloadData will take the new view into
    // account. Afterwards every section shifts with the header's height, so positions are computed
    // before tiling.
    if (loaded_) {
        computeLayout();
        tile();
    }
}

void TableView::setTableFooterView(ViewPtr v) {
    if (tableFooter_) tableFooter_->removeFromSuperview();
    tableFooter_ = std::move(v);
    if (loaded_) {
        computeLayout();
        tile();
    }
}

// Answers from the last computed layout, not from the data source. An unknown section has 0 rows,
// which is what makes valid reject its paths.
int TableView::numberOfRows(int section) const {
    return section >= 0 && section < numberOfSections() ? static_cast<int>(sections_[static_cast<size_t>(section)].rowY.size()) : 0;
}

bool TableView::valid(IndexPath ip) const { return ip.row >= 0 && ip.row < numberOfRows(ip.section); }

// Rebuilds all positions by stacking table header, sections and table footer down a running y. It
// makes no cells and leaves section headers and footers unattached, so callers follow it with
// tile. Without a data source the table has no sections, though its own header and footer still
// count.
void TableView::computeLayout() {
    auto ds = dataSource_.lock();
    auto d = delegate_.lock();
    for (auto& [s, v] : headers_) v->removeFromSuperview();
    for (auto& [s, v] : footers_) v->removeFromSuperview();
    headers_.clear();
    footers_.clear();
    sections_.clear();
    double width = frame().width;
    double y = tableHeader_ ? tableHeader_->frame().height : 0;
    int n = ds ? std::max(0, ds->numberOfSections(*this)) : 0;
    sections_.resize(static_cast<size_t>(n));
    for (int s = 0; s < n; ++s) {
        Section& sec = sections_[static_cast<size_t>(s)];
        sec.headerTitle = ds->titleForHeader(*this, s);
        sec.footerTitle = ds->titleForFooter(*this, s);
        ViewPtr hv = d ? d->viewForHeader(*this, s) : nullptr;
        if (!hv && sec.headerTitle) {
            auto l = std::make_shared<Label>(Rect{}, *sec.headerTitle);
            l->setFont(Font::system(14));
            l->setTextColor(Color::darkGray());
            hv = l;
        }
        double hh = d ? d->heightForHeader(*this, s) : -1;
        // A height of zero or more from the delegate wins. Otherwise a view without a title uses
        // its own height if that is positive, and other views use headerHeight_. A section with no
        // header view takes space only in the grouped style. A titled section in a plain table
        // therefore gets 22 by default.
        if (hh < 0) hh = hv ? (hv->frame().height > 0 && !sec.headerTitle ? hv->frame().height : headerHeight_) : (style_ == TableViewStyle::Grouped ? headerHeight_ : 0);
        if (hv) headers_[s] = hv;
        sec.headerY = y;
        sec.headerH = hh;
        y += hh;
        int rows = std::max(0, ds->numberOfRows(*this, s));
        sec.rowY.reserve(static_cast<size_t>(rows));
        sec.rowH.reserve(static_cast<size_t>(rows));
        // Each row starts where the one before ended: after a header of 22 at y = 0, rows of 44
        // start at 22, 66 and 110.
        for (int r = 0; r < rows; ++r) {
            double h = d ? d->heightForRow(*this, {s, r}) : -1;
            if (h < 0) h = rowHeight_;
            sec.rowY.push_back(y);
            sec.rowH.push_back(h);
            y += h;
        }
        ViewPtr fv = d ? d->viewForFooter(*this, s) : nullptr;
        if (!fv && sec.footerTitle) {
            auto l = std::make_shared<Label>(Rect{}, *sec.footerTitle);
            l->setFont(Font::system(13));
            l->setTextColor(Color::gray());
            fv = l;
        }
        double fh = d ? d->heightForFooter(*this, s) : -1;
        // Follows the header's order of choice, except that the table's own height is raised to at
        // least 22 when there is a footer view. The plain default of 0 would otherwise hide a
        // titled footer.
        if (fh < 0) fh = fv ? (fv->frame().height > 0 && !sec.footerTitle ? fv->frame().height : std::max(footerHeight_, 22.0)) : (style_ == TableViewStyle::Grouped ? footerHeight_ : 0);
        if (fv) footers_[s] = fv;
        sec.footerY = y;
        sec.footerH = fh;
        y += fh;
    }
    double footerTop = y;
    if (tableFooter_) y += tableFooter_->frame().height;
    setContentSize({width, y});
    if (tableHeader_) {
        if (tableHeader_->superview().get() != this) addSubview(tableHeader_);
        tableHeader_->setFrame({0, 0, width, tableHeader_->frame().height});
    }
    if (tableFooter_) {
        if (tableFooter_->superview().get() != this) addSubview(tableFooter_);
        tableFooter_->setFrame({0, footerTop, width, tableFooter_->frame().height});
    }
}

// Detaches a cell and clears its path and selection, so that it carries no trace of its old row
// into the next. A cell without a reuse identifier is not pooled. The caller must still take it
// out of visible_.
void TableView::recycle(const std::shared_ptr<TableViewCell>& cell) {
    cell->removeFromSuperview();
    cell->indexPath_.reset();
    cell->setSelected(false);
    if (!cell->reuseIdentifier().empty()) reuse_[cell->reuseIdentifier()].push_back(cell);
}

// Brings the attached cells into line with the stored positions and the current offset. Rows that
// stay in view keep their cell and only get a new frame, so the data source is asked just for rows
// that have none.
void TableView::tile() {
    DisplayChanges::noteChange();
    auto ds = dataSource_.lock();
    double width = frame().width;
    double y0 = contentOffset().y, y1 = y0 + frame().height;
    // Cells that left the view (or whose row is gone) go back to the pool.
    for (auto it = visible_.begin(); it != visible_.end();) {
        const IndexPath& ip = it->first;
        bool keep = valid(ip);
        if (keep) {
            const Section& sec = sections_[static_cast<size_t>(ip.section)];
            double y = sec.rowY[static_cast<size_t>(ip.row)], h = sec.rowH[static_cast<size_t>(ip.row)];
            // Touching an edge is not enough: with y0 = 44, a row from 0 to 44 is dropped.
            keep = y < y1 && y + h > y0;
            if (keep) it->second->setFrame({0, y, width, h});
        }
        if (!keep) {
            recycle(it->second);
            it = visible_.erase(it);
        } else {
            ++it;
        }
    }
    // Without a data source, cells are still dropped above, but no new ones can be made.
    if (!ds) return;
    auto d = delegate_.lock();
    auto self = std::static_pointer_cast<TableView>(sharedSelf());
    for (int s = 0; s < numberOfSections(); ++s) {
        const Section& sec = sections_[static_cast<size_t>(s)];
        // Headers and footers are placed before the visibility test below, so they are attached
        // for every section; only rows depend on the offset.
        if (auto it = headers_.find(s); it != headers_.end()) {
            if (it->second->superview().get() != this) addSubview(it->second);
            it->second->setFrame({it->second->kind() == "Label" ? 15.0 : 0.0, sec.headerY, width, sec.headerH});
        }
        if (auto it = footers_.find(s); it != footers_.end()) {
            if (it->second->superview().get() != this) addSubview(it->second);
            it->second->setFrame({it->second->kind() == "Label" ? 15.0 : 0.0, sec.footerY, width, sec.footerH});
        }
        if (sec.headerY > y1 || sec.footerY + sec.footerH < y0) continue;
        // First row that ends below the top of the view.
        auto first = std::upper_bound(sec.rowY.begin(), sec.rowY.end(), y0);
        // upper_bound finds the first row starting after y0, so the row before it may span y0.
        // With rows at 22, 66 and 110 and y0 = 70 it finds index 2, and the loop starts at 1.
        size_t r = first == sec.rowY.begin() ? 0 : static_cast<size_t>(first - sec.rowY.begin()) - 1;
        for (; r < sec.rowY.size() && sec.rowY[r] < y1; ++r) {
            IndexPath ip{s, static_cast<int>(r)};
            // The row stepped back to may have ended already, as when y0 lies in the section's
            // footer.
            if (sec.rowY[r] + sec.rowH[r] <= y0 || visible_.count(ip)) continue;
            auto cell = ds->cellForRow(*this, ip);
            if (!cell) continue;
            cell->table_ = self;
            cell->indexPath_ = ip;
            cell->setFrame({0, sec.rowY[r], width, sec.rowH[r]});
            // Selection is stored by path, so a selected row that scrolls out and back is marked
            // again, even on a different cell.
            cell->setSelected(selected_ && *selected_ == ip);
            addSubview(cell);
            // Headers stay above the rows.
            visible_[ip] = cell;
            // Called last, when the cell has its frame, path and selection and cellForRow can
            // already find it.
            if (d) d->willDisplayCell(*this, *cell, ip);
        }
    }
    for (auto& [s, v] : headers_) bringSubviewToFront(v.get());
}

// Old cells are pooled before tiling so that the data source can dequeue them for the new rows.
// The selection is dropped without a call to the delegate.
void TableView::reloadData() {
    DisplayChanges::noteChange();
    for (auto& [ip, cell] : visible_) recycle(cell);
    visible_.clear();
    selected_.reset();
    // Set before the offset may change below, because contentOffsetChanged tiles only a loaded
    // table.
    loaded_ = true;
    computeLayout();
    Point m = maxContentOffset();
    Point o = contentOffset();
    double top = -contentInset().top;
    // Pulls the offset back when the content has shrunk: going from 20 rows of 44 to 5 in a view
    // 568 high lowers the limit from 312 to 0. The inner max keeps the upper limit from falling
    // below the lower one, which std::clamp requires.
    Point clamped{std::clamp(o.x, -contentInset().left, m.x), std::clamp(o.y, top, std::max(top, m.y))};
    if (!(clamped == o)) setContentOffset(clamped);
    tile();
}

// Only rows in view have a cell to replace; others are fetched when they scroll in. Counts and
// heights are read again for the whole table, and the selection is kept.
void TableView::reloadRows(const std::vector<IndexPath>& rows, RowAnimation) {
    if (!loaded_) return reloadData();
    for (const auto& ip : rows) {
        auto it = visible_.find(ip);
        if (it == visible_.end()) continue;
        recycle(it->second);
        visible_.erase(it);
    }
    computeLayout();
    tile();
}

void TableView::reloadSections(const std::vector<int>& sections, RowAnimation animation) {
    std::vector<IndexPath> rows;
    // Paths are copied first, as reloadRows erases from visible_. Even if no row matches, the
    // layout is still computed again.
    for (auto& [ip, cell] : visible_)
        if (std::find(sections.begin(), sections.end(), ip.section) != sections.end()) rows.push_back(ip);
    reloadRows(rows, animation);
}

// Hands out the cell pooled last under this identifier, or null when there is none and the data
// source must make one. prepareForReuse runs here, not when the cell is pooled.
std::shared_ptr<TableViewCell> TableView::dequeueReusableCell(const std::string& identifier) {
    auto it = reuse_.find(identifier);
    if (it == reuse_.end() || it->second.empty()) return nullptr;
    auto cell = it->second.back();
    it->second.pop_back();
    cell->prepareForReuse();
    return cell;
}

std::shared_ptr<TableViewCell> TableView::cellForRow(IndexPath ip) const {
    auto it = visible_.find(ip);
    return it == visible_.end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<TableViewCell>> TableView::visibleCells() const {
    std::vector<std::shared_ptr<TableViewCell>> out;
    for (auto& [ip, c] : visible_) out.push_back(c);
    return out;
}

std::vector<IndexPath> TableView::indexPathsForVisibleRows() const {
    std::vector<IndexPath> out;
    for (auto& [ip, c] : visible_) out.push_back(ip);
    return out;
}

Rect TableView::rectForRow(IndexPath ip) const {
    if (!valid(ip)) return {};
    const Section& sec = sections_[static_cast<size_t>(ip.section)];
    return {0, sec.rowY[static_cast<size_t>(ip.row)], frame().width, sec.rowH[static_cast<size_t>(ip.row)]};
}

// A selected row out of view has no cell to update; tile marks it when it appears.
void TableView::selectRow(IndexPath ip, bool animated, ScrollPosition position) {
    if (!valid(ip)) return;
    if (selected_)
        if (auto c = cellForRow(*selected_)) c->setSelected(false);
    selected_ = ip;
    if (auto c = cellForRow(ip)) c->setSelected(true, animated);
    if (position != ScrollPosition::None) scrollToRow(ip, position, animated);
}

// The cell is unmarked even if another row is the selected one, and the animated flag is recorded
// whether or not anything changed.
void TableView::deselectRow(IndexPath ip, bool animated) {
    lastDeselectAnimated_ = animated;
    if (selected_ && *selected_ == ip) selected_.reset();
    if (auto c = cellForRow(ip)) c->setSelected(false, animated);
}

void TableView::scrollToRow(IndexPath ip, ScrollPosition position, bool animated) {
    // Row positions exist only after a load, so an early call triggers one.
    if (!loaded_) reloadData();
    if (!valid(ip)) return;
    Rect r = rectForRow(ip);
    double h = frame().height;
    Point o = contentOffset();
    switch (position) {
        case ScrollPosition::Top: o.y = r.y; break;
        // For a row from 440 to 484 in a view 568 high this gives 462 - 284 = 178. The clamp below
        // keeps rows near either end from being scrolled past the content.
        case ScrollPosition::Middle: o.y = r.midY() - h / 2; break;
        case ScrollPosition::Bottom: o.y = r.maxY() - h; break;
        case ScrollPosition::None: scrollRectToVisible(r, animated); tile(); return;
    }
    Point m = maxContentOffset();
    o.y = std::clamp(o.y, -contentInset().top, std::max(-contentInset().top, m.y));
    setContentOffset(o, animated);
    // setContentOffset does nothing for an equal offset, so tiling is asked for explicitly.
    tile();
}

// Tells the delegate in the order willSelectRow, didDeselectRow, didSelectRow. Tapping the row
// already selected skips the deselection but reports didSelectRow again.
void TableView::userSelectRow(IndexPath ip) {
    if (!allowsSelection_ || !valid(ip)) return;
    auto keep = sharedSelf();
    auto d = delegate_.lock();
    std::optional<IndexPath> target = d ? d->willSelectRow(*this, ip) : std::optional<IndexPath>(ip);
    // The delegate may refuse with an empty result or name another row. That row is checked too,
    // since it need not exist.
    if (!target || !valid(*target)) return;
    if (selected_ && *selected_ != *target) {
        IndexPath prev = *selected_;
        selected_.reset();
        if (auto c = cellForRow(prev)) c->setSelected(false);
        if (d) d->didDeselectRow(*this, prev);
    }
    selected_ = *target;
    if (auto c = cellForRow(*target)) c->setSelected(true);
    if (d) d->didSelectRow(*this, *target);
}

// The first layout pass loads the data; later passes only tile, so changed data needs an explicit
// reload.
void TableView::layoutSubviews() {
    ScrollView::layoutSubviews();
    if (!loaded_) reloadData();
    else tile();
}

FormCell::FormCell(std::string caption, std::string reuseIdentifier, double captionWidth)
    : TableViewCell(CellStyle::Default, std::move(reuseIdentifier)), captionWidth_(captionWidth) {
    caption_ = std::make_shared<Label>(Rect{}, std::move(caption));
    caption_->setFont(Font::system(12));
    field_ = std::make_shared<TextField>();
    field_->setFont(Font::system(12));
    contentView()->addSubview(caption_);
    contentView()->addSubview(field_);
    setSelectionStyle(SelectionStyle::None);
}

// The base class runs first because it sizes the content view measured here. With a content width
// of 320 and a caption of 80, the field starts at 95 and is 210 wide, leaving 15 on the right.
void FormCell::layoutSubviews() {
    TableViewCell::layoutSubviews();
    Rect b = contentView()->bounds();
    caption_->setFrame({15, 0, captionWidth_, b.height});
    field_->setFrame({15 + captionWidth_, 0, std::max(0.0, b.width - 30 - captionWidth_), b.height});
}

}  // namespace platform::ui
