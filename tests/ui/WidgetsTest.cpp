/*
 * Puts one widget at a time on a plain screen and checks its geometry, its state and the calls it
 * makes. Data sources and delegates are small structs local to each test that count or record what
 * they are asked. Taps, swipes and pulls go through the driver as a user's would, while direct
 * calls stand for the application's own changes, and several tests rest on the difference between
 * the two. Views are placed when the window is laid out, and timers run only as the test advances
 * the manual clock.
 */
#include "ui/UiFixture.h"

using namespace platform::ui;

class WidgetsTest : public UiFixture {};

TEST_F(WidgetsTest, TableAsksHeightsForEveryRowButCellsOnlyForThoseInView) {
    struct Source : TableViewDataSource, TableViewDelegate {
        int cells = 0, heights = 0;
        int rows = 1000;
        int numberOfSections(TableView&) override { return 2; }
        int numberOfRows(TableView&, int s) override { return s == 0 ? rows : 1; }
        std::shared_ptr<TableViewCell> cellForRow(TableView& t, IndexPath) override {
            ++cells;
            // Nothing comes back when no used cell is free, so one is made under the same
            // identifier, which lets a later call find it again.
            auto c = t.dequeueReusableCell("c");
            return c ? c : std::make_shared<TableViewCell>(CellStyle::Value1, "c");
        }
        std::optional<std::string> titleForHeader(TableView&, int s) override {
            // A section without a title takes no header height: row 0 of section 0 starts at 0.
            return s == 1 ? std::optional<std::string>("footer section") : std::nullopt;
        }
        double heightForRow(TableView&, IndexPath ip) override {
            ++heights;
            // Even rows are 40 high and odd ones 60, so each pair takes 100 points and a wrong sum
            // of heights shows up in the offsets below.
            return ip.row % 2 ? 60 : 40;
        }
    };
    auto screen = showScreen();
    auto source = std::make_shared<Source>();
    auto table = std::make_shared<TableView>(Rect{0, 0, 320, 500});
    table->setDataSource(source);
    table->setDelegate(source);
    screen->addSubview(table);
    window->layoutAll();
    // 1000 rows and the single one of the second section, each asked exactly once.
    EXPECT_EQ(source->heights, 1001);
    EXPECT_EQ(source->cells, 10);  // 500 points of 40 + 60
    // 500 pairs of 100, then 22 for the one header and 40 for the last section's row 0: 50062 in
    // all.
    EXPECT_DOUBLE_EQ(table->contentSize().height, 500 * 100 + 22 + 40);
    // Rows 0 to 2 take 40 + 60 + 40 = 140, and row 3 is odd.
    EXPECT_EQ(table->rectForRow({0, 3}), (Rect{0, 140, 320, 60}));

    // Five rows take 240 points; with the header and the last row that is 302, less than the
    // table's 500, so every row is in view after the reload.
    source->rows = 5;
    table->reloadData();
    EXPECT_EQ(table->numberOfRows(0), 5);
    EXPECT_EQ(table->visibleCells().size(), 6u);  // five rows and the last section's row
    EXPECT_NE(table->cellForRow({1, 0}), nullptr);
}

TEST_F(WidgetsTest, ReloadingRowsKeepsTheOthersAndTheSelectionOnlyUntilReloadData) {
    struct Source : TableViewDataSource {
        std::vector<std::string> texts{"a", "b", "c"};
        int numberOfRows(TableView&, int) override { return static_cast<int>(texts.size()); }
        std::shared_ptr<TableViewCell> cellForRow(TableView&, IndexPath ip) override {
            // A new cell for each call, never a reused one, so the same pointer after a reload
            // proves that the row was not asked for again.
            auto c = std::make_shared<TableViewCell>();
            c->textLabel()->setText(texts[static_cast<size_t>(ip.row)]);
            return c;
        }
    };
    auto screen = showScreen();
    auto source = std::make_shared<Source>();
    auto table = std::make_shared<TableView>(Rect{0, 0, 320, 300});
    table->setDataSource(source);
    screen->addSubview(table);
    window->layoutAll();
    // Holding the cell keeps its address from being given to another one, which makes the
    // comparison below reliable.
    auto keep = table->cellForRow({0, 0});
    // The selected row is the one about to be reloaded: its new cell has to take the selection
    // over from the old one.
    table->selectRow({0, 1}, false);
    source->texts[1] = "B";
    table->reloadRows({{0, 1}}, RowAnimation::Automatic);
    EXPECT_EQ(table->cellForRow({0, 0}), keep);
    EXPECT_EQ(table->cellForRow({0, 1})->textLabel()->text(), "B");
    EXPECT_TRUE(table->cellForRow({0, 1})->isSelected());
    table->reloadData();
    EXPECT_FALSE(table->indexPathForSelectedRow());
}

