#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

// Header fields of one reply, in the order they arrived. Names compare
// without regard to case; a field that arrives more than once (Set-Cookie)
// keeps every occurrence.
class HttpHeaders {
public:
    using Field = std::pair<std::string, std::string>;
    using const_iterator = std::vector<Field>::const_iterator;

    void add(std::string name, std::string value);
    void clear() { fields_.clear(); }

    // The value of the field, the values joined by ", " when it occurs more
    // than once (as the platform's header dictionary gives them); nullopt
    // when absent.
    std::optional<std::string> get(std::string_view name) const;
    // Every value of the field, in order (each Set-Cookie on its own).
    std::vector<std::string> values(std::string_view name) const;
    bool has(std::string_view name) const;

    const std::vector<Field>& all() const { return fields_; }
    bool empty() const { return fields_.empty(); }
    size_t size() const { return fields_.size(); }
    const_iterator begin() const { return fields_.begin(); }
    const_iterator end() const { return fields_.end(); }

    static bool equalNames(std::string_view a, std::string_view b);

private:
    std::vector<Field> fields_;
};

}  // namespace platform
