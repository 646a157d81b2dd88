#pragma once

#include <mutex>
#include <utility>

namespace core {

// The last result of a costly function of its inputs alone (a decipherment,
// a key parse), kept in memory for the same inputs. Any thread may ask.
template <typename Inputs, typename Value>
class LastResult {
public:
    template <typename Compute>
    Value get(const Inputs& inputs, Compute&& compute) {
        {
            std::lock_guard<std::mutex> lock(mu_);
            if (valid_ && inputs_ == inputs) return value_;
        }
        Value value = std::forward<Compute>(compute)();
        std::lock_guard<std::mutex> lock(mu_);
        inputs_ = inputs;
        value_ = value;
        valid_ = true;
        return value;
    }

private:
    std::mutex mu_;
    bool valid_ = false;
    Inputs inputs_{};
    Value value_{};
};

}  // namespace core