TEST_F(WidgetsTest, FlowLayoutFillsLinesThenWraps) {
    struct Source : CollectionViewDataSource, CollectionViewDelegate {
        std::vector<IndexPath> picked;
        int numberOfItems(CollectionView&, int) override { return 5; }
        std::shared_ptr<CollectionViewCell> cellForItem(CollectionView& cv, IndexPath ip) override {
            // The cells come from the factory registered under this identifier below; without that
            // registration there would be none, as the last check of the test shows.
            return cv.dequeueReusableCell("cell", ip);
        }
        void didSelectItem(CollectionView&, IndexPath ip) override { picked.push_back(ip); }
    };
    auto screen = showScreen();
    auto source = std::make_shared<Source>();
    FlowLayout layout;
    layout.itemSize = {60, 80};
    layout.minimumInteritemSpacing = 12;
    layout.minimumLineSpacing = 14;
    layout.sectionInset = {10, 10, 10, 10};
    auto cv = std::make_shared<CollectionView>(Rect{0, 100, 300, 300}, layout);
    cv->registerCell("cell", [] { return std::make_shared<CollectionViewCell>(); });
    cv->setDataSource(source);
    cv->setDelegate(source);
    screen->addSubview(cv);
    window->layoutAll();
    // 10 + 4 * 60 + 3 * 12 = 286 fits in 300 - 10; the fifth item wraps.
    EXPECT_EQ(cv->frameForItem({0, 3}), (Rect{226, 10, 60, 80}));
    // Frames are in the content, not on the screen, so the view's own 100 does not enter: the
    // second line starts at 10 + 80 + 14 = 104.
    EXPECT_EQ(cv->frameForItem({0, 4}), (Rect{10, 104, 60, 80}));
    // The second line ends at 104 + 80 = 184, and the bottom inset of 10 closes the content.
    EXPECT_DOUBLE_EQ(cv->contentSize().height, 194);
    ASSERT_TRUE(driver.selectItem(cv, 0, 4));
    EXPECT_EQ(source->picked, (std::vector<IndexPath>{{0, 4}}));
    EXPECT_EQ(cv->dequeueReusableCell("unknown", {0, 0}), nullptr);
}

TEST_F(WidgetsTest, ControlsChangeOnTapAndTellTheirActions) {
    auto screen = showScreen();
    auto seg = std::make_shared<SegmentedControl>(std::vector<std::string>{"已兑换", "可兑换"}, Rect{60, 80, 200, 30});
    // Set before any action is attached, so the log starts empty and the first tap meets a segment
    // that is already selected.
    seg->setSelectedSegmentIndex(0);
    auto sw = std::make_shared<Switch>(Rect{20, 150, 0, 0});
    auto box = std::make_shared<CheckBox>(Rect{20, 200, 200, 20}, "同意", true);
    std::vector<std::string> events;
    // The actions read the control when they run, not when they are attached, so the log proves
    // that the value has changed before ValueChanged is sent.
    seg->addAction(ControlEvent::ValueChanged, [&] { events.push_back("seg " + std::to_string(seg->selectedSegmentIndex())); });
    sw->addAction(ControlEvent::ValueChanged, [&] { events.push_back(std::string("switch ") + (sw->isOn() ? "on" : "off")); });
    sw->addAction(ControlEvent::TouchUpInside, [&] { events.push_back("switch up"); });
    box->addAction(ControlEvent::ValueChanged, [&] { events.push_back(std::string("box ") + (box->isChecked() ? "x" : "-")); });
    for (auto v : std::vector<ViewPtr>{seg, sw, box}) screen->addSubview(v);

    ASSERT_TRUE(driver.tap("已兑换"));  // the selected segment: nothing
    ASSERT_TRUE(driver.tap("可兑换"));
    ASSERT_TRUE(driver.tap(sw));
    ASSERT_TRUE(driver.tap("同意"));
    // One tap on the switch gives two events, the change before the touch. The box was created
    // checked, so its tap clears it.
    EXPECT_EQ(events, (std::vector<std::string>{"seg 1", "switch on", "switch up", "box -"}));
}

