#include <clocale>
#include <condition_variable>
#include <cstdio>
#include <cwchar>
#include <mutex>
#include <sstream>

#include "platform/loop/ThreadPool.h"
#include "platform/net/NetworkEnvironment.h"
#include "platform/ui/Hud.h"
#include "platform/ui/Paging.h"
#include "platform/ui/QrReaderController.h"
#include "platform/ui/WebView.h"
#include "tests/platform/QrPicture.h"

#include "FrontEnd.h"
#include "PictureLabels.h"
#include "ui/UiFixture.h"

using namespace platform::ui;

namespace {

// What a terminal shows after the front end's output: rows written at the
// cursor, the rest of a row erased. Counts the rows each write touched.
struct Terminal {
    std::vector<std::string> rows;
    int writes = 0;
    int clears = 0;
    std::pair<int, int> cursor{0, 0};  // where the last move put it: row, column

    explicit Terminal(int height) : rows(static_cast<size_t>(height)) {}

    void feed(const std::string& out) {
        size_t row = 0;
        std::string pending;
        for (size_t i = 0; i < out.size();) {
            if (out[i] != '\x1b') {
                size_t next = out.find('\x1b', i);
                if (next == std::string::npos) next = out.size();
                pending += out.substr(i, next - i);
                i = next;
                continue;
            }
            size_t end = i + 2;
            while (end < out.size() && !std::isalpha(static_cast<unsigned char>(out[end]))) ++end;
            std::string params = out.substr(i + 2, end - i - 2);
            char op = out[end];
            if (op == 'H' && params.find(';') != std::string::npos) {
                row = static_cast<size_t>(std::stoi(params) - 1);
                cursor = {static_cast<int>(row), std::stoi(params.substr(params.find(';') + 1)) - 1};
                pending.clear();
            } else if (op == 'K' && row < rows.size()) {
                rows[row] = pending;
                ++writes;
            } else if (op == 'J') {
                for (auto& r : rows) r.clear();
                ++clears;
            }
            i = end + 1;
        }
    }
    std::string text() const {
        std::string s;
        for (auto& r : rows) s += r + "\n";
        return s;
    }
};

// The front end on a pipe, as a script drives it: what a command answers,
// its echo left out.
struct Pipe {
    std::ostringstream out;
    FrontEnd front;
    explicit Pipe(FrontEnd::World world = {}) : front(std::move(world), out, false) {}
    std::string answer(const std::string& line) {
        out.str("");
        front.execute(line, {});
        const std::string a = out.str();
        return a.substr(a.find('\n') + 1);
    }
};

// The columns a terminal gives a text: the C library's own widths (the
// terminal's), in a UTF-8 locale; -1 when there is no such locale.
int terminalColumns(const std::string& text) {
    const char* was = std::setlocale(LC_CTYPE, nullptr);
    const std::string before = was ? was : "C";
    if (!std::setlocale(LC_CTYPE, "C.UTF-8")) return -1;
    std::mbstate_t state{};
    const char* from = text.c_str();
    std::wstring wide(text.size() + 1, L'\0');
    const size_t n = std::mbsrtowcs(wide.data(), &from, wide.size(), &state);
    const int columns = n == static_cast<size_t>(-1) ? -1 : wcswidth(wide.c_str(), n);
    std::setlocale(LC_CTYPE, before.c_str());
    return columns;
}

}  // namespace

class FrontEndTest : public UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        screen = showScreen();
        title = std::make_shared<Label>(Rect{0, 20, 320, 30}, "连接");
        title->setTextAlignment(TextAlignment::Center);
        screen->addSubview(title);
        front = std::make_unique<FrontEnd>(FrontEnd::World{}, out, true);
        front->setTerminalSize([this] { return size; });
    }
    // Draws, and feeds what was written since the last time to the terminal.
    int drawn() {
        front->draw();
        std::string s = out.str();
        out.str("");
        int before = term.writes;
        term.feed(s);
        return term.writes - before;
    }
    void run(const std::string& line) { front->execute(line, [this] { front->draw(); }); }
    // Runs the line on a terminal of that size and returns every page of
    // what it shows, Enter turning them.
    std::string pagesOf(const std::string& line, FrontEnd::Size s) {
        // A terminal of another size is drawn anew, whole.
        if (s != size) {
            size = s;
            term = Terminal(s.second);
        }
        run(line);
        std::string pages;
        for (int page = 0; page < 10; ++page) {
            drawn();
            pages += term.text();
            if (term.text().find("Enter") == std::string::npos) break;
            front->typed("\r");
        }
        return pages;
    }
    // A panel over the whole screen with a title and 取消, as the share
    // sheet is.
    ViewPtr sharePanel(const std::string& title) {
        auto p = std::make_shared<View>(Rect{0, 0, 320, 568});
        p->addSubview(std::make_shared<Label>(Rect{0, 200, 320, 30}, title));
        auto cancel = std::make_shared<Button>(Rect{0, 400, 160, 44});
        cancel->setTitle("取消");
        p->addSubview(cancel);
        window->addSubview(p);
        return p;
    }
    // The connection tab as the tab bar shows it: the scan button on its
    // bar, "上线" at that height; the Mine tab beside it.
    std::pair<std::shared_ptr<ViewController>, std::shared_ptr<TabBarController>> connectionTab(double onlineY) {
        auto first = std::make_shared<ViewController>();
        first->navigationItem().leftBarButtonItem = BarButtonItem::withTitle("扫码", [] {});
        auto online = std::make_shared<Button>(Rect{110, onlineY, 100, 40});
        online->setTitle("上线");
        first->view()->addSubview(online);
        auto tabs = std::make_shared<TabBarController>();
        tabs->setViewControllers({std::make_shared<NavigationController>(first), std::make_shared<ViewController>()});
        window->setRootViewController(tabs);
        return {first, tabs};
    }

    ViewPtr screen;
    std::shared_ptr<Label> title;
    std::ostringstream out;
    FrontEnd::Size size{100, 60};
    Terminal term{60};
    std::unique_ptr<FrontEnd> front;
};

TEST_F(FrontEndTest, DrawsInPlaceOnlyWhatChanged) {
    EXPECT_EQ(drawn(), 60);  // the first drawing writes every row once
    EXPECT_EQ(term.clears, 1);
    EXPECT_EQ(term.rows[0].find(" Wi-Fi:"), 0u);
    EXPECT_EQ(term.rows[1], "+" + std::string(40, '-') + "+");
    EXPECT_NE(term.rows[4].find("连接"), std::string::npos);
    EXPECT_EQ(drawn(), 0);  // unchanged: nothing is written at all
    EXPECT_EQ(out.str(), "");
    title->setText("12:01");
    EXPECT_EQ(drawn(), 1);  // one line changed, one line written
    EXPECT_NE(term.rows[4].find("12:01"), std::string::npos);
    EXPECT_EQ(term.clears, 1);
}

