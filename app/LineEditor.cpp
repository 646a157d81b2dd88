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
#include "platform/ui/Geometry.h"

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
    // A character written longer than it needs is no character: read as
    // one, "\xC0\x9A" would be Ctrl-Z, and "\xC0\x83" Ctrl-C. Nor are a
    // surrogate half and what lies past U+10FFFF.
    static constexpr uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < kLeast[n] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return {0xFFFD, 1};
    return {static_cast<wchar_t>(c), n};
}

std::string encodeUtf8(const wchar_t* from, const wchar_t* to) {
    std::string out;
    for (const wchar_t* p = from; p < to; ++p) platform::appendUtf8(out, static_cast<uint32_t>(*p));
    return out;
}

// An escape sequence at the start of bytes (which start with ESC): how long
// it is, and whether it is the sequence of a key the editor has bound. The
// terminal sends a key's sequence whole, but it may come in parts: 0 when
// more must come to tell. A sequence of another key, and ESC with a key
// after it (Alt with the key, which is Meta to libedit), is dropped whole;
// a byte that cannot go on a sequence ends it, and is a key of its own.
struct Escape {
    size_t length = 0;
    bool bound = false;
};

// The sequences of the keys the prompt knows (arrows, Ctrl with an arrow,
// Home, End, Delete), as terminals in either cursor mode send them, with
// what they do.
struct BoundSequence {
    const wchar_t* keys;
    const wchar_t* command;
};
constexpr BoundSequence kSequences[] = {
    {L"\x1b[A", L"ed-prev-history"},  {L"\x1bOA", L"ed-prev-history"},  {L"\x1b[B", L"ed-next-history"},
    {L"\x1bOB", L"ed-next-history"},  {L"\x1b[C", L"qn-next-char"},     {L"\x1bOC", L"qn-next-char"},
    {L"\x1b[D", L"qn-prev-char"},     {L"\x1bOD", L"qn-prev-char"},     {L"\x1b[1;5C", L"em-next-word"},
    {L"\x1b[1;5D", L"ed-prev-word"},  {L"\x1b[H", L"ed-move-to-beg"},   {L"\x1bOH", L"ed-move-to-beg"},
    {L"\x1b[1~", L"ed-move-to-beg"},  {L"\x1b[7~", L"ed-move-to-beg"},  {L"\x1b[F", L"ed-move-to-end"},
    {L"\x1bOF", L"ed-move-to-end"},   {L"\x1b[4~", L"ed-move-to-end"},  {L"\x1b[8~", L"ed-move-to-end"},
    {L"\x1b[3~", L"qn-delete-next"},
};

bool isBound(std::string_view sequence) {
    for (const auto& s : kSequences) {
        const std::wstring_view keys = s.keys;
        if (std::equal(keys.begin(), keys.end(), sequence.begin(), sequence.end(),
                       [](wchar_t k, char c) { return k == static_cast<wchar_t>(static_cast<unsigned char>(c)); }))
            return true;
    }
    return false;
}

Escape escapeAt(std::string_view bytes) {
    // Longer than any key's: a run of parameters that never ends is no key.
    constexpr size_t kLongest = 16;
    if (bytes.size() < 2) return {};
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char second = byte(1);
    // The Linux console's F1 to F5: ESC [ [ and a letter.
    if (second == '[' && bytes.size() >= 3 && byte(2) == '[') {
        if (bytes.size() < 4) return {};
        return {byte(3) >= 0x40 && byte(3) <= 0x7E ? size_t{4} : size_t{3}, false};
    }
    if (second == '[' || second == 'O') {
        size_t i = 2;
        // CSI: parameters, intermediates, a final byte; SS3: a final byte.
        if (second == '[') {
            while (i < bytes.size() && i < kLongest && byte(i) >= 0x30 && byte(i) <= 0x3F) ++i;
            while (i < bytes.size() && i < kLongest && byte(i) >= 0x20 && byte(i) <= 0x2F) ++i;
        }
        if (i >= kLongest) return {i, false};
        if (i == bytes.size()) return {};
        if (byte(i) < 0x40 || byte(i) > 0x7E) return {i, false};
        return {i + 1, isBound(bytes.substr(0, i + 1))};
    }
    // ESC before ESC or a control key: the ESC alone is dropped.
    if (second < 0x20 || second == 0x7F) return {1, false};
    // Alt with a character: the whole character goes with it.
    const size_t length = decodeUtf8(bytes.substr(1)).second;
    return length == 0 ? Escape{} : Escape{1 + length, false};
}

