// Interface toolkit costs, as ratios against a plain walk of the same tree:
// drawing a screen of 200 views as text, drawing it again after a tick of a
// clock (one label's text changed: the front end's drawing of an online
// screen every second), and a full reload of a table of 1,000 rows (heights
// for all, cells for those in view).

#include <benchmark/benchmark.h>

#include "RatioReporter.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/loop/MainLoop.h"
#include "platform/ui/Ui.h"

using namespace platform::ui;

namespace {

// A screen of 200 views: 40 rows of a container with a label, a button, a
// text field and a switch.
std::shared_ptr<Window> screenOf200() {
    auto window = std::make_shared<Window>();
    auto vc = std::make_shared<ViewController>();
    window->setRootViewController(vc);
    window->makeKeyAndVisible();
    auto root = vc->view();
    root->setBackgroundColor(Color::white());
    for (int i = 0; i < 40; ++i) {
        auto row = std::make_shared<View>(Rect{0, 14.0 * i, 320, 14});
        auto label = std::make_shared<Label>(Rect{4, 0, 100, 14}, "标签 " + std::to_string(i));
        auto button = std::make_shared<Button>(Rect{110, 0, 60, 14});
        button->setTitle("确定");
        auto field = std::make_shared<TextField>(Rect{175, 0, 90, 14});
        field->setPlaceholder("输入");
        auto sw = std::make_shared<Switch>(Rect{270, 0, 0, 0});
        for (auto v : std::vector<ViewPtr>{label, button, field, sw}) row->addSubview(v);
        root->addSubview(row);
    }
    window->layoutAll();
    return window;
}

// The baseline: visit every view and read what the renderer reads.
size_t plainWalk(const View& v) {
    size_t n = v.visibleText().size() + static_cast<size_t>(v.frameInWindow().x);
    for (auto& s : v.subviews()) n += plainWalk(*s);
    return n;
}

struct Rows : TableViewDataSource, TableViewDelegate {
    int numberOfRows(TableView&, int) override { return 1000; }
    std::shared_ptr<TableViewCell> cellForRow(TableView& t, IndexPath ip) override {
        auto c = t.dequeueReusableCell("row");
        if (!c) c = std::make_shared<TableViewCell>(CellStyle::Value1, "row");
        c->textLabel()->setText("第 " + std::to_string(ip.row) + " 行");
        return c;
    }
    double heightForRow(TableView&, IndexPath ip) override { return ip.row % 3 ? 44 : 60; }
};

void BM_RenderScreenOf200(benchmark::State& state) {
    auto w = screenOf200();
    if (renderText(*w).find("标签 39") == std::string::npos) state.SkipWithError("the screen does not show its last row");
    for (auto _ : state) benchmark::DoNotOptimize(renderText(*w));
}
BENCHMARK(BM_RenderScreenOf200);

void BM_RedrawTickOf200(benchmark::State& state) {
    auto w = screenOf200();
    auto clock = std::make_shared<Label>(Rect{100, 560, 120, 8}, "00:00:00");
    w->rootViewController()->view()->addSubview(clock);
    TextScreen screen;
    screen.render(*w);
    int seconds = 0;
    for (auto _ : state) {
        ++seconds;
        char text[16];
        std::snprintf(text, sizeof text, "00:%02d:%02d", seconds / 60 % 60, seconds % 60);
        clock->setText(text);
        benchmark::DoNotOptimize(screen.render(*w));
    }
    // The redraw shows the clock's last text.
    std::string shown;
    for (const std::string& line : screen.render(*w)) shown += line;
    char last[16];
    std::snprintf(last, sizeof last, "00:%02d:%02d", seconds / 60 % 60, seconds % 60);
    if (shown.find(last) == std::string::npos) state.SkipWithError("the redraw does not show the clock's text");
}
BENCHMARK(BM_RedrawTickOf200);

void BM_WalkScreenOf200(benchmark::State& state) {
    auto w = screenOf200();
    for (auto _ : state) benchmark::DoNotOptimize(plainWalk(*w));
}
BENCHMARK(BM_WalkScreenOf200);

void BM_ReloadTableOf1000(benchmark::State& state) {
    auto rows = std::make_shared<Rows>();
    auto table = std::make_shared<TableView>(Rect{0, 0, 320, 504});
    table->setDataSource(rows);
    table->setDelegate(rows);
    for (auto _ : state) table->reloadData();
    if (table->visibleCells().empty()) state.SkipWithError("the table shows no cell");
}
BENCHMARK(BM_ReloadTableOf1000);

void BM_WalkTableOf1000(benchmark::State& state) {
    // The same questions asked in a plain loop, with the cells in view made.
    auto rows = std::make_shared<Rows>();
    auto table = std::make_shared<TableView>(Rect{0, 0, 320, 504});
    for (auto _ : state) {
        double y = 0;
        for (int r = 0; r < rows->numberOfRows(*table, 0); ++r) {
            double h = rows->heightForRow(*table, {0, r});
            if (y < 504) benchmark::DoNotOptimize(rows->cellForRow(*table, {0, r}));
            y += h;
        }
        benchmark::DoNotOptimize(y);
    }
}
BENCHMARK(BM_WalkTableOf1000);

}  // namespace

int main(int argc, char** argv) {
    platform::MainLoop::setMain(std::make_shared<platform::MainLoop>(std::make_shared<platform::ManualClock>()));
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const auto& [a, b] : {std::pair<const char*, const char*>{"BM_RenderScreenOf200", "BM_WalkScreenOf200"},
                               {"BM_RedrawTickOf200", "BM_WalkScreenOf200"},
                               {"BM_ReloadTableOf1000", "BM_WalkTableOf1000"}}) {
        reporter.printRatio(std::string(a) + " / " + b, a, b);
    }
    Application::resetShared();
    benchmark::Shutdown();
    return reporter.failed() ? 1 : 0;
}
