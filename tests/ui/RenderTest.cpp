#include "ui/UiFixture.h"

#include <functional>

#include "tests/ui/TextsShown.h"

using namespace platform::ui;

class RenderTest : public UiFixture {};

TEST_F(RenderTest, DrawsASmallScreenOnTheGrid) {
    auto first = std::make_shared<ViewController>();
    first->setTitle("设置");
    auto nav = std::make_shared<NavigationController>(first);
    window->setRootViewController(nav);
    auto screen = first->view();
    screen->setBackgroundColor(Color::white());
    auto label = std::make_shared<Label>(Rect{0, 20, 320, 30}, "欢迎 QuorelWiFi");
    label->setTextAlignment(TextAlignment::Center);
    auto field = std::make_shared<TextField>(Rect{24, 80, 200, 32});
    field->setPlaceholder("手机号码");
    auto secret = std::make_shared<TextField>(Rect{24, 130, 200, 32});
    secret->setSecureTextEntry(true);
    secret->setText("abc");
    auto button = std::make_shared<Button>(Rect{104, 200, 112, 40});
    button->setTitle("登录");
    auto sw = std::make_shared<Switch>(Rect{24, 260, 0, 0});
    sw->setOn(true);
    auto box = std::make_shared<CheckBox>(Rect{104, 260, 200, 30}, "同意条款", true);
    for (auto v : std::vector<ViewPtr>{label, field, secret, button, sw, box}) screen->addSubview(v);

    EXPECT_EQ(driver.screen(),
              "\n"
              "\n"
              "                  设置\n"
              "\n"
              "\n"
              "\n"
              "            欢迎 QuorelWiFi\n"
              "\n"
              "\n"
              "\n"
              "   手机号码_________________\n"
              "\n"
              "\n"
              "   ***______________________\n"
              "\n"
              "\n"
              "\n"
              "\n"
              "                 [登录]\n"
              "\n"
              "\n"
              "   [ON]      [x] 同意条款");
}

TEST_F(RenderTest, AlertsSheetsAndTheOverlayLieOnTop) {
    auto screen = showScreen();
    auto label = std::make_shared<Label>(Rect{0, 250, 320, 30}, "UNDERNEATH-TEXT-THAT-IS-LONG");
    label->setTextAlignment(TextAlignment::Center);
    screen->addSubview(label);
    EXPECT_NE(driver.screen().find("UNDERNEATH-TEXT-THAT-IS-LONG"), std::string::npos);

    AlertView::create("提示", "网络异常\n请稍后再试", {}, "取消", {"确定"})->show();
    std::string s = driver.screen();
    EXPECT_NE(s.find("提示"), std::string::npos);
    EXPECT_NE(s.find("请稍后再试"), std::string::npos);  // a line break makes room for a line of its own
    EXPECT_NE(s.find("[取消]"), std::string::npos);
    EXPECT_NE(s.find("[确定]"), std::string::npos);
    EXPECT_NE(s.find("+---"), std::string::npos);  // the alert's box
    EXPECT_EQ(s.find("UNDERNEATH-TEXT-THAT-IS-LONG"), std::string::npos);  // cut by the box
    ASSERT_TRUE(driver.pressAlertButton(0));

    Hud::show("加载中...", HudMask::Black);
    s = driver.screen();
    EXPECT_NE(s.find("加载中..."), std::string::npos);
    Hud::dismiss();

    ActionSheet::create(std::nullopt, {}, "取消", std::nullopt, {"#1 包月"})->show();
    s = driver.screen();
    EXPECT_NE(s.find("[#1 包月]"), std::string::npos);
    auto lines = renderLines(*window);
    ASSERT_EQ(lines.size(), 36u);
    EXPECT_NE(lines[34].find("[取消]"), std::string::npos) << driver.screen();  // the sheet sits at the bottom, in its box
    EXPECT_EQ(lines[35].substr(0, 4), "+---");
}

TEST_F(RenderTest, ListsShowOnlyTheRowsInView) {
    struct Source : TableViewDataSource {
        int numberOfRows(TableView&, int) override { return 50; }
        std::shared_ptr<TableViewCell> cellForRow(TableView& t, IndexPath ip) override {
            auto c = t.dequeueReusableCell("c");
            if (!c) c = std::make_shared<TableViewCell>(CellStyle::Default, "c");
            c->textLabel()->setText("item-" + std::to_string(ip.row));
            c->setAccessoryType(AccessoryType::DisclosureIndicator);
            return c;
        }
    };
    auto screen = showScreen();
    auto source = std::make_shared<Source>();
    auto table = std::make_shared<TableView>(Rect{0, 100, 320, 132});
    table->setDataSource(source);
    screen->addSubview(table);
    std::string s = driver.screen();
    EXPECT_NE(s.find("item-0"), std::string::npos);
    EXPECT_NE(s.find("item-2"), std::string::npos);
    EXPECT_EQ(s.find("item-3"), std::string::npos);
    EXPECT_NE(s.find(">"), std::string::npos);
    table->scrollToRow({0, 40}, ScrollPosition::Top, false);
    s = driver.screen();
    EXPECT_EQ(s.find("item-0"), std::string::npos);
    EXPECT_NE(s.find("item-40"), std::string::npos);
}