TEST_F(WidgetsTest, PullToRefreshHoldsTheListUntilEnded) {
    auto screen = showScreen();
    auto list = std::make_shared<ScrollView>(Rect{0, 64, 320, 400});
    list->setContentSize({320, 1000});
    auto refresh = std::make_shared<RefreshControl>();
    int pulls = 0;
    refresh->addAction(ControlEvent::ValueChanged, [&] { ++pulls; });
    list->setRefreshControl(refresh);
    screen->addSubview(list);
    ASSERT_TRUE(driver.pullToRefresh());
    // The driver reports success for the gesture itself; that it was ignored shows only in the
    // count of pulls.
    ASSERT_TRUE(driver.pullToRefresh());  // already refreshing: ignored
    EXPECT_EQ(pulls, 1);
    EXPECT_TRUE(refresh->isRefreshing());
    // The list stays pulled down by the height of the control while it refreshes. Ending it puts
    // offset and inset back at once, with no run of the loop between.
    EXPECT_DOUBLE_EQ(list->contentOffset().y, -RefreshControl::kHeight);
    EXPECT_TRUE(driver.showsText("加载中..."));
    refresh->endRefreshing();
    EXPECT_DOUBLE_EQ(list->contentOffset().y, 0);
    EXPECT_DOUBLE_EQ(list->contentInset().top, 0);
}

TEST_F(WidgetsTest, CarouselTurnsOnTheClockAndReportsTaps) {
    struct Source : CarouselDataSource, CarouselDelegate {
        std::vector<int> taps;
        int numberOfItems(Carousel&) override { return 3; }
        // The index goes into the picture's name, so the test can tell which item is really on
        // show and not only what currentIndex says.
        void configureItem(Carousel&, int i, ImageView& v) override { v.setImage(Image{"pic" + std::to_string(i), {320, 72}, nullptr}); }
        void didSelectItem(Carousel&, int i) override { taps.push_back(i); }
    };
    auto screen = showScreen();
    auto source = std::make_shared<Source>();
    auto carousel = std::make_shared<Carousel>(Rect{0, 64, 320, 72});
    carousel->setDataSource(source);
    carousel->setDelegate(source);
    carousel->reloadData();
    carousel->setAutoScrollInterval(5);
    screen->addSubview(carousel);
    loop->advance(4.9);
    EXPECT_EQ(carousel->currentIndex(), 0);
    // The clock stands at 5.1 now, just past the first turn. The next advance ends at 15.1 and
    // takes in the turns at 10 and 15: from 1 to 2, then back to 0.
    loop->advance(0.2);
    EXPECT_EQ(carousel->currentIndex(), 1);
    EXPECT_EQ(carousel->imageView()->image()->name, "pic1");
    loop->advance(10);
    EXPECT_EQ(carousel->currentIndex(), 0);  // round again
    // A swipe to the left moves on to the next item, here from 0 to 1, and the tap then reports
    // the item on show.
    ASSERT_TRUE(driver.swipe(carousel, -1, 0));
    EXPECT_EQ(carousel->currentIndex(), 1);
    ASSERT_TRUE(driver.tap(carousel));
    EXPECT_EQ(source->taps, (std::vector<int>{1}));
    // The test gives up its own reference first, so that taking the view off the screen can
    // destroy it. The order matters for the last advance, which runs past several intervals.
    carousel.reset();
    screen->subviews().back()->removeFromSuperview();
    loop->advance(20);  // its timer finds it gone
}

TEST_F(WidgetsTest, PagedIntroFinishesPastItsLastPage) {
    struct Watch : IntroViewDelegate {
        int finished = 0;
        void introDidFinish(IntroView&) override { ++finished; }
    };
    auto screen = showScreen();
    auto watch = std::make_shared<Watch>();
    auto intro = std::make_shared<IntroView>(screen->bounds(), std::vector<IntroPage>{{"一", "甲", "", "", nullptr}, {"二", "乙", "", "", nullptr}});
    intro->setDelegate(watch);
    intro->showInView(screen, 1.0);
    EXPECT_TRUE(driver.showsText("一"));
    ASSERT_TRUE(driver.swipe(intro, -1, 0));
    EXPECT_EQ(intro->currentPage(), 1);
    // The second text of the second page, so the swipe has changed the contents and not just the
    // page number.
    EXPECT_TRUE(driver.showsText("乙"));
    // There are two pages and this one is the last: one more swipe ends the intro, which tells its
    // delegate once and takes itself off the screen.
    ASSERT_TRUE(driver.swipe(intro, -1, 0));
    EXPECT_EQ(watch->finished, 1);
    EXPECT_EQ(intro->superview(), nullptr);
}

