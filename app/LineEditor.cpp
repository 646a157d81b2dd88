#include "LineEditor.h"

#include <histedit.h>
#include <pty.h>
#include <unistd.h>

#include <cstdio>
#include <cstdint>
#include <cwchar>
#include <string>
#include <utility>

#include "platform/text/Strings.h"

namespace {

// One UTF-8 character from the start of bytes: its code point and length;
// length 0 when the character has not come whole yet. A byte that starts
// no character stands for U+FFFD.
std::pair<wchar_t, size_t> decodeUtf8(std::string_view bytes) {
    if (bytes.empty()) return {0, 0};
    const auto b0 = static_cast<unsigned char>(bytes[0]);
    const size_t n = b0 < 0x80 ? 1 : (b0 & 0xE0) == 0xC0 ? 2 : (b0 & 0xF0) == 0xE0 ? 3 : (b0 & 0xF8) == 0xF0 ? 4 : 0;
    if (n == 0) return {0xFFFD, 1};
    if (n == 1) return {static_cast<wchar_t>(b0), 1};
    uint32_t c = b0 & (0x7F >> n);
    for (size_t i = 1; i < n; ++i) {
        if (i >= bytes.size()) return {0, 0};
        const auto b = static_cast<unsigned char>(bytes[i]);
        if ((b & 0xC0) != 0x80) return {0xFFFD, 1};
        c = (c << 6) | (b & 0x3F);
    }
    return {static_cast<wchar_t>(c), n};
}

std::string encodeUtf8(const wchar_t* from, const wchar_t* to) {
    std::string out;
    for (const wchar_t* p = from; p < to; ++p) platform::appendUtf8(out, static_cast<uint32_t>(*p));
    return out;
}

LineEditor* owner(EditLine* el) {
    void* data = nullptr;
    el_get(el, EL_CLIENTDATA, &data);
    return static_cast<LineEditor*>(data);
}

}  // namespace

// What libedit works with, made and ended on the editor's thread.
struct LineEditor::Edit {
    EditLine* el = nullptr;
    HistoryW* history = nullptr;
    HistEventW event{};
    // libedit edits only on a terminal: it gets a pseudo-terminal of its
    // own, whose settings it may change as it likes, and draws into
    // /dev/null.
    int master = -1, slave = -1;
    FILE* in = nullptr;
    FILE* out = nullptr;

    explicit Edit(LineEditor* editor) {
        if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) master = slave = -1;
        in = slave >= 0 ? fdopen(dup(slave), "r") : fopen("/dev/null", "r");
        out = fopen("/dev/null", "w");
        el = el_init_fd("quorelwifi", in, out, out, slave, slave, slave);
        el_set(el, EL_CLIENTDATA, editor);
        el_set(el, EL_EDITOR, "emacs");
        el_set(el, EL_GETCFN, +[](EditLine* e, wchar_t* c) { return owner(e)->nextCharacter(c); });
        history = history_winit();
        history_w(history, &event, H_SETSIZE, 500);
        history_w(history, &event, H_SETUNIQUE, 1);
        el_wset(el, EL_HIST, history_w, history);
        // Named in wide text: libedit keeps the names it is given as they
        // are (a narrow name it copies, and never frees).
        el_wset(el, EL_ADDFN, L"qn-drop-or-quit", L"Drops the line, or quits on an empty one",
                +[](EditLine* e, int) { return owner(e)->dropOrQuit(*owner(e)->edit_); });
        el_wset(el, EL_ADDFN, L"qn-delete-or-quit", L"Deletes the character under the cursor, or quits on an empty line",
                +[](EditLine* e, int) { return owner(e)->deleteOrQuit(*owner(e)->edit_); });
        el_wset(el, EL_ADDFN, L"qn-suspend", L"Suspends the program", +[](EditLine* e, int) { return owner(e)->suspend(); });
        el_set(el, EL_BIND, "^C", "qn-drop-or-quit", nullptr);
        el_set(el, EL_BIND, "^D", "qn-delete-or-quit", nullptr);
        el_set(el, EL_BIND, "^Z", "qn-suspend", nullptr);
        // The word moves most terminals send for Ctrl with an arrow.
        el_set(el, EL_BIND, "\x1b[1;5D", "ed-prev-word", nullptr);
        el_set(el, EL_BIND, "\x1b[1;5C", "em-next-word", nullptr);
        el_set(el, EL_UNBUFFERED, 1);
    }
    ~Edit() {
        el_end(el);
        history_wend(history);
        if (in) fclose(in);
        if (out) fclose(out);
        if (slave >= 0) close(slave);
        if (master >= 0) close(master);
    }
    // A new empty line, after one was entered.
    void restart() {
        el_set(el, EL_UNBUFFERED, 0);
        el_set(el, EL_UNBUFFERED, 1);
    }
};