TEST_F(RenderTest, WideCharactersTakeTwoColumns) {
    auto screen = showScreen();
    screen->addSubview(std::make_shared<Label>(Rect{0, 0, 320, 16}, "中文abc"));
    auto over = std::make_shared<Label>(Rect{16, 0, 8, 16}, "X");  // lands on the right half of 中
    screen->addSubview(over);
    auto lines = renderLines(*window);
    EXPECT_EQ(lines[0], "  X文abc");
    EXPECT_EQ(displayWidth(lines[0]), 8);
}

TEST_F(RenderTest, EveryCharacterTakesTheColumnsATerminalGivesIt) {
    // As the Unicode data has them: wide and emoji characters two, marks,
    // format characters and a Hangul syllable's vowel and final none; a
    // mark is drawn in the cell of the character it marks.
    struct Case {
        const char* text;
        int columns;
    };
    for (const Case& c : {Case{"abc", 3}, Case{"中文", 4}, Case{"한글", 4}, Case{"\u1112\u1161\u11AB", 2}, Case{"ｱＡ", 3},
                          Case{"สวัสดี", 4}, Case{"नमस्ते", 4}, Case{"שָׁלוֹם", 4}, Case{"مَرْحَبًا", 5},
                          Case{"🤔🚀🥰✅⭐", 10}, Case{"😀", 2}, Case{"a\u200Bb", 2}, Case{"e\u0301", 1}, Case{"\u20DD", 0},
                          Case{"\u00AD", 1}, Case{"Ελληνικά", 8}, Case{"\x01", 0}}) {
        EXPECT_EQ(displayWidth(c.text), c.columns) << c.text;
        if (c.columns == 0) continue;
        auto screen = showScreen();
        screen->addSubview(std::make_shared<Label>(Rect{8, 0, 304, 16}, std::string(c.text) + "|"));
        const std::string line = renderLines(*window)[0];
        EXPECT_EQ(line, std::string(" ") + c.text + "|");
    }
}

TEST_F(RenderTest, LinesBreakWhereTheUnicodeRulesAllow) {
    // Closing punctuation never starts a line, opening punctuation never
    // ends one; words break at blanks, ideographs between any two, and a
    // word longer than the line between two characters, never between a
    // character and its marks.
    struct Case {
        const char* text;
        int width;
        std::vector<std::string> lines;
    };
    for (const Case& c : {Case{"一二三四。", 8, {"一二三", "四。"}}, Case{"你好吗？我很好", 6, {"你好", "吗？我", "很好"}},
                          Case{"请点击（反馈）", 8, {"请点击", "（反馈）"}},
                          Case{"hello world foo", 11, {"hello world", "foo"}}, Case{"abcdefghij", 4, {"abcd", "efgh", "ij"}},
                          Case{"e\u0301e\u0301e\u0301", 2, {"e\u0301e\u0301", "e\u0301"}},
                          Case{"first\n\nthird", 10, {"first", "", "third"}}, Case{"  lead and trail  ", 20, {"lead and trail"}}}) {
        EXPECT_EQ(wrapText(c.text, c.width), c.lines) << c.text;
    }
}