TEST_F(FrontEndTest, ADrawingThatKeepsItsLayoutShowsWhatAFreshOneWould) {
    // The rows of the lines that changed are made again and the rest kept:
    // the terminal must end up as a front end drawing afresh shows it, in
    // each arrangement (under the frame, beside it, a short terminal that
    // drops blank lines) and when a line turns blank or comes back.
    auto fresh = [&](FrontEnd::Size s) {
        std::ostringstream other;
        FrontEnd again(FrontEnd::World{}, other, true);
        again.setTerminalSize([s] { return s; });
        again.draw();
        Terminal t(s.second);
        t.feed(other.str());
        return t.rows;
    };
    for (FrontEnd::Size s : {FrontEnd::Size{100, 60}, FrontEnd::Size{80, 24}, FrontEnd::Size{50, 20}}) {
        size = s;
        Terminal t(s.second);
        for (const char* text : {"12:01", "12:02", "已连接到 CMCC", "", "连接"}) {
            title->setText(text);
            front->draw();
            t.feed(out.str());
            out.str("");
            EXPECT_EQ(t.rows, fresh(s)) << s.first << "x" << s.second << " \"" << text << "\"\n" << t.text();
        }
    }
}

TEST_F(FrontEndTest, AnswersStayUnderTheFrameUntilTheNextCommand) {
    front->print("Type help for the commands.\n");
    drawn();
    EXPECT_NE(term.rows[39].find("Type help"), std::string::npos) << term.text();
    run("help");
    drawn();
    EXPECT_EQ(term.rows[39], "> help");
    EXPECT_EQ(term.rows[40].find("Touches:"), 0u) << term.text();
    title->setText("12:02");
    for (int i = 0; i < 3; ++i) drawn();
    EXPECT_EQ(term.rows[40].find("Touches:"), 0u);
    run("tap 没有的按钮");
    drawn();
    EXPECT_EQ(term.rows[39], "> tap 没有的按钮");
    EXPECT_EQ(term.rows[40], "! nothing shows \"没有的按钮\"");
    EXPECT_EQ(term.text().find("Touches:"), std::string::npos);
}

TEST_F(FrontEndTest, ThePromptEditsTheLineAndEnterRunsIt) {
    drawn();
    front->typed("tap 连接x");
    drawn();
    EXPECT_EQ(term.rows[59], "> tap 连接x");
    // Backspace takes whole characters; the arrows' sequences are dropped.
    front->typed("\x7f\x7f\x1b[A\x7f\x1b[1;5C");
    drawn();
    EXPECT_EQ(term.rows[59], "> tap");  // the cursor stands after the blank
    front->typed("help\r");
    drawn();
    EXPECT_EQ(term.rows[59], ">");
    EXPECT_EQ(term.rows[39], "> tap help");
    bool quit = false;
    front->setQuit([&] { quit = true; });
    // The cursor stands where the editing left it, a key may come in
    // parts, Up brings back the line before and Ctrl-C drops a line with
    // text; Ctrl-Z asks to suspend.
    int suspended = 0;
    front->setSuspend([&] { ++suspended; });
    front->typed("ab连\x1b[D\x1b");
    front->typed("[Dx");
    out.str("");
    front->draw(true);
    EXPECT_NE(out.str().find("\x1b[60;5H"), std::string::npos) << out.str();  // after "> ax"
    drawn();
    EXPECT_EQ(term.rows[59], "> axb连");
    front->typed("\x03");
    drawn();
    EXPECT_EQ(term.rows[59], ">");
    EXPECT_FALSE(quit);
    front->typed("\x1b[A");
    drawn();
    EXPECT_EQ(term.rows[59], "> tap help");
    front->typed("\x1a");
    EXPECT_EQ(suspended, 1);
    // A control character quoted in shows as a shell shows it.
    front->typed("\x15\x16\x01");
    drawn();
    EXPECT_EQ(term.rows[59], "> ^A");
    // So does one of U+0080 to U+009F, as cat -v shows it; and both in the
    // echo of the line and in its answer, which would otherwise write them.
    front->typed("\xc2\x85");
    drawn();
    EXPECT_EQ(term.rows[59], "> ^AM-^E");
    front->typed("\r");
    drawn();
    EXPECT_EQ(term.rows[39], "> ^AM-^E");
    EXPECT_EQ(term.rows[40], "! unknown command \"^AM-^E\" (try help)");
    front->typed("\x15quit\r");
    EXPECT_TRUE(quit);
}

TEST_F(FrontEndTest, AShortTerminalStillShowsTheTopOfTheScreen) {
    struct Case {
        FrontEnd::Size size;
        int answerColumn;  // where the answers start: beside or under the frame
    };
    for (const Case& c : {Case{{80, 24}, 43}, Case{{50, 20}, 0}}) {
        std::vector<std::string> screenLines(36);
        screenLines[1] = "  12:00      连接";
        screenLines[35] = "  [连接]  [我的]";
        FrontEnd::Size cursor;
        auto rows = FrontEnd::layout(screenLines, " Wi-Fi: CMCC", {"> help", "Touches: tap"}, "> ta", c.size, &cursor);
        ASSERT_EQ(rows.size(), static_cast<size_t>(c.size.second));
        EXPECT_EQ(rows[0].find(" Wi-Fi: CMCC"), 0u);
        EXPECT_EQ(rows[1].find("+---"), 0u);
        EXPECT_NE(rows[3].find("12:00"), std::string::npos);
        for (auto& r : rows) EXPECT_LT(displayWidth(r), c.size.first) << r;
        std::string all;
        for (auto& r : rows) all += r + "\n";
        size_t answer = all.find("> help");
        ASSERT_NE(answer, std::string::npos) << all;
        EXPECT_EQ(answer - all.rfind('\n', answer) - 1, static_cast<size_t>(c.answerColumn)) << all;
        EXPECT_EQ(rows.back().substr(static_cast<size_t>(c.answerColumn)), "> ta");
        EXPECT_EQ(cursor, (FrontEnd::Size{c.answerColumn + 4, c.size.second - 1}));
    }
}

TEST_F(FrontEndTest, AnswersWrapAtTheirEdge) {
    std::vector<std::string> screenLines(36);
    std::string longAnswer = "! " + std::string(30, 'x') + "中文中文";
    auto rows = FrontEnd::layout(screenLines, "", {longAnswer}, ">", {76, 24}, nullptr);
    // 75 usable columns, 42 for the frame and one between: 32 for answers,
    // from under the status line on.
    EXPECT_EQ(rows[1].substr(43), "! " + std::string(30, 'x'));
    EXPECT_EQ(rows[2].substr(43), "中文中文");
}

TEST_F(FrontEndTest, ATapInARowAndAnOpenedAddressAreAnswered) {
    struct Source : TableViewDataSource {
        std::vector<int> pressed;
        int numberOfRows(TableView&, int) override { return 3; }
        std::shared_ptr<TableViewCell> cellForRow(TableView& t, IndexPath ip) override {
            auto c = t.dequeueReusableCell("c");
            if (!c) c = std::make_shared<TableViewCell>(CellStyle::Default, "c");
            for (auto& v : std::vector<ViewPtr>(c->contentView()->subviews())) v->removeFromSuperview();
            auto b = std::make_shared<Button>(Rect{240, 4, 60, 36});
            b->setTitle("兑换");
            b->setTestId("exchangeButton");
            b->addAction(ControlEvent::TouchUpInside, [this, row = ip.row] {
                pressed.push_back(row);
                if (row == 2) Application::shared().openURL("https://apps.example/rate");
            });
            c->contentView()->addSubview(b);
            return c;
        }
    };
    auto source = std::make_shared<Source>();
    auto table = std::make_shared<TableView>(Rect{0, 64, 320, 300});
    table->setDataSource(source);
    screen->addSubview(table);

    run("tap exchangeButton 0");
    run("tap 兑换 1");
    EXPECT_EQ(source->pressed, (std::vector<int>{0, 1}));
    run("tap exchangeButton 2");
    drawn();
    EXPECT_EQ(term.rows[40], "  opened https://apps.example/rate") << term.text();
}

