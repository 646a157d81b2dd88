#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

// The line at the prompt, edited and recalled as a shell's is, by libedit
// with these of its emacs keys: the arrows (with Ctrl, by words), Home and
// End, Ctrl-A, Ctrl-E, Ctrl-B and Ctrl-F, Backspace, Delete, Ctrl-W, Ctrl-K
// and Ctrl-U, Ctrl-V (the next key goes in as it is, Escape too), and the
// lines entered before on Up and Ctrl-P (Down and Ctrl-N back). A step or
// a Delete takes a character with the marks drawn on it. Ctrl-C drops a
// line with text and quits on an empty one, Ctrl-D deletes as Delete does
// and quits on an empty line, Ctrl-Z suspends: those come back as events. Every character a person types goes
// in as typed; every other key does nothing, so that none reaches libedit's
// own command line, key bindings or vi mode.
//
// libedit reads its keys one at a time and asks for the next in the middle
// of a key (an arrow's sequence) or of a command that takes two (Ctrl-V
// and the key it quotes): it runs on a thread of its own, which waits for
// the keys that feed() hands it. It edits on a pseudo-terminal of its own,
// and draws nowhere: the front end draws the line, and the user's terminal
// stays in the front end's hands.
class LineEditor {
public:
    LineEditor();
    ~LineEditor();
    LineEditor(const LineEditor&) = delete;
    LineEditor& operator=(const LineEditor&) = delete;

    struct Event {
        enum class Kind { Entered, Quit, Suspend };
        Kind kind;
        std::string line;  // what was entered
    };
    // Hands the editor keys as the terminal sent them (a key may come in
    // parts) and returns once it has taken them all, with what they did.
    std::vector<Event> feed(std::string_view keys);
    // The line as it stands, and the cursor in it (bytes from its start).
    const std::string& line() const { return line_; }
    size_t cursor() const { return cursor_; }

private:
    struct Edit;
    void run();
    // libedit's reader of the next character: waits for keys.
    int nextCharacter(wchar_t* c);
    // What the keys of the front end's own do (Ctrl-C, Ctrl-D, Ctrl-Z).
    // On an empty line, a Quit event; whether the line was empty.
    bool quitOnEmpty(Edit& edit);
    unsigned char dropOrQuit(Edit& edit);
    unsigned char deleteOrQuit(Edit& edit);
    // The character under the cursor (or the one beside it) with its marks,
    // which the screen draws in one place.
    unsigned char deleteCharacter(Edit& edit);
    unsigned char moveByCharacter(Edit& edit, int direction);
    unsigned char suspend();
    void publish(Edit& edit);

    std::mutex mu_;
    std::condition_variable cv_;
    std::string pending_;  // keys given, read up to taken_
    size_t taken_ = 0;
    bool waiting_ = false;  // the editor waits for keys and has none
    bool quoteNext_ = false;  // the key after Ctrl-V goes in as it is
    bool stop_ = false;
    std::vector<Event> events_;
    std::string shownLine_;
    size_t shownCursor_ = 0;
    // The main thread's copy, taken at the end of each feed.
    std::string line_;
    size_t cursor_ = 0;
    // libedit's, on the editor's thread alone.
    Edit* edit_ = nullptr;
    std::thread thread_;
};