TEST_F(RenderTest, ATextThatDoesNotFitItsBoxWrapsInsideItAndShowsWhole) {
    // A card's message in its clipping area, wider than the area shows it
    // (the China Telecom card); one whose second line the grid puts on the
    // next card's row (the China Mobile card); a label of two lines whose
    // text takes three on the grid.
    struct Case {
        const char* what;
        double width;      // the message's, in its area of 310 points
        double rowHeight;  // the card's
        int lines;         // the message label's count of lines
        const char* text;
    };
    for (const Case& c : {Case{"wider than its area", 315, 116, 0, "您有可用的Quorel享包，连接ChinaNet即可上网"},
                          Case{"at the foot of its card", 210, 116, 0, "您有可用的CMCC Quorel享包，连接CMCC即可上网"},
                          Case{"more lines than it says", 210, 116, 2, "您有可用的CMCC Quorel享包，连接CMCC即可上网，首次兑换半价"}}) {
        auto screen = showScreen();
        for (int card = 0; card < 2; ++card) {
            auto cell = std::make_shared<View>(Rect{0, 64 + c.rowHeight * card, 320, c.rowHeight});
            cell->setBackgroundColor(Color::white());
            cell->setClipsToBounds(true);
            cell->addSubview(std::make_shared<Label>(Rect{70, 10, 240, 25}, card == 0 ? "中国移动WLAN" : "中国电信WLAN"));
            if (card == 0) {
                auto area = std::make_shared<View>(Rect{5, 70, 310, 50});
                area->setClipsToBounds(true);
                auto message = std::make_shared<Label>(Rect{5, -5, c.width, 60}, c.text);
                message->setNumberOfLines(c.lines);
                area->addSubview(message);
                cell->addSubview(area);
            }
            screen->addSubview(cell);
        }
        const auto lines = renderLines(*window);
        std::string drawn;
        for (const auto& l : lines) drawn += l + "\n";
        EXPECT_EQ(textsshown::describe(textsshown::missing(*window, lines)), "") << c.what << "\n" << drawn;
    }
}

TEST_F(RenderTest, AFigureBeforeItsButtonReachesBackRatherThanRunUnderIt) {
    // A record of the coupon screen: its date, network, the beans it cost
    // (wider on the grid than its 50 points) and the button that pays.
    auto screen = showScreen();
    auto row = std::make_shared<View>(Rect{0, 100, 320, 44});
    const Rect frames[] = {{15, 9, 100, 30}, {111, 9, 60, 30}, {189, 9, 50, 30}};
    const char* texts[] = {"11/14 06:14", "CMCC", "3Quorel豆"};
    for (int i = 0; i < 3; ++i) row->addSubview(std::make_shared<Label>(frames[i], texts[i]));
    auto pay = std::make_shared<Button>(Rect{259, 9, 46, 28});
    pay->setTitle("抵扣");
    row->addSubview(pay);
    screen->addSubview(row);
    const auto lines = renderLines(*window);
    std::string drawn;
    for (const auto& l : lines) drawn += l + "\n";
    EXPECT_EQ(textsshown::describe(textsshown::missing(*window, lines)), "") << drawn;
    EXPECT_NE(drawn.find("CMCC   3Quorel豆  [抵扣]"), std::string::npos) << drawn;
}

TEST_F(RenderTest, EveryTextKeepsABlankColumnFromTheFramesSides) {
    // The bar's button on the right, the last of a row of targets, a web
    // page whose lines run the screen's width, a field as wide as the
    // screen.
    auto first = std::make_shared<ViewController>();
    first->setTitle("我的");
    first->navigationItem().rightBarButtonItem = BarButtonItem::withTitle("更多", [] {});
    auto nav = std::make_shared<NavigationController>(first);
    window->setRootViewController(nav);
    auto screen = first->view();
    auto strip = std::make_shared<ScrollView>(Rect{0, 100, 320, 40});
    const char* titles[] = {"朋友圈", "空间", "微博", "微信", "QQ"};
    for (int i = 0; i < 5; ++i) {
        auto b = std::make_shared<Button>(Rect{10.0 + 72 * i, 0, 60, 40});
        b->setTitle(titles[i]);
        strip->addSubview(b);
    }
    auto page = std::make_shared<WebView>(Rect{0, 150, 320, 200});
    page->loadHTMLString("<p>三步上网 打开系统设置中的“无线局域网”，选择 CMCC、CMCC-WEB 或 ChinaNet 热点。回到 QuorelWiFi，在“WiFi 连接”页等待检测完成。</p>"
                         "<p>遇到问题？请看网络异常。</p>",
                         "http://pages.example/");
    loop->runUntilIdle();
    auto field = std::make_shared<TextField>(Rect{0, 400, 320, 30});
    field->setText("13800138000");
    for (auto v : std::vector<ViewPtr>{strip, page, field}) screen->addSubview(v);
    const auto lines = renderLines(*window);
    std::string drawn;
    for (const auto& l : lines) drawn += "|" + l + std::string(static_cast<size_t>(std::max(0, 40 - displayWidth(l))), ' ') + "|\n";
    for (const auto& l : lines) {
        EXPECT_TRUE(l.empty() || l[0] == ' ') << drawn;
        EXPECT_LT(displayWidth(l), 40) << drawn;
        // Closing punctuation keeps off a line's start.
        EXPECT_NE(l.rfind(" 。", 0), 0u) << drawn;
        EXPECT_NE(l.rfind(" ，", 0), 0u) << drawn;
        EXPECT_NE(l.rfind(" ？", 0), 0u) << drawn;
    }
    EXPECT_EQ(textsshown::describe(textsshown::missing(*window, lines)), "") << drawn;
    EXPECT_NE(drawn.find("[QQ] |"), std::string::npos) << drawn;
    EXPECT_NE(drawn.find("[更多] |"), std::string::npos) << drawn;
}