TEST_F(FrontEndTest, SettleWaitsUntilTheWorkStartedIsDone) {
    // Background work that ends when the test says so.
    std::mutex mu;
    std::condition_variable cv;
    bool release = false;
    auto work = [&] {
        std::unique_lock<std::mutex> lock(mu);
        cv.wait(lock, [&] { return release; });
    };
    auto finish = [&] {
        {
            std::lock_guard<std::mutex> lock(mu);
            release = true;
        }
        cv.notify_all();
        for (int i = 0; i < 500 && platform::ThreadPool::shared().pendingTasks() > 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    };
    struct Case {
        const char* what;
        std::string line;
        bool busy;       // background work runs (until the test ends it)
        bool overlay;    // the busy overlay shows
        double doneAt;   // seconds after which settle is done
        bool stillBusy;  // and says that it gave up
    };
    for (const Case& c : {Case{"nothing to wait for", "settle", false, false, 1.5, false},
                          Case{"work ends after 3 s", "settle", true, false, 4.5, false},
                          Case{"the overlay goes after 3 s", "settle", false, true, 4.5, false},
                          Case{"work outlasts the limit", "settle 2", true, false, 2, true}}) {
        release = false;
        if (c.busy) platform::ThreadPool::shared().submit(work);
        if (c.overlay) Hud::show();
        bool done = false;
        front->execute(c.line, [&] { done = true; });
        double waited = 0;
        while (!done && waited < 10) {
            loop->advance(0.1);
            waited += 0.1;
            if (waited > 2.95 && waited < 3.05) {
                if (c.busy && !c.stillBusy) finish();
                if (c.overlay) Hud::dismiss();
            }
        }
        EXPECT_TRUE(done) << c.what;
        EXPECT_NEAR(waited, c.doneAt, 0.25) << c.what;
        front->draw();
        EXPECT_EQ(out.str().find("still busy") != std::string::npos, c.stillBusy) << c.what;
        out.str("");
        finish();
        Hud::dismiss();
    }
    run("settle x");
    drawn();
    EXPECT_NE(term.text().find("! settle: a number of seconds"), std::string::npos) << term.text();
}

TEST_F(FrontEndTest, AnEightyByTwentyFourTerminalLosesNothing) {
    // The status names the screen and the overlay, and help shows whole
    // beside the screen, down to its last line.
    size = {80, 24};
    term = Terminal(24);
    window->rootViewController()->setTitle("连接");
    Hud::show();
    run("help");
    drawn();
    EXPECT_NE(term.rows[0].find("screen: 连接"), std::string::npos) << term.text();
    EXPECT_NE(term.rows[0].find("[busy]"), std::string::npos) << term.text();
    std::string shown = term.text();
    EXPECT_EQ(shown.find("more lines"), std::string::npos) << shown;
    std::istringstream help(FrontEnd::help());
    for (std::string line; std::getline(help, line);) {
        const size_t from = line.find_first_not_of(' ');
        EXPECT_NE(shown.find(line.substr(from)), std::string::npos) << line << "\n" << shown;
    }
    Hud::dismiss();
}

TEST_F(FrontEndTest, BackTakesTheScreensOwnBackButtonWithoutABar) {
    images["activity_back_btn"] = {30, 30};
    bool backed = false;
    auto own = std::make_shared<Button>(Rect{10, 30, 30, 30});
    own->setImage(Image::named("activity_back_btn"));
    own->addAction(ControlEvent::TouchUpInside, [&] { backed = true; });
    screen->addSubview(own);
    run("back");
    EXPECT_TRUE(backed);
    drawn();
    EXPECT_EQ(term.text().find("no navigation bar"), std::string::npos) << term.text();
}

TEST(FrontEndSplitTest, ANoteRunsFromAHashThatStartsAWordOutsideQuotes) {
    struct Case {
        const char* line;
        std::vector<std::string> words;
    };
    for (const Case& c : {Case{"settle                  # the start-up has ended", {"settle"}},
                          Case{"join HomeWiFi           # somewhere with internet", {"join", "HomeWiFi"}},
                          Case{"tap \"WiFi 连接\"  # the bar's title", {"tap", "WiFi 连接"}},
                          Case{"tap \"# 1\"", {"tap", "# 1"}},
                          Case{"link http://site.example/#top", {"link", "http://site.example/#top"}},
                          Case{"type field a#b #note", {"type", "field", "a#b"}},
                          Case{"# a line of its own", {}},
                          Case{"row 0#", {"row", "0#"}}}) {
        EXPECT_EQ(FrontEnd::split(c.line), c.words) << c.line;
    }
}

TEST_F(FrontEndTest, ALineWithItsNoteRunsAsItStands) {
    run("tap 连接   # the title");
    drawn();
    EXPECT_EQ(term.text().find("! "), std::string::npos) << term.text();
    run("tap 没有  # a note");
    drawn();
    EXPECT_NE(term.text().find("! nothing shows \"没有\""), std::string::npos) << term.text();
}

TEST_F(FrontEndTest, SmsWaitsForTheCodeOnItsWay) {
    // The code is texted once background work (the server's answer to the
    // tap that asked for it) has ended.
    std::mutex mu;
    std::condition_variable cv;
    bool release = false;
    std::optional<std::string> texted;
    platform::ThreadPool::shared().submit([&] {
        std::unique_lock<std::mutex> lock(mu);
        cv.wait(lock, [&] { return release; });
        texted = "246810";
    });
    FrontEnd::World world;
    world.textedCode = [&](const std::string&, FrontEnd::World::Then then) {
        FrontEnd::World::Answer a;
        std::lock_guard<std::mutex> lock(mu);
        if (texted) a.lines.push_back(*texted);
        then(a);
    };
    front = std::make_unique<FrontEnd>(world, out, true);
    front->setTerminalSize([this] { return size; });
    bool done = false;
    front->execute("sms 13912345678", [&] { done = true; });
    for (int i = 0; i < 30; ++i) loop->advance(0.1);
    EXPECT_FALSE(done);
    {
        std::lock_guard<std::mutex> lock(mu);
        release = true;
    }
    cv.notify_all();
    for (int i = 0; i < 500 && platform::ThreadPool::shared().pendingTasks() > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    for (int i = 0; i < 30 && !done; ++i) loop->advance(0.1);
    ASSERT_TRUE(done);
    drawn();
    EXPECT_NE(term.text().find("13912345678: 验证码 246810"), std::string::npos) << term.text();
}

TEST_F(FrontEndTest, BackAndLinkWaitForThePageOnItsWay) {
    // Pages come when the test says.
    std::vector<std::pair<std::string, std::function<void(const WebView::Response&)>>> asked;
    WebView::setFetcher([&](const UrlRequest& r, std::function<void(const WebView::Response&)> done) {
        asked.emplace_back(r.url, std::move(done));
        return std::function<void()>([] {});
    });
    auto answer = [&](const std::string& html) {
        ASSERT_FALSE(asked.empty());
        auto [url, done] = asked.back();
        asked.clear();
        WebView::Response r;
        r.status = 200;
        r.url = url;
        r.text = html;
        done(r);
        loop->runUntilIdle();
    };
    auto web = std::make_shared<WebView>(Rect{0, 64, 320, 400});
    screen->addSubview(web);
    int backs = 0;
    auto own = std::make_shared<Button>(Rect{10, 30, 60, 30});
    own->setTitle("返回");
    own->addAction(ControlEvent::TouchUpInside, [&] { ++backs; });
    screen->addSubview(own);

    web->loadRequest(UrlRequest::get("http://site.example/"));
    loop->runUntilIdle();
    bool done = false;
    front->execute("back", [&] { done = true; });
    for (int i = 0; i < 20; ++i) loop->advance(0.1);
    EXPECT_FALSE(done);
    EXPECT_EQ(backs, 0);  // not while the page is on its way
    answer("<a href=\"/about.html\">关于我们</a>");
    for (int i = 0; i < 5 && !done; ++i) loop->advance(0.1);
    EXPECT_TRUE(done);
    EXPECT_EQ(backs, 1);

    done = false;
    front->execute("link 关于我们", [&] { done = true; });
    loop->runUntilIdle();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].first, "http://site.example/about.html");
    for (int i = 0; i < 20; ++i) loop->advance(0.1);
    EXPECT_FALSE(done);  // the page it leads to is looked at first
    answer("about");
    for (int i = 0; i < 5 && !done; ++i) loop->advance(0.1);
    EXPECT_TRUE(done);
    EXPECT_EQ(web->pageText(), "about");
}