LineEditor::LineEditor() {
    thread_ = std::thread([this] { run(); });
    std::unique_lock<std::mutex> lock(mu_);
    cv_.wait(lock, [this] { return waiting_; });
}

LineEditor::~LineEditor() {
    {
        std::lock_guard<std::mutex> lock(mu_);
        stop_ = true;
    }
    cv_.notify_all();
    thread_.join();
}

std::vector<LineEditor::Event> LineEditor::feed(std::string_view keys) {
    std::unique_lock<std::mutex> lock(mu_);
    pending_ += keys;
    waiting_ = false;
    cv_.notify_all();
    cv_.wait(lock, [this] { return waiting_; });
    line_ = shownLine_;
    cursor_ = shownCursor_;
    return std::exchange(events_, {});
}

int LineEditor::nextCharacter(wchar_t* c) {
    std::unique_lock<std::mutex> lock(mu_);
    for (;;) {
        if (stop_) return 0;
        auto [decoded, length] = decodeUtf8(pending_);
        if (length > 0) {
            pending_.erase(0, length);
            *c = decoded;
            return 1;
        }
        waiting_ = true;
        cv_.notify_all();
        cv_.wait(lock, [this] { return stop_ || !waiting_; });
    }
}

void LineEditor::run() {
    Edit edit(this);
    edit_ = &edit;
    for (;;) {
        int count = 0;
        const wchar_t* read = el_wgets(edit.el, &count);
        {
            std::lock_guard<std::mutex> lock(mu_);
            if (stop_) break;
        }
        if (read && count > 0 && read[count - 1] == L'\n') {
            std::wstring entered(read, read + count - 1);
            if (entered.find_first_not_of(L" \t") != std::wstring::npos)
                history_w(edit.history, &edit.event, H_ENTER, entered.c_str());
            {
                std::lock_guard<std::mutex> lock(mu_);
                events_.push_back({Event::Kind::Entered, encodeUtf8(entered.data(), entered.data() + entered.size())});
            }
            edit.restart();
        }
        publish(edit);
    }
    edit_ = nullptr;
}

void LineEditor::publish(Edit& edit) {
    const LineInfoW* info = el_wline(edit.el);
    std::string text = encodeUtf8(info->buffer, info->lastchar);
    const size_t at = encodeUtf8(info->buffer, info->cursor).size();
    std::lock_guard<std::mutex> lock(mu_);
    shownLine_ = std::move(text);
    shownCursor_ = at;
}

bool LineEditor::quitOnEmpty(Edit& edit) {
    const LineInfoW* info = el_wline(edit.el);
    if (info->lastchar != info->buffer) return false;
    std::lock_guard<std::mutex> lock(mu_);
    events_.push_back({Event::Kind::Quit, ""});
    return true;
}

unsigned char LineEditor::dropOrQuit(Edit& edit) {
    if (quitOnEmpty(edit)) return CC_NORM;
    const LineInfoW* info = el_wline(edit.el);
    el_cursor(edit.el, static_cast<int>(info->lastchar - info->cursor));
    el_wdeletestr(edit.el, static_cast<int>(info->lastchar - info->buffer));
    return CC_REFRESH;
}

unsigned char LineEditor::deleteOrQuit(Edit& edit) {
    if (quitOnEmpty(edit)) return CC_NORM;
    const LineInfoW* info = el_wline(edit.el);
    if (info->cursor < info->lastchar) {
        el_cursor(edit.el, 1);
        el_wdeletestr(edit.el, 1);
    }
    return CC_REFRESH;
}

unsigned char LineEditor::suspend() {
    std::lock_guard<std::mutex> lock(mu_);
    events_.push_back({Event::Kind::Suspend, ""});
    return CC_NORM;
}