TEST_F(RenderTest, PicturesShowTheirLabelsAndDecorationsStayBlank) {
    auto screen = showScreen();
    auto scan = std::make_shared<Button>(Rect{0, 0, 24, 24});
    scan->setImage(Image::named("icon"));
    auto share = std::make_shared<Button>(Rect{296, 0, 24, 24});  // at the edge: its label reaches back
    share->setImage(Image::named("icon_pressed"));
    auto unnamed = std::make_shared<Button>(Rect{0, 64, 24, 24});
    unnamed->setImage(Image::named("red"));
    auto banner = std::make_shared<ImageView>(Rect{0, 128, 320, 64});
    // Fetched from the web, the picture is named by its address; it stands
    // where its placeholder stood.
    ImageView::setLoader([](const std::string& url, std::function<void(std::optional<Image>)> done) {
        done(Image{url, {320, 64}, nullptr});
        return std::function<void()>([] {});
    });
    banner->setImageURL("http://pictures.example/a1.png", Image::named("backButton"));
    auto decoration = std::make_shared<ImageView>(Image::named("red"));
    decoration->setFrame({0, 256, 320, 64});
    for (auto v : std::vector<ViewPtr>{scan, share, unnamed, banner, decoration}) screen->addSubview(v);
    RenderOptions options;
    options.pictureLabel = [](const std::string& p) {
        return p == "icon" ? std::string("扫码") : p == "icon_pressed" ? std::string("分享") : p == "backButton" ? std::string("活动") : std::string();
    };
    auto lines = renderLines(*window, options);
    EXPECT_EQ(lines[0], " [扫码]" + std::string(26, ' ') + "[分享]");
    EXPECT_EQ(lines[4], " [red]");  // a button no table names shows its picture's name
    EXPECT_EQ(lines[10], "                 (活动)");
    for (int r = 14; r < 20; ++r) EXPECT_EQ(lines[static_cast<size_t>(r)], "") << r;
}

TEST_F(RenderTest, TextWiderThanItsViewWrapsAtTheScreensEdge) {
    auto screen = showScreen();
    // 25 wide characters: 50 columns in a 40-column screen.
    const std::string agreement = "我已阅读并同意使用条款和隐私政策以及服务协议的全部内容";
    auto box = std::make_shared<CheckBox>(Rect{16, 0, 200, 16}, agreement, false);
    auto below = std::make_shared<Label>(Rect{0, 64, 320, 16}, "next");
    screen->addSubview(box);
    screen->addSubview(below);
    auto lines = renderLines(*window);
    EXPECT_EQ(lines[0], "  [ ] 我已阅读并同意使用条款和隐私政策");
    EXPECT_EQ(lines[1], "  以及服务协议的全部内容");
    EXPECT_EQ(lines[4], " next");
}

TEST_F(RenderTest, TreeCutsNoCharacterInHalf) {
    auto screen = showScreen();
    auto label = std::make_shared<Label>(Rect{0, 0, 320, 16}, std::string(59, 'a') + "中文");
    screen->addSubview(label);
    std::string tree = dumpTree(*window);
    EXPECT_NE(tree.find("\"" + std::string(59, 'a') + "\"\n"), std::string::npos) << tree;
    EXPECT_EQ(cutToWidth("中文字", 5), "中文");
    EXPECT_EQ(cutToWidth("ab中", 3), "ab");
}