namespace {

// The rows joined, each with its blanks at both ends taken off: a text the
// terminal wrapped reads as one.
std::string joined(const std::vector<std::string>& rows) {
    std::string all;
    for (auto r : rows) {
        const size_t from = r.find_first_not_of(' ');
        all += (from == std::string::npos ? std::string() : r.substr(from)) + " ";
    }
    return all;
}

}  // namespace

TEST_F(FrontEndTest, TheSizeNoticeFitsTheTerminalAndGoesWhenItIsWideEnough) {
    // Resized while it runs: wide, narrowed below the frame, widened again.
    term = Terminal(40);
    const std::string told = "! the screen needs " + std::to_string(FrontEnd::minimumColumns()) + " columns; this terminal has ";
    EXPECT_EQ(FrontEnd::minimumColumns(), 43);
    struct Case {
        FrontEnd::Size size;
        bool narrow;
    };
    for (const Case& c : {Case{{120, 40}, false}, Case{{40, 40}, true}, Case{{42, 40}, true}, Case{{100, 40}, false}}) {
        size = c.size;
        drawn();
        run("tap 连接");  // a command between: the notice is no answer that a command clears
        drawn();
        const std::string shown = joined(term.rows);
        EXPECT_EQ(shown.find(told + std::to_string(c.size.first)) != std::string::npos, c.narrow) << c.size.first << "\n" << term.text();
        EXPECT_EQ(shown.find("columns"), c.narrow ? shown.find(told) + told.find("columns") : std::string::npos) << term.text();
        for (auto& r : term.rows) EXPECT_LT(displayWidth(r), c.size.first) << c.size.first << ": " << r;
    }
}

TEST_F(FrontEndTest, ASixtyByTwentyTerminalKeepsWhatMattersAndPagesTheAnswers) {
    // The connection tab's first screen: the bar, the cards, the tab bar,
    // and the day's notice over them.
    title->setText("WiFi 连接");
    const char* cards[] = {"中国移动WLAN", "CMCC/CMCC-WEB", "中国电信WLAN", "ChinaNet"};
    for (int i = 0; i < 4; ++i) screen->addSubview(std::make_shared<Label>(Rect{70, 80.0 + 40 * i, 240, 20}, cards[i]));
    for (int i = 0; i < 2; ++i) {
        auto tab = std::make_shared<Button>(Rect{160.0 * i, 519, 160, 49});
        tab->setTitle(i == 0 ? "连接" : "我的");
        screen->addSubview(tab);
    }
    AlertView::create("提示", "每天可免费体验30分钟，登录后即可使用", {}, "确定")->show();
    size = {60, 20};
    term = Terminal(20);
    drawn();
    std::string shown = term.text();
    for (const char* whole : {"WiFi 连接", "提示", "[确定]", "[连接]", "[我的]", "  ..."})
        EXPECT_NE(shown.find(whole), std::string::npos) << whole << "\n" << shown;
    const size_t said = shown.find(" rows show all");
    ASSERT_NE(said, std::string::npos) << shown;
    // The terminal it names shows every line.
    const int rows = std::stoi(shown.substr(shown.rfind(' ', said - 1) + 1));
    size = {60, rows};
    term = Terminal(rows);
    drawn();
    shown = term.text();
    EXPECT_EQ(shown.find("hidden"), std::string::npos) << shown;
    for (const char* card : cards) EXPECT_NE(shown.find(card), std::string::npos) << card << "\n" << shown;

    // help, a page at a time: Enter on an empty line turns them, and each
    // of its lines shows whole on one of them.
    size = {60, 20};
    term = Terminal(20);
    run("help");
    std::string pages;
    for (int page = 0; page < 30; ++page) {
        drawn();
        for (auto& r : term.rows) EXPECT_LT(displayWidth(r), 60) << r;
        pages += term.text();
        if (term.text().find("Enter shows them") == std::string::npos) break;
        front->typed("\r");
    }
    std::istringstream help(FrontEnd::help());
    for (std::string line; std::getline(help, line);) EXPECT_NE(pages.find("\n" + line + "\n"), std::string::npos) << line << "\n" << pages;
    EXPECT_NE(term.text().find("[确定]"), std::string::npos) << term.text();
}