// A mark drawn on the character before it ("e" and U+0301 show as one
// "é"), as the screen draws it: the cursor steps over a character and its
// marks at once, and never stands between them.
bool isMark(wchar_t c) { return c >= 0xA0 && platform::ui::codePointWidth(static_cast<char32_t>(c)) == 0; }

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
        el_wset(el, EL_ADDFN, L"qn-prev-char", L"Moves back over a character and its marks",
                +[](EditLine* e, int) { return owner(e)->moveByCharacter(*owner(e)->edit_, -1); });
        el_wset(el, EL_ADDFN, L"qn-next-char", L"Moves on over a character and its marks",
                +[](EditLine* e, int) { return owner(e)->moveByCharacter(*owner(e)->edit_, 1); });
        el_wset(el, EL_ADDFN, L"qn-delete-next", L"Deletes the character under the cursor and its marks",
                +[](EditLine* e, int) { return owner(e)->deleteCharacter(*owner(e)->edit_); });
        bindKeys();
        el_set(el, EL_UNBUFFERED, 1);
    }
    // Every key the terminal sends alone gets what it does here, and none
    // keeps what libedit's emacs keys give it: a character inserts (those
    // from U+0080 to U+00FF too, which libedit takes for Meta keys: ø is
    // Meta-x, its own command line), the editing keys edit, and every
    // other key does nothing. Of the sequences ESC starts, only those of
    // kSequences reach libedit (nextCharacter drops the others), so none of
    // its Meta keys does anything either.
    void bindKeys() {
        struct Key {
            wchar_t key;
            const wchar_t* command;
        };
        constexpr Key kEditing[] = {
            {L'A' & 0x1F, L"ed-move-to-beg"},     {L'E' & 0x1F, L"ed-move-to-end"},   {L'B' & 0x1F, L"qn-prev-char"},
            {L'F' & 0x1F, L"qn-next-char"},       {L'H' & 0x1F, L"ed-delete-prev-char"}, {0x7F, L"ed-delete-prev-char"},
            {L'W' & 0x1F, L"ed-delete-prev-word"}, {L'K' & 0x1F, L"ed-kill-line"},    {L'U' & 0x1F, L"em-kill-line"},
            {L'P' & 0x1F, L"ed-prev-history"},    {L'N' & 0x1F, L"ed-next-history"}, {L'V' & 0x1F, L"ed-quoted-insert"},
            {L'J' & 0x1F, L"ed-newline"},         {L'M' & 0x1F, L"ed-newline"},       {L'C' & 0x1F, L"qn-drop-or-quit"},
            {L'D' & 0x1F, L"qn-delete-or-quit"},  {L'Z' & 0x1F, L"qn-suspend"},
        };
        for (wchar_t key = 0; key < 0x100; ++key) {
            // ESC leads the sequences bound below.
            if (key == 0x1B) continue;
            const wchar_t* command = key >= 0x20 && key != 0x7F ? L"ed-insert" : L"ed-unassigned";
            for (const Key& k : kEditing)
                if (k.key == key) command = k.command;
            // In octal: a key's own character may mean something to the
            // binding's parser ("^", "\\", "M-", a leading "-").
            wchar_t name[8];
            swprintf(name, sizeof name / sizeof *name, L"\\%03o", static_cast<unsigned>(key));
            el_wset(el, EL_BIND, name, command, nullptr);
        }
        for (const auto& s : kSequences) el_wset(el, EL_BIND, s.keys, s.command, nullptr);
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
    pending_.erase(0, taken_);
    taken_ = 0;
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
        // Taken from the front: what is left starts at taken_.
        const std::string_view keys = std::string_view(pending_).substr(taken_);
        bool whole = true;
        if (!keys.empty() && keys[0] == '\x1b' && !quoteNext_) {
            const Escape escape = escapeAt(keys);
            if (escape.length > 0 && !escape.bound) {
                taken_ += escape.length;
                continue;
            }
            whole = escape.length > 0;
        }
        if (whole) {
            auto [decoded, length] = decodeUtf8(keys);
            if (length > 0) {
                taken_ += length;
                *c = decoded;
                // Ctrl-V puts the next key in as it is: an Escape too, which
                // would otherwise start a sequence and take the key after it.
                quoteNext_ = !quoteNext_ && decoded == 0x16;
                return 1;
            }
        }
        // Every key given is taken: the line they left is shown once, not
        // after each of them (a paste of thousands would copy the line as
        // many times).
        // (Nothing comes meanwhile: feed waits until the editor waits.)
        lock.unlock();
        publish(*edit_);
        lock.lock();
        if (stop_) continue;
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
    return deleteCharacter(edit);
}

unsigned char LineEditor::deleteCharacter(Edit& edit) {
    const LineInfoW* info = el_wline(edit.el);
    if (info->cursor < info->lastchar) {
        const wchar_t* end = info->cursor + 1;
        while (end < info->lastchar && isMark(*end)) ++end;
        const int n = static_cast<int>(end - info->cursor);
        el_cursor(edit.el, n);
        el_wdeletestr(edit.el, n);
    }
    return CC_REFRESH;
}

unsigned char LineEditor::moveByCharacter(Edit& edit, int direction) {
    const LineInfoW* info = el_wline(edit.el);
    const wchar_t* at = info->cursor;
    if (direction < 0 && at > info->buffer) {
        do --at;
        while (at > info->buffer && isMark(*at));
    } else if (direction > 0 && at < info->lastchar) {
        do ++at;
        while (at < info->lastchar && isMark(*at));
    }
    el_cursor(edit.el, static_cast<int>(at - info->cursor));
    return CC_CURSOR;
}

unsigned char LineEditor::suspend() {
    std::lock_guard<std::mutex> lock(mu_);
    events_.push_back({Event::Kind::Suspend, ""});
    return CC_NORM;
}