TEST_F(RenderTest, NothingATextShowsIsLostAtTheScreensEdge) {
    auto screen = showScreen();
    // A row of icons wider than the screen, in a view that clips: the last
    // one, cut by the edge, shows its title whole.
    auto strip = std::make_shared<ScrollView>(Rect{0, 0, 320, 40});
    const char* titles[] = {"朋友圈", "空间", "微博", "微信", "QQ"};
    for (int i = 0; i < 5; ++i) {
        auto b = std::make_shared<Button>(Rect{10.0 + 72 * i, 0, 60, 40});
        b->setTitle(titles[i]);
        strip->addSubview(b);
    }
    // A figure at the edge, one column wider than its view; a line wider
    // than the screen with other text right under it.
    auto figure = std::make_shared<Label>(Rect{256, 64, 64, 16}, "2Quorel豆");
    auto below = std::make_shared<Label>(Rect{256, 80, 64, 16}, "请激活");
    auto figureOfLines = std::make_shared<Label>(Rect{256, 96, 64, 16}, "2Quorel豆");
    figureOfLines->setNumberOfLines(0);
    // The same as a label of as many lines as it needs, one row high.
    const std::string notice = "Copyright © 2014 Quorel Inc. All Rights Reserved.";
    auto copyright = std::make_shared<Label>(Rect{0, 160, 320, 20}, notice);
    copyright->setNumberOfLines(0);
    auto site = std::make_shared<Label>(Rect{0, 174, 320, 20}, "www.quorelwifi.example");
    auto oneLine = std::make_shared<Label>(Rect{0, 400, 320, 16}, notice);
    auto siteBelow = std::make_shared<Label>(Rect{0, 416, 320, 16}, "www.quorelwifi.example");
    for (auto& l : {copyright, site, oneLine, siteBelow}) {
        l->setTextAlignment(TextAlignment::Center);
        l->setBackgroundColor(Color::white());
    }
    // An empty box to type in.
    auto box = std::make_shared<TextView>(Rect{40, 240, 240, 64});
    for (auto v : std::vector<ViewPtr>{strip, figure, below, figureOfLines, copyright, site, box, oneLine, siteBelow})
        screen->addSubview(v);

    auto lines = renderLines(*window);
    EXPECT_EQ(lines[1].substr(lines[1].size() - 4), "[QQ]") << lines[1];
    EXPECT_EQ(displayWidth(lines[1]), 39) << lines[1];  // a blank column from the frame
    EXPECT_NE(lines[1].find("[微信]"), std::string::npos) << lines[1];
    EXPECT_EQ(lines[4].substr(lines[4].size() - std::string("2Quorel豆").size()), "2Quorel豆") << lines[4];
    EXPECT_NE(lines[5].find("请激活"), std::string::npos) << lines[5];
    EXPECT_EQ(lines[6].substr(lines[6].size() - std::string("2Quorel豆").size()), "2Quorel豆") << lines[6];
    // The notice wraps upward, above its row, and the site under it stays.
    for (int row : {10, 25}) {
        std::string around = lines[row - 1] + "|" + lines[row] + "|" + lines[row + 1];
        EXPECT_NE(around.find("Copyright © 2014 Quorel Inc. All|"), std::string::npos) << around;
        EXPECT_NE(around.find("Rights Reserved.|"), std::string::npos) << around;
        EXPECT_NE(lines[row + 1].find("www.quorelwifi.example"), std::string::npos) << around;
    }
    EXPECT_EQ(lines[15], "     ______________________________") << lines[15];
}

TEST_F(RenderTest, LabelsSideBySideMoveApartRatherThanWriteOverEachOther) {
    struct Case {
        std::vector<std::string> steps;  // first to fifth label
        std::string row;                 // the band's row as drawn
    };
    // The sign-up band: its wide texts need more cells than their frames
    // have; the recovery band's fit and stay where they are.
    for (const Case& c : {Case{{"1.输入手机号", ">", "2.输入验证码", ">", "3.设置密码"}, "   1.输入手机号>2.输入验证码>3.设置密码"},
                          Case{{"1.确认账号", ">", "2.安全验证", ">", "3.修改密码"}, "    1.确认账号>2.安全验证> 3.修改密码"}}) {
        auto screen = showScreen();
        auto band = std::make_shared<View>(Rect{0, 0, 320, 44});
        screen->addSubview(band);
        // The band's frames: 78-point steps, 12-point markers.
        const Rect frames[] = {{31, 0, 78, 44}, {109, 0, 12, 44}, {121, 0, 78, 44}, {201, 0, 12, 44}, {215, 0, 78, 44}};
        const TextAlignment alignments[] = {TextAlignment::Right, TextAlignment::Center, TextAlignment::Center,
                                            TextAlignment::Center, TextAlignment::Left};
        for (int i = 0; i < 5; ++i) {
            auto l = std::make_shared<Label>(frames[i], c.steps[static_cast<size_t>(i)]);
            l->setTextAlignment(alignments[i]);
            band->addSubview(l);
        }
        auto lines = renderLines(*window);
        EXPECT_EQ(lines[1], c.row) << c.steps[0];
    }
}