TEST_F(FrontEndTest, ACommandUnderAnOverlaySaysWhichAndHowItGoes) {
    // Plain names: the lambdas below take them, which clang does not allow
    // of a structured binding.
    const auto shown = connectionTab(250);
    const auto& first = shown.first;
    const auto& tabs = shown.second;
    // A panel over the whole screen with a title and a button that closes
    // it, as the share sheet is; with a picker in it, as the pickers are.
    auto panel = [&](bool picker, View& on) {
        auto p = std::make_shared<View>(Rect{0, 0, 320, 568});
        if (!picker) p->addSubview(std::make_shared<Label>(Rect{0, 200, 320, 30}, "分享QuorelWiFi"));
        else p->addSubview(std::make_shared<PickerView>(Rect{0, 200, 320, 200}));
        for (const char* t : {"取消", "完成"}) {
            if (!picker && std::string(t) == "完成") continue;
            auto b = std::make_shared<Button>(Rect{std::string(t) == "取消" ? 0.0 : 160.0, 400, 160, 44});
            b->setTitle(t);
            b->addAction(ControlEvent::TouchUpInside, [weak = std::weak_ptr<View>(p)] {
                if (auto v = weak.lock()) v->removeFromSuperview();
            });
            p->addSubview(b);
        }
        on.addSubview(p);
    };
    std::ostringstream answers;
    FrontEnd pipe(FrontEnd::World{}, answers, false);
    auto answer = [&](const std::string& line) {
        answers.str("");
        pipe.execute(line, {});
        loop->advance(1);  // a closing sheet's animation
        std::string a = answers.str();
        return a.substr(a.find('\n') + 1);
    };
    struct Case {
        const char* what;
        std::function<void()> open;
        std::vector<std::string> blocked;  // commands it blocks
        std::string says;
        std::string wayOut;  // the command it names
    };
    const std::string sheet = "the sheet \"分享QuorelWiFi\" is open: tap 取消 to close it";
    for (const Case& c : {Case{"share sheet", [&] { panel(false, *window); }, {"back", "tab 1", "tap 扫码", "sheet 0"}, sheet, "tap 取消"},
                          Case{"action sheet", [] { ActionSheet::create("分享到", {}, "取消", std::nullopt, {"微博"})->show(); },
                               {"tab 1", "back", "tap 扫码", "alert 0"},
                               "the sheet \"分享到\" is up: choose with sheet 微博 or sheet 取消 (or sheet 0 or 1); sheet 取消 closes it",
                               "sheet 取消"},
                          Case{"picker", [&] { panel(true, *first->view()); }, {"tap 上线"},
                               "a picker is open: pick <row>, then tap 完成 (取消 closes it)", "tap 完成"},
                          Case{"progress overlay", [] { Hud::show("正在登录...", HudMask::Black); }, {"tab 1", "back", "tap 上线"},
                               "the progress overlay \"正在登录...\" is up: wait until it goes (settle)", ""},
                          Case{"alert", [] { AlertView::create("提示", "每天可免费体验30分钟", {}, "确定")->show(); },
                               {"tab 1", "back", "tap 上线", "sheet 0"}, "the alert \"提示\" is up: alert 确定 (or alert 0) closes it",
                               "alert 0"},
                          // Untitled, its message's first line names it, on one line.
                          Case{"alert of three lines", [] { AlertView::create("", "已连接到 CMCC\n账号 1\n请稍候", {}, "取消", {"查看"})->show(); },
                               {"tab 1"},
                               "the alert \"已连接到 CMCC…\" is up: alert 取消 or alert 查看 (or alert 0 or 1) answers it", "alert 取消"}}) {
        tabs->setSelectedIndex(0);
        c.open();
        for (auto& line : c.blocked) {
            // A refusal of a command that looks for no such thing says
            // that first.
            const std::string none = line == "alert 0" ? "no alert is up; " : line == "sheet 0" && std::string(c.what) != "share sheet" ? "no sheet is up; " : "";
            EXPECT_EQ(answer(line), "! " + none + c.says + "\n") << c.what << ": " << line;
        }
        if (c.wayOut.empty()) Hud::dismiss();
        else EXPECT_EQ(answer(c.wayOut), "") << c.what;
        EXPECT_EQ(answer("tab 1"), "") << c.what;
        EXPECT_EQ(tabs->selectedIndex(), 1) << c.what;
    }
}

TEST_F(FrontEndTest, TheGuideIsNamedAsTheUserKnowsItWithTheWayOn) {
    // The guide's pages, presented over the tabs as the settings present
    // them: whatever is asked of what lies under it, the answer names the
    // guide, its page and how to go on.
    auto tabs = std::make_shared<TabBarController>();
    tabs->setViewControllers({std::make_shared<NavigationController>(std::make_shared<ViewController>()), std::make_shared<ViewController>()});
    window->setRootViewController(tabs);
    auto guide = std::make_shared<ViewController>();
    auto start = std::make_shared<Button>(Rect{100, 450, 120, 40});
    start->setTitle("立即体验");
    auto intro = std::make_shared<IntroView>(Rect{0, 0, 320, 568},
                                             std::vector<IntroPage>{{"QuorelWiFi", "免费WiFi连接工具", "", "", nullptr},
                                                                    {"Quorel豆", "有豆Quorel连", "", "", nullptr},
                                                                    {"上网流程", "轻松上网", "", "", start}});
    intro->setTestId("guide");
    start->addAction(ControlEvent::TouchUpInside, [&] { intro->finish(); });
    intro->showInView(guide->view(), 0);
    tabs->presentViewController(guide, false);
    Pipe pipe;
    auto answer = [&](const std::string& line) { return pipe.answer(line); };
    const std::string goOn = "the guide is open (page 1 of 3): swipe left guide to its last page, then tap 立即体验";
    for (auto [line, none] : {std::pair{"sheet 0", "no sheet is up; "}, std::pair{"alert 0", "no alert is up; "},
                              std::pair{"tab 1", "no tab bar is shown; "}, std::pair{"back", "no navigation bar is shown; "}})
        EXPECT_EQ(answer(line), std::string("! ") + none + goOn + "\n") << line;
    EXPECT_EQ(answer("swipe left guide"), "");
    EXPECT_EQ(answer("swipe left guide"), "");
    EXPECT_EQ(answer("sheet 0"), "! no sheet is up; the guide is open (page 3 of 3): tap 立即体验\n");

    // Another screen presented over the tabs: named by its first text, and
    // closed by its own button.
    tabs->dismissViewController(false);
    auto other = std::make_shared<ViewController>();
    other->view()->addSubview(std::make_shared<Label>(Rect{0, 100, 320, 30}, "本机没有相机"));
    auto close = std::make_shared<Button>(Rect{110, 480, 100, 40});
    close->setTitle("关闭");
    other->view()->addSubview(close);
    tabs->presentViewController(other, false);
    EXPECT_EQ(answer("tab 1"), "! no tab bar is shown; the screen \"本机没有相机\" is open: tap 关闭 closes it\n");
}

TEST_F(FrontEndTest, TheShareButtonsDotShowsBesideItsCaption) {
    images["Share_Icon"] = {24, 24};
    auto share = std::make_shared<Button>(Rect{288, 100, 24, 24});
    share->setImage(Image::named("Share_Icon"));
    int taps = 0;
    share->addAction(ControlEvent::TouchUpInside, [&] { ++taps; });
    screen->addSubview(share);
    drawn();
    EXPECT_NE(term.text().find("[分享]"), std::string::npos) << term.text();
    // The server offers a reward for sharing: a 6-point dot on the icon's edge.
    auto dot = std::make_shared<ImageView>(Rect{24, 0, 6, 6});
    dot->setImageNamed("red");
    share->addSubview(dot);
    drawn();
    EXPECT_NE(term.text().find("[分享•]"), std::string::npos) << term.text();
    EXPECT_EQ(term.text().find("(•)"), std::string::npos) << term.text();
    run("tap 分享");
    EXPECT_EQ(taps, 1);
}

TEST(PictureLabelsTest, NamesThePicturesAPersonNeedsAndNoOthers) {
    struct Case {
        const char* picture;
        const char* label;
    };
    for (const Case& c : {Case{"Scan_QR_Icon", "扫码"}, Case{"Scan_QR_Icon_pressed.png", "扫码"}, Case{"Share_Icon", "分享"},
                          Case{"Share_Icon_Time_U", "朋友圈"}, Case{"Share_Icon_Sina", "微博"},
                          Case{"activity_default_middle_img", "活动"}, Case{"login_bg", ""}, Case{"red", "•"},
                          Case{"http://pictures.example/activity1.png", ""}}) {
        EXPECT_EQ(pictureLabel(c.picture), c.label) << c.picture;
    }
}

