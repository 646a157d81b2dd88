#include "FrontEnd.h"

#include <cstdlib>
#include <ostream>

#include "platform/loop/MainLoop.h"
#include "platform/net/NetworkEnvironment.h"
#include "platform/services/Pasteboard.h"
#include "platform/ui/Alerts.h"
#include "platform/ui/Application.h"
#include "platform/ui/Hud.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextRenderer.h"
#include "platform/ui/WebView.h"

using namespace platform::ui;
using Result = Driver::Result;

namespace {

bool parseInt(const std::string& s, int* out) {
    if (s.empty()) return false;
    char* end = nullptr;
    long v = std::strtol(s.c_str(), &end, 10);
    if (*end != '\0') return false;
    *out = static_cast<int>(v);
    return true;
}

// A time to wait: a plain decimal number of seconds, not negative.
bool parseSeconds(const std::string& s, double* out) {
    if (s.empty() || s.find_first_not_of("0123456789.") != std::string::npos) return false;
    char* end = nullptr;
    double v = std::strtod(s.c_str(), &end);
    if (*end != '\0' || !(v >= 0)) return false;
    *out = v;
    return true;
}

std::string rest(const std::vector<std::string>& args, size_t from) {
    std::string s;
    for (size_t i = from; i < args.size(); ++i) {
        if (i > from) s += ' ';
        s += args[i];
    }
    return s;
}

}  // namespace

FrontEnd::FrontEnd(World world, std::ostream& out, bool terminal) : world_(std::move(world)), out_(out), terminal_(terminal) {}

const char* FrontEnd::help() {
    return "Touches:  tap <id|text>   type <id|text> <text>   return   back   tab <n>\n"
           "          alert <n|title>   sheet <n|title>   row [<section>] <row>   item <section> <item>\n"
           "          pull   swipe left|right|up|down [<id|text>]   pick <row> [<component>]   link <text|url>\n"
           "          scan <picture file>  (the code reader reads the QR code of a PNG, JPEG or GIF picture)\n"
           "World:    join <ssid>   leave   hotspots   background   foreground   fetch   wait <seconds>\n"
           "          sms <mobile number>  (the code the server texted to that phone)\n"
           "Online:   off the hotspot, row 0 (the China Mobile card; row 1 China Telecom) has an\n"
           "          account lent, then join CMCC (or ChinaNet) logs in with it\n"
           "Other:    show   tree   links   paste   help   quit\n"
           "Texts with blanks go in double quotes: tap \"WiFi 连接\".\n";
}

std::vector<std::string> FrontEnd::split(const std::string& line) {
    std::vector<std::string> out;
    std::string cur;
    bool quoted = false, any = false;
    for (char c : line) {
        if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (any) out.push_back(cur);
            cur.clear();
            any = false;
        } else {
            cur += c;
            any = true;
        }
    }
    if (any) out.push_back(cur);
    return out;
}

std::string FrontEnd::status() const {
    auto wifi = platform::NetworkEnvironment::shared().state();
    std::string s = " Wi-Fi: " + (wifi.ssid.empty() ? std::string("(none)") : wifi.ssid);
    if (!wifi.reachable) s += " (offline)";
    if (auto vc = driver_.visibleViewController()) s += "   screen: " + vc->className();
    if (Hud::isVisible()) s += "   [busy]";
    return s;
}

void FrontEnd::draw(bool force) {
    auto lines = renderLines(*driver_.window());
    std::string frame = "+" + std::string(40, '-') + "+\n";
    std::string text = frame;
    for (auto& l : lines) text += "|" + l + std::string(static_cast<size_t>(std::max(0, 40 - displayWidth(l))), ' ') + "|\n";
    text += frame + status() + "\n";
    if (!force && text == last_) return;
    last_ = text;
    if (terminal_) out_ << "\x1b[H\x1b[2J";
    out_ << text << std::flush;
}

void FrontEnd::report(const Result& r) {
    if (!r) out_ << "! " << r.error << "\n" << std::flush;
}