TEST_F(WidgetsTest, PickerTellsItsDelegateOnlyWhenTheUserTurnsIt) {
    struct Source : PickerViewDataSource, PickerViewDelegate {
        std::vector<int> picked;
        int numberOfRows(PickerView&, int) override { return 3; }
        std::string titleForRow(PickerView&, int r, int) override { return "r" + std::to_string(r); }
        void didSelectRow(PickerView&, int r, int) override { picked.push_back(r); }
    };
    auto screen = showScreen();
    auto source = std::make_shared<Source>();
    auto picker = std::make_shared<PickerView>(Rect{0, 300, 320, 216});
    picker->setDataSource(source);
    picker->setDelegate(source);
    screen->addSubview(picker);
    // A selection made by code turns the wheel, as the visible text shows, but must not reach
    // didSelectRow; otherwise an application that presets a row would take it for a choice.
    picker->selectRow(2, 0);
    EXPECT_TRUE(source->picked.empty());
    EXPECT_EQ(picker->visibleText(), "r2");
    ASSERT_TRUE(driver.pick(picker, 1));
    EXPECT_EQ(source->picked, (std::vector<int>{1}));
    // Three rows are numbered 0 to 2, so row 3 cannot be picked.
    EXPECT_FALSE(driver.pick(picker, 3));
}

TEST_F(WidgetsTest, SideViewsNarrowTheTextAndTheKeyboardBarFollowsTheField) {
    auto screen = showScreen();
    auto field = std::make_shared<TextField>(Rect{0, 100, 300, 44});
    field->setLeftView(std::make_shared<View>(Rect{0, 0, 15, 15}));
    field->setLeftViewMode(ViewMode::Always);
    field->setRightView(std::make_shared<View>(Rect{0, 0, 120, 32}));
    field->setRightViewMode(ViewMode::WhileEditing);
    auto bar = std::make_shared<Toolbar>(Rect{0, 0, 320, 44});
    field->setInputAccessoryView(bar);
    screen->addSubview(field);
    // Only the left view counts before editing: the text starts at 15 and keeps 300 - 15 = 285.
    EXPECT_EQ(field->textRect(), (Rect{15, 0, 285, 44}));
    ASSERT_TRUE(driver.tap(field));
    // The tap starts editing, which brings in the right view: 300 - 15 - 120 = 165.
    EXPECT_EQ(field->textRect(), (Rect{15, 0, 165, 44}));
    window->layoutAll();
    // The test never adds the bar to a view; focus on the field puts it into the window, and
    // giving up focus takes it out again.
    EXPECT_EQ(bar->window(), window.get());
    EXPECT_DOUBLE_EQ(bar->frameInWindow().maxY(), 568 - 216);
    field->resignFirstResponder();
    window->layoutAll();
    EXPECT_EQ(bar->superview(), nullptr);
}

TEST_F(WidgetsTest, PicturesAtAddressesShowThePlaceholderUntilTheyArrive) {
    std::map<std::string, std::function<void(std::optional<Image>)>> pending;
    int cancelled = 0;
    ImageView::setLoader([&](const std::string& url, std::function<void(std::optional<Image>)> done) {
        // The answer is kept by address, so the test chooses when and in which order pictures
        // arrive. Calling an entry for an address never asked for would throw, as it would be an
        // empty function.
        pending[url] = std::move(done);
        return std::function<void()>([&] { ++cancelled; });
    });
    auto view = std::make_shared<ImageView>(Rect{0, 0, 60, 60});
    view->setImageURL("http://img.test/a.png", Image::named("icon"));
    EXPECT_EQ(view->image()->name, "icon");
    EXPECT_TRUE(view->isLoadingImage());
    view->setImageURL("http://img.test/b.png", Image::named("icon"));  // supersedes the first
    EXPECT_EQ(cancelled, 1);
    // An answer for the address that was replaced: it comes in spite of the cancel and must not
    // take the place of the picture now awaited.
    pending["http://img.test/a.png"](Image{"late", {1, 1}, nullptr});
    EXPECT_EQ(view->image()->name, "icon");
    pending["http://img.test/b.png"](std::nullopt);  // failed: the placeholder stays
    EXPECT_EQ(view->image()->name, "icon");
    // A failure ends the loading too, or the view would go on waiting for a picture that is not
    // coming.
    EXPECT_FALSE(view->isLoadingImage());
    view->setImageURL("http://img.test/c.png", std::nullopt);
    pending["http://img.test/c.png"](Image{"http://img.test/c.png", {60, 60}, std::make_shared<const std::string>("png")});
    EXPECT_EQ(*view->image()->data, "png");
}