namespace {

// Everything said, with the blanks taken out: a line the terminal wrapped
// reads as one.
std::string squeezed(const std::string& text) {
    std::string out;
    for (char c : text)
        if (c != ' ' && c != '\n') out += c;
    return out;
}

}  // namespace

TEST_F(FrontEndTest, NoAnswerIsLostOnAShortTerminal) {
    // The connection tab under the day's alert, or under the share sheet:
    // at each size the refusal shows whole, or a page at a time.
    auto first = std::make_shared<ViewController>();
    first->navigationItem().leftBarButtonItem = BarButtonItem::withTitle("扫码", [] {});
    for (int i = 0; i < 4; ++i) first->view()->addSubview(std::make_shared<Label>(Rect{70, 80.0 + 40 * i, 240, 20}, "卡片"));
    auto tabs = std::make_shared<TabBarController>();
    tabs->setViewControllers({std::make_shared<NavigationController>(first), std::make_shared<ViewController>()});
    window->setRootViewController(tabs);
    const std::string alertSays = "! the alert \"提示\" is up: alert 确定 (or alert 0) closes it";
    const std::string sheetSays = "! the sheet \"分享QuorelWiFi\" is open: tap 取消 to close it";
    struct Case {
        FrontEnd::Size size;
        bool alert;  // else the share sheet
    };
    std::vector<Case> cases;
    for (int rows = 12; rows <= 16; ++rows) cases.push_back({{60, rows}, true});
    for (int rows = 12; rows <= 17; ++rows) cases.push_back({{44, rows}, true});
    cases.push_back({{40, 12}, false});
    for (const Case& c : cases) {
        std::shared_ptr<AlertView> alert;
        ViewPtr panel;
        if (c.alert) {
            alert = AlertView::create("提示", "每天可免费体验30分钟，登录后即可使用", {}, "确定");
            alert->show();
        } else {
            panel = sharePanel("分享QuorelWiFi");
        }
        for (const char* line : {"tab 1", "back"}) {
            SCOPED_TRACE(std::to_string(c.size.first) + "x" + std::to_string(c.size.second) + " " + line);
            const std::string pages = pagesOf(line, c.size);
            EXPECT_NE(squeezed(pages).find(squeezed(c.alert ? alertSays : sheetSays)), std::string::npos) << pages;
        }
        if (alert) alert->dismissWithClickedButtonIndex(0, false);
        if (panel) panel->removeFromSuperview();
        loop->advance(1);
    }
}

TEST_F(FrontEndTest, AShortTerminalKeepsTheButtonsBeforeTheProse) {
    // Online on a 50 x 16 terminal: the bar, the clock, the two buttons and
    // the tab bar show; the sentence about them goes.
    title->setText("WiFi 连接");
    screen->addSubview(std::make_shared<Label>(Rect{0, 100, 320, 20}, "已连接到 CMCC"));
    screen->addSubview(std::make_shared<Label>(Rect{0, 130, 320, 20}, "00:00:13"));
    screen->addSubview(std::make_shared<Label>(Rect{0, 200, 320, 20}, "本次上网由 QuorelWiFi 提供"));
    screen->addSubview(std::make_shared<Label>(Rect{0, 250, 320, 20}, "每天可免费体验30分钟"));
    screen->addSubview(std::make_shared<Label>(Rect{0, 300, 320, 20}, "使用完毕，请主动点击下线"));
    const char* buttons[] = {"续时长", "下线", "连接"};
    for (int i = 0; i < 3; ++i) {
        auto b = std::make_shared<Button>(Rect{110, 340.0 + 50 * i, 100, 30});
        b->setTitle(buttons[i]);
        screen->addSubview(b);
    }
    size = {50, 16};
    term = Terminal(16);
    drawn();
    const std::string shown = term.text();
    for (const char* whole : {"WiFi 连接", "00:00:13", "[续时长]", "[下线]", "[连接]"})
        EXPECT_NE(shown.find(whole), std::string::npos) << whole << "\n" << shown;
    EXPECT_EQ(shown.find("使用完毕"), std::string::npos) << shown;
}

TEST_F(FrontEndTest, TheStatusNamesTheScreenByItsTitle) {
    auto shown = std::make_shared<ViewController>();
    shown->setTitle("找回密码");
    auto nav = std::make_shared<NavigationController>(shown);
    window->setRootViewController(nav);
    size = {50, 20};
    term = Terminal(20);
    drawn();
    EXPECT_NE(term.rows[0].find("screen: 找回密码"), std::string::npos) << term.text();
    EXPECT_EQ(term.rows[0].find("ViewController"), std::string::npos) << term.text();
    EXPECT_EQ(term.rows[1].find("+---"), 0u) << term.text();  // the status fits one row
    // A title view the bar shows names it instead.
    shown->navigationItem().titleView = std::make_shared<Label>(Rect{0, 0, 100, 30}, "我的");
    drawn();
    EXPECT_NE(term.rows[0].find("screen: 我的"), std::string::npos) << term.text();
}

TEST_F(FrontEndTest, EveryTouchGetsAnAnswer) {
    images["MyInfo_Me_Cell_Img"] = {40, 40};
    auto avatar = std::make_shared<ImageView>(Rect{10, 100, 40, 40});
    avatar->setImageNamed("MyInfo_Me_Cell_Img");
    avatar->setUserInteractionEnabled(true);
    int avatarTaps = 0;
    avatar->setTapHandler([&] { ++avatarTaps; });
    screen->addSubview(avatar);
    screen->addSubview(std::make_shared<Label>(Rect{60, 200, 100, 20}, "Quorel豆"));
    auto answer = [&](const std::string& line) {
        run(line);
        drawn();
        std::string said;
        for (auto& r : term.rows)
            if (r.starts_with("!") || r.starts_with("  ")) said += r + "\n";
        return said;
    };
    EXPECT_EQ(answer("tap \"\""), "! tap: a text or an id, please (\"\" names nothing)\n");
    EXPECT_EQ(answer("tap Quorel豆"), "  \"Quorel豆\": the screen has not changed\n");
    // As the screen draws it.
    EXPECT_NE(term.text().find("(头像)"), std::string::npos) << term.text();
    answer("tap (头像)");
    EXPECT_EQ(avatarTaps, 1);
    // The code reader shows nothing of what it read: the answer does.
    auto reader = std::make_shared<QrReaderController>();
    window->setRootViewController(reader);
    ASSERT_TRUE(qrtest::writeQrPng("code.png", "http://m.quorelwifi.example/"));
    EXPECT_EQ(answer("scan code.png"), "  the code reads \"http://m.quorelwifi.example/\"\n  the code: the screen has not changed\n");
    std::remove("code.png");
}

namespace {

// A list of rows titled as given; the first takes no touches when the list
// has a header (as the settings' header row), and a touch on another does
// nothing that shows.
struct Rows : TableViewDataSource {
    std::vector<std::string> titles;
    bool header = false;
    explicit Rows(std::vector<std::string> t, bool h = false) : titles(std::move(t)), header(h) {}
    int numberOfRows(TableView&, int) override { return static_cast<int>(titles.size()); }
    std::shared_ptr<TableViewCell> cellForRow(TableView& t, IndexPath ip) override {
        auto c = t.dequeueReusableCell("c");
        if (!c) c = std::make_shared<TableViewCell>(CellStyle::Default, "c");
        c->textLabel()->setText(titles[static_cast<size_t>(ip.row)]);
        c->setUserInteractionEnabled(!header || ip.row != 0);
        return c;
    }
};

}  // namespace