TEST_F(RenderTest, ABoxOverTheScreenLeavesNoScrapOfATextAgainstItsBorder) {
    // A button at the right of every row, half under an alert's box.
    auto screen = showScreen();
    const double row = 568.0 / 36;
    for (int i = 0; i < 36; ++i) {
        auto button = std::make_shared<Button>(Rect{240, row * i, 60, row});
        button->setTitle("兑换");
        screen->addSubview(button);
    }
    AlertView::create("确认", "您将消耗6颗Quorel豆", {}, "取消", {"兑换"})->show();
    int boxRows = 0;
    for (auto& line : renderLines(*window)) {
        const size_t edge = line.find_last_of("+|");
        if (edge == std::string::npos) continue;
        ++boxRows;
        if (edge + 1 < line.size()) {
            EXPECT_EQ(line[edge + 1], ' ') << line;
        }
    }
    EXPECT_GT(boxRows, 4);
}

TEST_F(RenderTest, TextInsideABorderedBoxStaysOffItsBorder) {
    // A strip with a picture on its left and two lines on its right, the
    // second near its bottom edge: at some heights on the screen the grid's
    // rounding puts that line's row on the box's bottom border. At every
    // height the border stays whole and each text shows whole inside it.
    images["activity"] = {44, 44};
    for (double y = 280; y < 296; y += 1) {
        auto screen = showScreen();
        auto strip = std::make_shared<View>(Rect{10, y, 300, 60});
        strip->setBorderWidth(1);
        auto picture = std::make_shared<ImageView>(Rect{4, 8, 44, 44});
        picture->setImageNamed("activity");
        auto title = std::make_shared<Label>(Rect{56, 8, 246, 26}, "连上了！");
        auto offer = std::make_shared<Label>(Rect{56, 32, 246, 18}, "分享给好友再得 2 Quorel豆");
        for (auto v : std::vector<ViewPtr>{picture, title, offer}) strip->addSubview(v);
        screen->addSubview(strip);
        RenderOptions options;
        options.pictureLabel = [](const std::string& p) { return p == "activity" ? std::string("活动") : std::string(); };
        auto lines = renderLines(*window, options);
        std::vector<size_t> borders;
        for (size_t r = 0; r < lines.size(); ++r)
            if (lines[r].find("+--") != std::string::npos) borders.push_back(r);
        ASSERT_EQ(borders.size(), 2u) << y;
        const std::string border = lines[borders[0]];
        EXPECT_EQ(lines[borders[1]], border) << y;
        std::string inside;
        for (size_t r = borders[0] + 1; r < borders[1]; ++r) {
            EXPECT_EQ(lines[r].find('|'), border.find('+')) << y << ": " << lines[r];
            EXPECT_EQ(displayWidth(lines[r].substr(0, lines[r].rfind('|') + 1)), displayWidth(border)) << y << ": " << lines[r];
            inside += lines[r] + "\n";
        }
        for (const char* text : {"连上了！", "(活动)", "分享给好友再得 2 Quorel豆"}) EXPECT_NE(inside.find(text), std::string::npos) << y << "\n" << inside;
    }
}

TEST_F(RenderTest, AButtonInABoxTooNarrowForItsBracketsKeepsItsCaptionOffTheBorder) {
    // The code button of a form's field, in a box of its own: 100 points
    // hold its caption but not its brackets as well.
    struct Case {
        double width;
        const char* shows;
    };
    for (const Case& c : {Case{100, "| 发送验证码 |"}, Case{140, "[发送验证码]"}}) {
        addCodeButton(*showScreen(), c.width);
        const std::string text = renderText(*window);
        EXPECT_NE(text.find(c.shows), std::string::npos) << c.width << "\n" << text;
        EXPECT_EQ(text.find("|发送验证码"), std::string::npos) << c.width << "\n" << text;
    }
}

TEST_F(RenderTest, EveryBoxKeepsABlankColumnInsideEachSide) {
    // Alone on the screen, each box's rows have a blank beside each side of
    // its border, and its texts show whole: the overlay's notices (a text
    // a column narrower than the label, one as wide, one that wraps), the
    // code button of a form's field, an alert.
    struct Case {
        const char* what;
        std::function<void()> show;
        std::vector<std::string> texts;
    };
    const Case cases[] = {
        {"a notice a column narrower than its label", [] { Hud::showSuccess("新增了1张Quorel豆券！"); }, {"新增了1张Quorel豆券！"}},
        {"a notice as wide as its label", [] { Hud::showError("网络已断开，请检查网络"); }, {"网络已断开，请检查网络"}},
        {"a notice that wraps", [] { Hud::showError("网络已断开，请检查网络设置"); }, {"网络已断开，请检查网络设置"}},
        {"the code button", [this] { addCodeButton(*window->rootViewController()->view()); }, {"发送验证码"}},
        {"an alert", [] { AlertView::create("提示", "每天可免费体验30分钟，登录后即可使用", {}, "确定")->show(); },
         {"提示", "每天可免费体验30分钟，登录后即可使用", "[确定]"}},
    };
    for (const Case& c : cases) {
        showScreen();
        c.show();
        std::string inside, shown;
        int boxRows = 0;
        for (const std::string& line : renderLines(*window)) {
            shown += line + "\n";
            const size_t left = line.find('|'), right = line.rfind('|');
            if (left == std::string::npos || left == right) continue;
            ++boxRows;
            EXPECT_EQ(line[left + 1], ' ') << c.what << "\n" << line;
            EXPECT_EQ(line[right - 1], ' ') << c.what << "\n" << line;
            for (char ch : line.substr(left + 1, right - left - 1))
                if (ch != ' ') inside += ch;
        }
        EXPECT_GT(boxRows, 0) << c.what << "\n" << shown;
        for (const std::string& text : c.texts) {
            std::string squeezed;
            for (char ch : text)
                if (ch != ' ') squeezed += ch;
            EXPECT_NE(inside.find(squeezed), std::string::npos) << c.what << ": " << text << "\n" << shown;
        }
        Hud::dismiss();
        if (auto a = Application::shared().alerts().top()) a->dismissWithClickedButtonIndex(0, false);
        loop->advance(1);
    }
}

