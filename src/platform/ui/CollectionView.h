/*
 * Declares a grid view that recycles its cells, along with the cell, the flow layout settings and
 * the two interfaces that feed and observe it. The data source supplies counts and cells, usually
 * through dequeueReusableCell(), and the delegate may adjust sizes and steer selection by taps.
 * The view owns its visible and pooled cells, while links to the data source, the delegate and
 * back from cell to view are weak.
 */
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/ScrollView.h"

namespace platform::ui {

class CollectionView;

class CollectionViewCell : public View {
public:
    explicit CollectionViewCell(Rect frame = {});
    std::string kind() const override { return "CollectionViewCell"; }
    std::shared_ptr<View> contentView();
    const std::string& reuseIdentifier() const { return reuseId_; }
    bool isSelected() const { return selected_; }
    // Called on visible cells at each selection change and on cells as they are brought in, often
    // with an unchanged value, so overrides should tolerate repeats.
    virtual void setSelected(bool s) { update(selected_, s); }
    // Runs only for cells taken from the pool, before the data source fills them again; a newly
    // made cell does not get it.
    virtual void prepareForReuse() {}
    std::optional<IndexPath> indexPath() const { return indexPath_; }
    bool handleTap(Point p) override;
    void layoutSubviews() override;

private:
    friend class CollectionView;
    std::shared_ptr<View> content_;
    std::string reuseId_;
    bool selected_ = false;
    // Set only while the cell stands for an item on screen.
    std::optional<IndexPath> indexPath_;
    std::weak_ptr<CollectionView> collection_;
};

// Items in lines, filling the width line by line (or the height column by
// column when horizontal).
struct FlowLayout {
    Size itemSize{50, 50};
    // Used as the exact gap; space left over at the end of a line is not shared out.
    double minimumInteritemSpacing = 10;
    double minimumLineSpacing = 10;
    EdgeInsets sectionInset;
    bool horizontal = false;
};

class CollectionViewDataSource {
public:
    virtual ~CollectionViewDataSource() = default;
    virtual int numberOfSections(CollectionView&) { return 1; }
    // A negative count is treated as zero.
    virtual int numberOfItems(CollectionView&, int section) = 0;
    // Returning null leaves the item's place empty until the next tiling asks again.
    virtual std::shared_ptr<CollectionViewCell> cellForItem(CollectionView&, IndexPath) = 0;
};

class CollectionViewDelegate {
public:
    virtual ~CollectionViewDelegate() = default;
    // Asked for each item at every layout, visible or not, so it should be quick. Without a value
    // the layout's itemSize applies.
    virtual std::optional<Size> sizeForItem(CollectionView&, IndexPath) { return std::nullopt; }
    // Asked for taps only; selectItem() does not consult it.
    virtual bool shouldSelectItem(CollectionView&, IndexPath) { return true; }
    virtual void didSelectItem(CollectionView&, IndexPath) {}
    virtual void didDeselectItem(CollectionView&, IndexPath) {}
};

class CollectionView : public ScrollView {
public:
    explicit CollectionView(Rect frame = {}, FlowLayout layout = {});
    std::string kind() const override { return "CollectionView"; }

    const FlowLayout& layout() const { return layout_; }
    void setLayout(FlowLayout l);
    std::weak_ptr<CollectionViewDataSource> dataSource() const { return dataSource_; }
    // The caller must keep the data source alive. Setting it does not reload.
    void setDataSource(std::weak_ptr<CollectionViewDataSource> d) { dataSource_ = std::move(d); }
    std::weak_ptr<CollectionViewDelegate> delegate() const { return delegate_; }
    void setDelegate(std::weak_ptr<CollectionViewDelegate> d) { delegate_ = std::move(d); }
    bool allowsSelection() const { return allowsSelection_; }
    void setAllowsSelection(bool a) { allowsSelection_ = a; }

    using CellFactory = std::function<std::shared_ptr<CollectionViewCell>()>;
    void registerCell(const std::string& identifier, CellFactory factory);
    // A pooled cell or a new one from the registered factory; null when the
    // identifier was never registered.
    std::shared_ptr<CollectionViewCell> dequeueReusableCell(const std::string& identifier, IndexPath ip);

    void reloadData();
    int numberOfSections() const { return static_cast<int>(frames_.size()); }
    int numberOfItems(int section) const;
    Rect frameForItem(IndexPath ip) const;
    // Null for an item without a cell on screen, even when the item exists.
    std::shared_ptr<CollectionViewCell> cellForItem(IndexPath ip) const;
    std::vector<std::shared_ptr<CollectionViewCell>> visibleCells() const;
    std::vector<IndexPath> selectedItems() const;
    void selectItem(IndexPath ip);
    void deselectItem(IndexPath ip);
    void scrollToItem(IndexPath ip, bool animated);
    // A tap on an item by the user.
    void userSelectItem(IndexPath ip);

    void layoutSubviews() override;

protected:
    void contentOffsetChanged() override {
        if (loaded_) tile();
    }

private:
    void computeLayout();
    void tile();
    bool valid(IndexPath ip) const;
    FlowLayout layout_;
    std::weak_ptr<CollectionViewDataSource> dataSource_;
    std::weak_ptr<CollectionViewDelegate> delegate_;
    bool allowsSelection_ = true;
    bool loaded_ = false;
    // One rectangle per item, by section and then row, in content coordinates.
    std::vector<std::vector<Rect>> frames_;
    std::map<std::string, CellFactory> factories_;
    std::map<std::string, std::vector<std::shared_ptr<CollectionViewCell>>> reuse_;
    std::map<IndexPath, std::shared_ptr<CollectionViewCell>> visible_;
    // At most one entry, which may be an item off screen.
    std::vector<IndexPath> selected_;
};

}  // namespace platform::ui
