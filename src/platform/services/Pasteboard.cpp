/*
 * Keeps one optional text and a change counter behind a single mutex, so threads can copy, read
 * and clear it concurrently.
 */
#include "platform/services/Pasteboard.h"

namespace platform {

Pasteboard& Pasteboard::general() {
    static Pasteboard* p = new Pasteboard;  // may be read by threads still running at exit
    return *p;
}

void Pasteboard::setString(std::string text) {
    std::lock_guard<std::mutex> lock(mu_);
    text_ = std::move(text);
    ++changes_;
}

std::optional<std::string> Pasteboard::string() const {
    std::lock_guard<std::mutex> lock(mu_);
    return text_;
}

uint64_t Pasteboard::changeCount() const {
    std::lock_guard<std::mutex> lock(mu_);
    return changes_;
}

void Pasteboard::clear() {
    std::lock_guard<std::mutex> lock(mu_);
    text_.reset();
    // Emptying counts as a change too, so whoever compares counts notices it.
    ++changes_;
}

}  // namespace platform
