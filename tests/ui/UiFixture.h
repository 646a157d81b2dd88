#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/loop/Clock.h"
#include "platform/loop/MainLoop.h"
#include "platform/ui/Ui.h"

// A fresh application with a visible key window, a main loop on a manual
// clock and a small image catalogue, for every test.
class UiFixture : public ::testing::Test {
protected:
    void SetUp() override {
        clock = std::make_shared<platform::ManualClock>();
        loop = std::make_shared<platform::MainLoop>(clock);
        platform::MainLoop::setMain(loop);
        platform::ui::Application::resetShared();
        platform::ui::Screen::main() = platform::ui::Screen{};
        platform::ui::Image::setCatalog([this](const std::string& name) -> std::optional<platform::ui::Size> {
            auto it = images.find(name);
            if (it == images.end()) return std::nullopt;
            return it->second;
        });
        window = std::make_shared<platform::ui::Window>();
        window->makeKeyAndVisible();
    }

    void TearDown() override {
        platform::ui::Application::resetShared();
        platform::ui::Image::setCatalog({});
        platform::ui::ImageView::setLoader({});
        platform::ui::WebView::setFetcher({});
        platform::ui::TextField::setDrawHook({});
        platform::ui::Screen::main() = platform::ui::Screen{};
        platform::MainLoop::setMain(nullptr);
    }

    // A plain screen as the window's root; returns its view.
    platform::ui::ViewPtr showScreen() {
        auto vc = std::make_shared<platform::ui::ViewController>();
        window->setRootViewController(vc);
        vc->view()->setBackgroundColor(platform::ui::Color::white());
        return vc->view();
    }

    // The code button of a form's field ("发送验证码"), in a box of its own,
    // in the field's area at the right of the screen.
    static std::shared_ptr<platform::ui::Button> addCodeButton(platform::ui::View& on, double width = 100) {
        auto area = std::make_shared<platform::ui::View>(platform::ui::Rect{200, 100, 120, 32});
        auto send = std::make_shared<platform::ui::Button>(platform::ui::Rect{0, 0, width, 32});
        send->setTitle("发送验证码");
        send->setBorderWidth(1);
        area->addSubview(send);
        on.addSubview(area);
        return send;
    }

    std::map<std::string, platform::ui::Size> images{
        {"backButton", {30, 30}}, {"backButton_pressed", {30, 30}}, {"red", {6, 6}}, {"icon", {24, 24}}, {"icon_pressed", {24, 24}}};
    std::shared_ptr<platform::ManualClock> clock;
    std::shared_ptr<platform::MainLoop> loop;
    std::shared_ptr<platform::ui::Window> window;
    platform::ui::Driver driver;
};

// Records calls in order.
struct CallLog {
    std::vector<std::string> calls;
    void add(std::string s) { calls.push_back(std::move(s)); }
};