bool FrontEnd::execute(const std::string& line, std::function<void()> done) {
    auto args = split(line);
    auto finish = [&] {
        if (done) done();
    };
    if (args.empty() || args[0][0] == '#') {
        finish();
        return true;
    }
    // A script's output shows which command each answer belongs to.
    if (!terminal_) out_ << "> " << line << "\n" << std::flush;
    const std::string& cmd = args[0];
    auto need = [&](size_t n) {
        if (args.size() >= n + 1) return true;
        out_ << "! " << cmd << ": missing argument (see help)\n" << std::flush;
        return false;
    };
    auto& app = Application::shared();
    int a = 0, b = 0;
    if (cmd == "quit" || cmd == "exit") {
        finish();
        return false;
    } else if (cmd == "help") {
        out_ << help() << std::flush;
    } else if (cmd == "show") {
        draw(true);
    } else if (cmd == "tree") {
        out_ << driver_.tree() << std::flush;
    } else if (cmd == "links") {
        driver_.window()->layoutAll();
        std::shared_ptr<WebView> web;
        std::vector<ViewPtr> stack{driver_.window()};
        while (!stack.empty()) {
            auto v = stack.back();
            stack.pop_back();
            if (auto w = std::dynamic_pointer_cast<WebView>(v); w && !w->isEffectivelyHidden()) web = w;
            for (auto& s : v->subviews()) stack.push_back(s);
        }
        if (!web) out_ << "! no web page is shown\n";
        else
            for (auto& l : web->links()) out_ << "  " << l.text << "  ->  " << l.url << "\n";
        out_ << std::flush;
    } else if (cmd == "paste") {
        // What the application put on the pasteboard, as another application would read it.
        auto text = platform::Pasteboard::general().string();
        out_ << (text ? "  " + *text : std::string("! the pasteboard is empty")) << "\n" << std::flush;
    } else if (cmd == "tap") {
        if (need(1)) report(driver_.tap(rest(args, 1)));
    } else if (cmd == "type") {
        if (need(2)) report(driver_.type(args[1], rest(args, 2)));
    } else if (cmd == "return") {
        report(driver_.pressReturn());
    } else if (cmd == "back") {
        report(driver_.goBack());
    } else if (cmd == "tab") {
        if (need(1)) report(parseInt(args[1], &a) ? driver_.selectTab(a) : Result::fail("tab: a number, please"));
    } else if (cmd == "alert" || cmd == "sheet") {
        if (need(1)) {
            std::string which = rest(args, 1);
            bool isNumber = parseInt(which, &a);
            if (cmd == "alert") report(isNumber ? driver_.pressAlertButton(a) : driver_.pressAlertButton(which));
            else report(isNumber ? driver_.pressSheetButton(a) : driver_.pressSheetButton(which));
        }
    } else if (cmd == "row") {
        if (need(1)) {
            bool ok = args.size() >= 3 ? parseInt(args[1], &a) && parseInt(args[2], &b) : parseInt(args[1], &b);
            report(ok ? driver_.selectRow(a, b) : Result::fail("row: numbers, please"));
        }
    } else if (cmd == "item") {
        if (need(2)) report(parseInt(args[1], &a) && parseInt(args[2], &b) ? driver_.selectItem(nullptr, a, b) : Result::fail("item: numbers, please"));
    } else if (cmd == "pull") {
        report(driver_.pullToRefresh());
    } else if (cmd == "swipe") {
        if (need(1)) {
            int dx = 0, dy = 0;
            if (args[1] == "left") dx = -1;
            else if (args[1] == "right") dx = 1;
            else if (args[1] == "up") dy = -1;
            else if (args[1] == "down") dy = 1;
            ViewPtr target = args.size() > 2 ? driver_.find(rest(args, 2)) : nullptr;
            if (args.size() > 2 && !target) report(Result::fail("nothing shows \"" + rest(args, 2) + "\""));
            else if (dx == 0 && dy == 0) report(Result::fail("swipe: left, right, up or down"));
            else report(driver_.swipe(target, dx, dy));
        }
    } else if (cmd == "pick") {
        if (need(1)) {
            int comp = 0;
            bool ok = parseInt(args[1], &a) && (args.size() < 3 || parseInt(args[2], &comp));
            report(ok ? driver_.pick(nullptr, a, comp) : Result::fail("pick: numbers, please"));
        }
    } else if (cmd == "scan") {
        if (need(1)) report(driver_.scanPicture(rest(args, 1)));
    } else if (cmd == "link") {
        if (need(1)) report(driver_.clickLink(rest(args, 1)));
    } else if (cmd == "join") {
        if (!need(1)) {
        } else if (!world_.join) {
            report(Result::fail("no world to join a network in"));
        } else {
            // As on the phone: the user leaves for the system's Wi-Fi
            // settings, joins there and comes back.
            app.enterBackground();
            world_.join(rest(args, 1), [this, done](World::Answer a) {
                if (a.error) report(Result::fail(*a.error));
                Application::shared().enterForeground();
                if (done) done();
            });
            return true;
        }
    } else if (cmd == "leave") {
        if (!world_.leave) {
            report(Result::fail("no world to leave a network in"));
        } else {
            world_.leave([this, done](World::Answer a) {
                if (a.error) report(Result::fail(*a.error));
                if (done) done();
            });
            return true;
        }
    } else if (cmd == "sms") {
        if (!need(1)) {
        } else if (!world_.textedCode) {
            report(Result::fail("no world to read texted codes in"));
        } else {
            const std::string mobile = args[1];
            world_.textedCode(mobile, [this, done, mobile](World::Answer a) {
                if (a.error || a.lines.empty()) report(Result::fail(a.error.value_or("no code was texted to " + mobile)));
                else out_ << "  " << mobile << ": 验证码 " << a.lines.front() << "\n" << std::flush;
                if (done) done();
            });
            return true;
        }
    } else if (cmd == "hotspots") {
        if (!world_.hotspots) {
            report(Result::fail("no world to list the hotspots of"));
        } else {
            world_.hotspots([this, done](World::Answer a) {
                if (a.error) report(Result::fail(*a.error));
                for (auto& h : a.lines) out_ << "  " << h << "\n";
                out_ << std::flush;
                if (done) done();
            });
            return true;
        }
    } else if (cmd == "background") {
        app.enterBackground();
    } else if (cmd == "foreground") {
        app.enterForeground();
    } else if (cmd == "fetch") {
        app.performBackgroundFetch([this](BackgroundFetchResult r) {
            out_ << "fetch: " << (r == BackgroundFetchResult::NewData ? "new data" : r == BackgroundFetchResult::NoData ? "no new data" : "failed")
                 << "\n"
                 << std::flush;
        });
    } else if (cmd == "wait") {
        double seconds = 0;
        if (!need(1)) {
        } else if (!parseSeconds(args[1], &seconds)) {
            report(Result::fail("wait: a number of seconds, 0 or more, please"));
        } else if (seconds > 0) {
            platform::MainLoop::main().postAfter(seconds, [done] {
                if (done) done();
            });
            return true;
        }
    } else {
        report(Result::fail("unknown command \"" + cmd + "\" (try help)"));
    }
    finish();
    return true;
}