// A screen drawn again after a change is the screen drawn anew; only a
// label's text of the same shape is put in place, without drawing the views,
// and without looking at them when nothing but labels' texts changed.
TEST_F(RenderTest, ARedrawPutsALabelsNewTextInPlaceAndDrawsAnythingElseAnew) {
    auto screen = showScreen();
    auto clockLabel = std::make_shared<Label>(Rect{100, 40, 120, 20}, "00:00:01");
    clockLabel->setTextAlignment(TextAlignment::Center);
    auto title = std::make_shared<Label>(Rect{0, 80, 320, 20}, "在线 12 分钟");
    auto covered = std::make_shared<Label>(Rect{0, 120, 200, 20}, "ABCDEFGHIJKLMNOPQRST");
    auto cover = std::make_shared<View>(Rect{80, 110, 240, 40});
    cover->setBackgroundColor(Color::white());
    auto narrow = std::make_shared<Label>(Rect{0, 200, 40, 20}, "a text far wider than its label, and than the screen");
    auto other = std::make_shared<Label>(Rect{0, 260, 320, 20}, "其他");
    auto button = std::make_shared<Button>(Rect{104, 300, 112, 40});
    button->setTitle("登录");
    auto hidden = std::make_shared<Label>(Rect{0, 340, 320, 20}, "隐藏");
    hidden->setHidden(true);
    auto empty = std::make_shared<Label>(Rect{0, 380, 320, 20}, "");
    auto offScreen = std::make_shared<Label>(Rect{0, 0, 320, 20}, "不在窗口里");
    for (auto v : std::vector<ViewPtr>{clockLabel, title, covered, cover, narrow, other, button, hidden, empty}) screen->addSubview(v);

    TextScreen text;
    text.render(*window);
    ASSERT_GT(text.viewsDrawn(), 0u);
    struct Case {
        const char* change;
        std::function<void()> make;
        bool inPlace;
        bool walks;
    };
    const std::vector<Case> cases = {
        {"the clock ticks", [&] { clockLabel->setText("00:00:02"); }, true, false},
        {"nothing", [] {}, true, false},
        {"wide characters", [&] { title->setText("在线 13 分钟"); }, true, false},
        {"two labels at once", [&] { clockLabel->setText("00:00:03");
             title->setText("离线 14 分钟"); }, true, false},
        {"a label half covered", [&] { covered->setText("abcdefghijklmnopqrst"); }, true, false},
        {"a text set to what it shows", [&] { clockLabel->setText("00:00:03"); }, true, false},
        {"a text changed and back", [&] { clockLabel->setText("00:00:09");
             clockLabel->setText("00:00:03"); }, true, false},
        {"a hidden label's text", [&] { hidden->setText("不显示"); }, true, false},
        {"a text outside the window", [&] { offScreen->setText("仍不在窗口里"); }, true, false},
        {"a hidden label shown", [&] { hidden->setHidden(false); }, false, true},
        {"an empty label given a text", [&] { empty->setText("有了"); }, false, true},
        {"a shorter text", [&] { clockLabel->setText("0:00:04"); }, false, true},
        {"a blank moved", [&] { title->setText("在线 1 3分钟"); }, false, true},
        {"a text that wraps", [&] { narrow->setText("A TEXT FAR WIDER THAN ITS LABEL, AND THAN THE SCREEN"); }, false, true},
        {"a view hidden", [&] { other->setHidden(true); }, false, true},
        {"a button's title", [&] { button->setTitle("注销"); }, false, true},
        {"a view moved", [&] { cover->setFrame({90, 110, 230, 40}); }, false, true},
        {"a view added", [&] { screen->addSubview(offScreen); }, false, true},
        {"a view removed", [&] { offScreen->removeFromSuperview(); }, false, true},
        {"the clock after a full drawing", [&] { clockLabel->setText("0:00:05"); }, true, false},
        {"a hidden label gone", [&] { other->removeFromSuperview();
             other.reset(); }, true, true},
        {"the clock after a label went", [&] { clockLabel->setText("0:00:06"); }, true, false},
    };
    for (const Case& c : cases) {
        c.make();
        const std::vector<std::string> lines = text.render(*window);
        EXPECT_EQ(lines, renderLines(*window)) << c.change;
        EXPECT_EQ(text.viewsDrawn() == 0, c.inPlace) << c.change;
        EXPECT_EQ(text.walkedTree(), c.walks) << c.change;
    }
    EXPECT_EQ(text.labelsRetexted(), 1u);
}