TEST_F(FrontEndTest, TheCodeReaderIsNamedAsTheCodeReaderWhateverItCovers) {
    // The connection tab with its button and its cards, under the code
    // reader as the scan button presents it: whatever is asked of what lies
    // under it, the answer names the reader and its way out, in a pipe and
    // on short terminals.
    auto [first, tabs] = connectionTab(400);
    auto cards = std::make_shared<Rows>(std::vector<std::string>{"中国移动WLAN", "中国电信WLAN"});
    auto table = std::make_shared<TableView>(Rect{0, 64, 320, 200});
    table->setDataSource(cards);
    first->view()->addSubview(table);
    tabs->presentViewController(std::make_shared<QrReaderController>(), false);
    Pipe pipe;
    const std::string says = "the code reader is open: scan <picture> hands it a code; tap 取消 closes it";
    struct Case {
        const char* line;
        const char* none;  // what the command looks for and does not find
    };
    for (const Case& c : {Case{"tap 上线", ""}, Case{"tap 中国移动WLAN", ""}, Case{"row 1", ""}, Case{"tab 1", "no tab bar is shown; "},
                          Case{"back", "no navigation bar is shown; "}, Case{"sheet 0", "no sheet is up; "},
                          Case{"alert 0", "no alert is up; "}}) {
        EXPECT_EQ(pipe.answer(c.line), std::string("! ") + c.none + says + "\n") << c.line;
        for (FrontEnd::Size s : {FrontEnd::Size{60, 14}, FrontEnd::Size{44, 12}}) {
            const std::string pages = pagesOf(c.line, s);
            EXPECT_NE(squeezed(pages).find(squeezed(says)), std::string::npos) << c.line << " " << s.first << "x" << s.second << "\n"
                                                                              << pages;
        }
    }
}

TEST_F(FrontEndTest, AQuotedTextIsWholeOrVisiblyShortened) {
    // Texts too long to quote in an answer end in "…" where they are cut:
    // a panel's title, a button's, a label of two lines.
    auto button = std::make_shared<Button>(Rect{10, 300, 300, 40});
    button->setTitle("这是一个很长很长很长很长的按钮标题");
    button->setEnabled(false);
    screen->addSubview(button);
    auto box = std::make_shared<View>(Rect{10, 360, 300, 40});
    box->setUserInteractionEnabled(false);
    auto twoLines = std::make_shared<Label>(Rect{0, 0, 300, 40}, "第一行\n第二行");
    twoLines->setNumberOfLines(0);
    box->addSubview(twoLines);
    screen->addSubview(box);
    Pipe pipe;
    EXPECT_EQ(pipe.answer("tap 这是一个很长很长很长很长的按钮标题"), "! \"这是一个很长很长很长很长的按钮…\" is disabled\n");
    EXPECT_EQ(pipe.answer("tap 第一行"), "! \"第一行…\" is inside a view that takes no touches\n");
    sharePanel("分享QuorelWiFi给你的朋友们一起免费上网吧");
    EXPECT_EQ(pipe.answer("tap 连接"), "! the sheet \"分享QuorelWiFi给你的朋友们一起…\" is open: tap 取消 to close it\n");
}

TEST_F(FrontEndTest, EveryCommandGetsAnAnswerOrAVisibleChange) {
    // The settings' list under its header row, which takes no touches, on
    // the first of two tabs; a world to join a network in and leave it.
    auto first = std::make_shared<ViewController>();
    auto rows = std::make_shared<Rows>(std::vector<std::string>{"QuorelID:1", "给我评分"}, true);
    auto table = std::make_shared<TableView>(Rect{0, 64, 320, 200});
    table->setDataSource(rows);
    first->view()->addSubview(table);
    auto second = std::make_shared<ViewController>();
    second->view()->addSubview(std::make_shared<Label>(Rect{0, 100, 320, 30}, "我的"));
    auto tabs = std::make_shared<TabBarController>();
    tabs->setViewControllers({first, second});
    window->setRootViewController(tabs);
    FrontEnd::World world;
    world.join = [](const std::string& ssid, FrontEnd::World::Then then) {
        platform::WifiState s;
        s.ssid = ssid;
        s.reachable = s.viaWifi = true;
        platform::NetworkEnvironment::shared().setState(s);
        then({});
    };
    world.leave = [](FrontEnd::World::Then then) {
        platform::NetworkEnvironment::shared().setState({});
        then({});
    };
    platform::NetworkEnvironment::shared().setState({});
    Pipe pipe(world);
    struct Case {
        const char* line;
        const char* answer;  // "" where the screen shows a change
        double after = 0;    // the seconds it takes
    };
    for (const Case& c : {Case{"row 0", "! row 0 takes no touches\n"}, Case{"row 1", "  row 1: the screen has not changed\n"},
                          Case{"tab 0", "  tab 0 is the tab shown already\n"}, Case{"tab 1", ""},
                          Case{"tab 1", "  tab 1 is the tab shown already\n"},
                          Case{"leave", "! no Wi-Fi network is joined: nothing to leave (join <ssid> joins one)\n"},
                          // What acts on the world or on time says what it did, in a line.
                          Case{"join HomeWiFi", "  joined HomeWiFi\n"},
                          Case{"join HomeWiFi", "  HomeWiFi is the network joined already: back from the settings\n"},
                          Case{"leave", "  left HomeWiFi\n"}, Case{"background", "  the application is in the background\n"},
                          Case{"background", "  the application is in the background already\n"},
                          Case{"foreground", "  the application is in the front\n"},
                          Case{"foreground", "  the application is in the front already\n"},
                          Case{"fetch", "  fetch: no new data\n"}, Case{"wait 0.5", "  waited 0.5 s\n", 0.5},
                          Case{"wait 0", "  waited 0 s\n"}, Case{"settle", "  settled: no work left\n", 2},
                          // Words past a command's are refused with its usage; too few too.
                          Case{"tab 1 xyz", "! tab: \"xyz\" is too many; usage: tab <n>\n"},
                          Case{"row 0 0 0", "! row: \"0\" is too many; usage: row [<section>] <row>\n"},
                          Case{"item 0 0 0", "! item: \"0\" is too many; usage: item <section> <item>\n"},
                          Case{"item 0", "! item: missing argument; usage: item <section> <item>\n"},
                          Case{"pick 0 0 0", "! pick: \"0\" is too many; usage: pick <row> [<component>]\n"},
                          Case{"back now", "! back: \"now\" is too many; usage: back\n"},
                          Case{"return now", "! return: \"now\" is too many; usage: return\n"},
                          Case{"pull now", "! pull: \"now\" is too many; usage: pull\n"},
                          Case{"links now", "! links: \"now\" is too many; usage: links\n"},
                          Case{"leave now", "! leave: \"now\" is too many; usage: leave\n"},
                          Case{"hotspots now", "! hotspots: \"now\" is too many; usage: hotspots\n"},
                          Case{"sms 139 138", "! sms: \"138\" is too many; usage: sms <mobile>\n"},
                          Case{"background now", "! background: \"now\" is too many; usage: background\n"},
                          Case{"foreground now", "! foreground: \"now\" is too many; usage: foreground\n"},
                          Case{"fetch now", "! fetch: \"now\" is too many; usage: fetch\n"},
                          Case{"wait 1 2", "! wait: \"2\" is too many; usage: wait <s>\n"},
                          Case{"settle 1 2", "! settle: \"2\" is too many; usage: settle [<at most s>]\n"},
                          Case{"show all", "! show: \"all\" is too many; usage: show\n"},
                          Case{"tree all", "! tree: \"all\" is too many; usage: tree\n"},
                          Case{"paste all", "! paste: \"all\" is too many; usage: paste\n"},
                          Case{"help tap", "! help: \"tap\" is too many; usage: help\n"},
                          Case{"quit now", "! quit: \"now\" is too many; usage: quit\n"},
                          Case{"type usernameField", "! type: missing argument; usage: type <id|text> <text>\n"}}) {
        pipe.out.str("");
        pipe.front.execute(c.line, {});
        if (c.after > 0) loop->advance(c.after);
        const std::string said = pipe.out.str();
        EXPECT_EQ(said.substr(said.find('\n') + 1), c.answer) << c.line;
    }
    EXPECT_EQ(platform::NetworkEnvironment::shared().state().ssid, "");
    EXPECT_EQ(Application::shared().state(), ApplicationState::Active);
}

