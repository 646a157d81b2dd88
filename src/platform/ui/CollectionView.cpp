/*
 * Shows a scrolling grid while keeping cells only for items that meet the visible bounds.
 * computeLayout() asks the data source for counts and the delegate for sizes, and stores one
 * rectangle per item in frames_. tile() compares those with the bounds, pools cells that left and
 * requests cells for items that came in. Nothing can be shown before reloadData() has run, so the
 * first layout pass or scrollToItem() calls it if needed. Taps travel from the cell to
 * userSelectItem(), which consults the delegate around the selection change.
 */
#include "platform/ui/CollectionView.h"

#include <algorithm>

namespace platform::ui {

CollectionViewCell::CollectionViewCell(Rect frame) : View(frame) {}

std::shared_ptr<View> CollectionViewCell::contentView() {
    if (!content_) {
        content_ = std::make_shared<View>(bounds());
        content_->setPassesTouchesThrough(true);
        // The new view joins the cell only in layoutSubviews(), so a layout has to be requested.
        setNeedsLayout();
    }
    return content_;
}

void CollectionViewCell::layoutSubviews() {
    auto c = contentView();
    // Index 0 puts the content behind subviews added to the cell directly.
    if (c->superview().get() != this) insertSubview(c, 0);
    c->setFrame(bounds());
}

bool CollectionViewCell::handleTap(Point) {
    auto cv = collection_.lock();
    // A pooled cell has no index path, so a tap on it is reported as unhandled.
    if (!cv || !indexPath_) return false;
    cv->userSelectItem(*indexPath_);
    return true;
}

CollectionView::CollectionView(Rect frame, FlowLayout layout) : ScrollView(frame), layout_(layout) {}

void CollectionView::setLayout(FlowLayout l) {
    layout_ = l;
    DisplayChanges::noteChange();
    // Before the first load there are no frames to redo, and reloadData() will pick up the new
    // layout. Afterwards the selection survives the change.
    if (loaded_) {
        computeLayout();
        tile();
    }
}

void CollectionView::registerCell(const std::string& identifier, CellFactory factory) { factories_[identifier] = std::move(factory); }

std::shared_ptr<CollectionViewCell> CollectionView::dequeueReusableCell(const std::string& identifier, IndexPath) {
    auto it = reuse_.find(identifier);
    if (it != reuse_.end() && !it->second.empty()) {
        auto c = it->second.back();
        it->second.pop_back();
        c->prepareForReuse();
        return c;
    }
    auto f = factories_.find(identifier);
    if (f == factories_.end() || !f->second) return nullptr;
    auto c = f->second();
    // The identifier decides which pool the cell returns to. A cell made without dequeueing has
    // none and is not pooled when it leaves the screen.
    if (c) c->reuseId_ = identifier;
    return c;
}

int CollectionView::numberOfItems(int section) const {
    // Counts come from the last computed layout, not from the data source, so they agree with
    // frames_ even after the data has changed.
    return section >= 0 && section < numberOfSections() ? static_cast<int>(frames_[static_cast<size_t>(section)].size()) : 0;
}

bool CollectionView::valid(IndexPath ip) const { return ip.row >= 0 && ip.row < numberOfItems(ip.section); }

Rect CollectionView::frameForItem(IndexPath ip) const {
    return valid(ip) ? frames_[static_cast<size_t>(ip.section)][static_cast<size_t>(ip.row)] : Rect{};
}

// With width 320, no insets, 50 by 50 items and spacings of 10, items start at 0, 60, 120, 180 and
// 240; a sixth would end at 350, so it opens a new line at 60. Seven items give a content height
// of 110. In a horizontal layout the same steps run with the axes swapped.
void CollectionView::computeLayout() {
    auto ds = dataSource_.lock();
    auto d = delegate_.lock();
    frames_.clear();
    const auto& L = layout_;
    double W = frame().width, H = frame().height;
    double pos = 0;  // along the scrolling direction
    int n = ds ? std::max(0, ds->numberOfSections(*this)) : 0;
    for (int s = 0; s < n; ++s) {
        std::vector<Rect> items;
        int count = std::max(0, ds->numberOfItems(*this, s));
        // Lines run across the scrolling direction.
        double lineStart = pos + (L.horizontal ? L.sectionInset.left : L.sectionInset.top);
        double across = L.horizontal ? L.sectionInset.top : L.sectionInset.left;
        double acrossLimit = L.horizontal ? H - L.sectionInset.bottom : W - L.sectionInset.right;
        double lineDepth = 0;
        for (int i = 0; i < count; ++i) {
            Size sz = L.itemSize;
            if (d)
                if (auto custom = d->sizeForItem(*this, {s, i})) sz = *custom;
            double a = L.horizontal ? sz.height : sz.width;
            double depth = L.horizontal ? sz.width : sz.height;
            double firstAcross = L.horizontal ? L.sectionInset.top : L.sectionInset.left;
            // An item too long for any line stays at the line's start instead of leaving an empty
            // line before it. The 0.001 absorbs rounding when items fill a line exactly.
            if (across > firstAcross && across + a > acrossLimit + 0.001) {
                lineStart += lineDepth + L.minimumLineSpacing;
                across = firstAcross;
                lineDepth = 0;
            }
            items.push_back(L.horizontal ? Rect{lineStart, across, sz.width, sz.height} : Rect{across, lineStart, sz.width, sz.height});
            across += a + L.minimumInteritemSpacing;
            lineDepth = std::max(lineDepth, depth);
        }
        // The deepest item of the last line sets where the section ends. An empty section takes up
        // just its two insets.
        pos = lineStart + lineDepth + (L.horizontal ? L.sectionInset.right : L.sectionInset.bottom);
        frames_.push_back(std::move(items));
    }
    setContentSize(L.horizontal ? Size{pos, H} : Size{W, pos});
}

void CollectionView::tile() {
    DisplayChanges::noteChange();
    auto ds = dataSource_.lock();
    Rect vis = bounds();
    // Cells that left are pooled before new ones are requested, so the data source can dequeue
    // them within the same call.
    for (auto it = visible_.begin(); it != visible_.end();) {
        bool keep = valid(it->first);
        if (keep) {
            Rect f = frameForItem(it->first);
            keep = !f.intersection(vis).isEmpty();
            if (keep) it->second->setFrame(f);
        }
        if (!keep) {
            auto c = it->second;
            c->removeFromSuperview();
            c->indexPath_.reset();
            if (!c->reuseId_.empty()) reuse_[c->reuseId_].push_back(c);
            it = visible_.erase(it);
        } else {
            ++it;
        }
    }
    if (!ds) return;
    auto self = std::static_pointer_cast<CollectionView>(sharedSelf());
    for (int s = 0; s < numberOfSections(); ++s) {
        // This refers into frames_, so cellForItem() must not cause a reload or new layout of this
        // view.
        const auto& items = frames_[static_cast<size_t>(s)];
        for (size_t i = 0; i < items.size(); ++i) {
            IndexPath ip{s, static_cast<int>(i)};
            if (visible_.count(ip) || items[i].intersection(vis).isEmpty()) continue;
            auto cell = ds->cellForItem(*this, ip);
            if (!cell) continue;
            cell->collection_ = self;
            cell->indexPath_ = ip;
            cell->setFrame(items[i]);
            // A reused cell may still carry the state of its former item.
            cell->setSelected(std::find(selected_.begin(), selected_.end(), ip) != selected_.end());
            addSubview(cell);
            visible_[ip] = cell;
        }
    }
}

void CollectionView::reloadData() {
    for (auto& [ip, c] : visible_) {
        c->removeFromSuperview();
        c->indexPath_.reset();
        if (!c->reuseId_.empty()) reuse_[c->reuseId_].push_back(c);
    }
    visible_.clear();
    selected_.clear();
    // Set before the offset changes below, because contentOffsetChanged() ignores changes until
    // the view is loaded.
    loaded_ = true;
    computeLayout();
    Point m = maxContentOffset();
    Point o = contentOffset();
    // Shorter content can leave the old offset past the end: with a maximum y of 100, an offset of
    // 700 becomes 100. The top inset allows negative y.
    Point clamped{std::clamp(o.x, 0.0, m.x), std::clamp(o.y, -contentInset().top, std::max(0.0, m.y))};
    if (!(clamped == o)) setContentOffset(clamped);
    tile();
}

std::shared_ptr<CollectionViewCell> CollectionView::cellForItem(IndexPath ip) const {
    auto it = visible_.find(ip);
    return it == visible_.end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<CollectionViewCell>> CollectionView::visibleCells() const {
    std::vector<std::shared_ptr<CollectionViewCell>> out;
    for (auto& [ip, c] : visible_) out.push_back(c);
    return out;
}

std::vector<IndexPath> CollectionView::selectedItems() const { return selected_; }

void CollectionView::selectItem(IndexPath ip) {
    if (!valid(ip)) return;
    // Selection holds one item and changes here without delegate calls. An item off screen gets
    // its look when tile() brings in its cell.
    selected_.clear();
    selected_.push_back(ip);
    for (auto& [p, c] : visible_) c->setSelected(p == ip);
}

void CollectionView::deselectItem(IndexPath ip) {
    selected_.erase(std::remove(selected_.begin(), selected_.end(), ip), selected_.end());
    if (auto c = cellForItem(ip)) c->setSelected(false);
}

void CollectionView::scrollToItem(IndexPath ip, bool animated) {
    // Frames must exist before the item's position can be looked up.
    if (!loaded_) reloadData();
    if (valid(ip)) scrollRectToVisible(frameForItem(ip), animated);
    tile();
}

void CollectionView::userSelectItem(IndexPath ip) {
    if (!allowsSelection_ || !valid(ip)) return;
    // Holds the view through the callbacks, in case the delegate releases it.
    auto keep = sharedSelf();
    auto d = delegate_.lock();
    if (d && !d->shouldSelectItem(*this, ip)) return;
    // The delegate hears of the deselection while selectedItems() still lists the old item.
    // Tapping the selected item again skips this but still reports didSelectItem().
    for (auto prev : selected_)
        if (prev != ip && d) d->didDeselectItem(*this, prev);
    selectItem(ip);
    if (d) d->didSelectItem(*this, ip);
}

void CollectionView::layoutSubviews() {
    ScrollView::layoutSubviews();
    // Later passes reuse the stored frames, so changed data needs a reloadData() call.
    if (!loaded_) reloadData();
    else tile();
}

}  // namespace platform::ui