// What a drawing shows changes through setters that note the change: a
// setter that forgot to would leave a stale screen behind. Setting what a
// view already has notes nothing, so that a tick that sets the same texts
// and flags again costs no drawing.
TEST_F(RenderTest, EveryChangeADrawingShowsIsNotedAndNothingElse) {
    auto label = std::make_shared<Label>(Rect{0, 0, 100, 20}, "a");
    auto button = std::make_shared<Button>(Rect{0, 0, 100, 20});
    auto field = std::make_shared<TextField>(Rect{0, 0, 100, 20});
    auto sw = std::make_shared<Switch>();
    auto image = std::make_shared<ImageView>();
    auto box = std::make_shared<View>(Rect{0, 0, 200, 200});
    auto child = std::make_shared<View>();
    struct Case {
        const char* change;
        std::function<void()> make;
        bool noted;
    };
    const std::vector<Case> cases = {
        {"hidden", [&] { box->setHidden(true); }, true},
        {"hidden again", [&] { box->setHidden(true); }, false},
        {"alpha", [&] { box->setAlpha(0.5); }, true},
        {"frame", [&] { box->setFrame({1, 0, 200, 200}); }, true},
        {"the same frame", [&] { box->setFrame({1, 0, 200, 200}); }, false},
        {"background", [&] { box->setBackgroundColor(Color::white()); }, true},
        {"border", [&] { box->setBorderWidth(1); }, true},
        {"a subview added", [&] { box->addSubview(child); }, true},
        {"brought to front", [&] { box->bringSubviewToFront(child.get()); }, true},
        {"a subview removed", [&] { child->removeFromSuperview(); }, true},
        {"a label's alignment", [&] { label->setTextAlignment(TextAlignment::Right); }, true},
        {"a label's lines", [&] { label->setNumberOfLines(0); }, true},
        {"a label's same text", [&] { label->setText("a"); }, false},
        {"a button's title", [&] { button->setTitle("b"); }, true},
        {"a button's same title", [&] { button->setTitle("b"); }, false},
        {"a button disabled", [&] { button->setEnabled(false); }, true},
        {"a button's picture", [&] { button->setImage(Image{"icon", {10, 10}, nullptr}); }, true},
        {"a field's text", [&] { field->setText("x"); }, true},
        {"a field typed in", [&] { field->editText({1, 0}, "y"); }, true},
        {"a field's placeholder", [&] { field->setPlaceholder("p"); }, true},
        {"a secure field", [&] { field->setSecureTextEntry(true); }, true},
        {"a switch", [&] { sw->setOn(true); }, true},
        {"a switch left on", [&] { sw->setOn(true); }, false},
        {"a picture", [&] { image->setImage(Image{"pic", {10, 10}, nullptr}); }, true},
        {"the same picture", [&] { image->setImage(Image{"pic", {10, 10}, nullptr}); }, false},
        {"a view gone", [&] { child.reset(); }, true},
    };
    for (const Case& c : cases) {
        const uint64_t before = DisplayChanges::revision();
        c.make();
        EXPECT_EQ(DisplayChanges::revision() != before, c.noted) << c.change;
    }
    // A label's new text is its own: listed, the revision left alone.
    const uint64_t revision = DisplayChanges::revision(), serial = DisplayChanges::textSerial();
    label->setText("b");
    label->setText("c");
    EXPECT_EQ(DisplayChanges::revision(), revision);
    EXPECT_GT(DisplayChanges::textSerial(), serial);
    size_t listed = 0;
    for (const auto& r : DisplayChanges::retexted()) listed += r.label == label.get() && r.serial > serial;
    EXPECT_EQ(listed, 1u);
}