TEST_F(FrontEndTest, TextsInABoxKeepABlankColumnFromItsBorder) {
    // As the terminal shows them: the overlay's notices after a scanned
    // coupon and on a lost network, the code button of a form's field.
    struct Case {
        const char* what;
        std::function<void()> show;
        std::vector<std::string> rows;  // as they stand in the frame
    };
    const Case cases[] = {
        {"the coupon's notice", [] { Hud::showSuccess("新增了1张Quorel豆券！"); }, {"| 新增了1张Quorel豆券！ |"}},
        {"the lost network's toast", [] { Hud::showError("网络已断开，请检查网络设置"); },
         {"| 网络已断开，请检查网  |", "|        络设置         |"}},
        {"the code button", [this] { addCodeButton(*screen); }, {"| 发送验证码 |"}},
    };
    for (const Case& c : cases) {
        c.show();
        drawn();
        for (const std::string& row : c.rows) EXPECT_NE(term.text().find(row), std::string::npos) << c.what << ": " << row << "\n" << term.text();
        Hud::dismiss();
    }
}

TEST_F(FrontEndTest, EveryScriptKeepsTheFramesBorderAndThePromptsCursorInTheirColumns) {
    // Typed into a field on the screen and at the prompt: the frame's right
    // border stays in its column on every row, and the cursor stands after
    // what was typed, and before the last character after a Left, as the
    // terminal counts the columns. A mark shows on its character ("e" and
    // U+0301 as "é", in one cell).
    if (terminalColumns("中") != 2) GTEST_SKIP() << "no UTF-8 locale to count a terminal's columns";
    struct Case {
        const char* text;
        const char* beforeLast;  // the text less its last character with its marks
    };
    const Case cases[] = {
        {"สวัสดี", "สวัส"},                       // Thai: vowels above their consonants
        {"नमस्ते", "नमस्"},                      // Devanagari: a virama, a vowel sign
        {"שָׁלוֹם", "שָׁלוֹ"},                   // Hebrew with points
        {"مَرْحَبًا", "مَرْحَبً"},               // Arabic with vowels
        {"🤔🚀🥰✅⭐", "🤔🚀🥰✅"},               // emoji outside U+1F300-U+1F64F
        {"a\u200Bb", "a\u200B"},                // a zero-width space
        {"e\u0301", ""},                         // a combining accent
        {"中文한글", "中文한"},  {"Ελληνικά", "Ελληνικ"}, {"café😀", "café"},
    };
    auto field = std::make_shared<TextField>(Rect{8, 200, 304, 30});
    screen->addSubview(field);
    size = {80, 60};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        field->setText(c.text);
        front->typed(std::string("\x15") + c.text);
        drawn();
        int frameRows = 0;
        bool shown = false;
        for (const std::string& row : term.rows) {
            if (row.empty() || (row[0] != '|' && row[0] != '+')) continue;
            ++frameRows;
            EXPECT_EQ(terminalColumns(row), 42) << row;
            EXPECT_TRUE(row.back() == '|' || row.back() == '+') << row;
            shown = shown || row.find(c.text) != std::string::npos;
        }
        EXPECT_EQ(frameRows, 38);
        EXPECT_TRUE(shown) << term.text();
        EXPECT_EQ(term.rows[59], std::string("> ") + c.text);
        EXPECT_EQ(term.cursor, (std::pair<int, int>{59, terminalColumns(std::string("> ") + c.text)}));
        front->typed("\x1b[D");
        drawn();
        EXPECT_EQ(term.cursor, (std::pair<int, int>{59, terminalColumns(std::string("> ") + c.beforeLast)}));
    }
}

TEST_F(FrontEndTest, PipedCommandsShowControlCharactersAsCatVDoes) {
    // The echo of the line and the answer that quotes it: no control
    // character reaches the pipe as it came.
    struct Case {
        const char* line;
        const char* shown;  // the line as the echo and the answer show it
    };
    for (const Case& c : {Case{"foo\x1b[31mred", "foo^[[31mred"}, Case{"a\x01" "b\x7f", "a^Ab^?"},
                          Case{"x\xc2\x85y", "xM-^Ey"}, Case{"x\xc2\x9fy", "xM-^_y"}, Case{"x\xc2\x80\x07", "xM-^@^G"},
                          Case{"中\x1b文", "中^[文"}}) {
        Pipe pipe;
        pipe.front.execute(c.line, {});
        EXPECT_EQ(pipe.out.str(), std::string("> ") + c.shown + "\n! unknown command \"" + c.shown + "\" (try help)\n") << c.shown;
    }
}

TEST_F(FrontEndTest, KeysThatActDoWhatTheReadmeSaysAndOthersLeaveNothing) {
    struct Case {
        const char* keys;
        const char* line;  // the prompt after them
    };
    for (const Case& c : {// The Linux console's F1 to F5 do nothing and leave no letter.
                          Case{"ab\x1b[[Acd\x1b[[B\x1b[[C\x1b[[D\x1b[[E", "> abcd"},
                          // Ctrl-V puts Escape in as it is; the key after it stays.
                          Case{"a\x16\x1b b", "> a^[ b"}, Case{"a\x16\x1b", "> a^["},
                          // Ctrl-D with text deletes under the cursor, as Delete does.
                          Case{"abc\x01\x04", "> bc"}, Case{"abc\x01\x1b[3~", "> bc"},
                          // Alt with an editing key acts as the key; Alt with a letter does nothing.
                          Case{"abc\x1b\x7f", "> ab"}, Case{"abc\x1b\x02x", "> abxc"}, Case{"abc\x1b\x1b[Dx", "> abxc"},
                          Case{"abc\x1b" "b\x1b" "f", "> abc"},
                          // A character and its marks are one step and one deletion.
                          Case{"e\u0301x\x1b[D\x1b[Dy", "> ye\u0301x"}, Case{"e\u0301x\x01\x1b[3~", "> x"},
                          Case{"\u0928\u0947x\x01\x06y", "> \u0928\u0947yx"}}) {
        front->typed(std::string("\x15") + c.keys);
        drawn();
        EXPECT_EQ(term.rows[59], c.line) << c.keys;
    }
}
