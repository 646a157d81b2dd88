#include "platform/l10n/Format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "platform/text/Strings.h"

namespace platform {

namespace {

struct Placeholder {
    std::string flags;
    int width = -1;
    int precision = -1;
    char conversion = 0;
    int position = 0;  // 1-based when given as %N$
};

constexpr int kMaxWidth = 1024;

// Reads digits at fmt[i]; -1 when there are none.
int readNumber(std::string_view fmt, size_t& i) {
    if (i >= fmt.size() || fmt[i] < '0' || fmt[i] > '9') return -1;
    long v = 0;
    while (i < fmt.size() && fmt[i] >= '0' && fmt[i] <= '9') {
        if (v < 100000) v = v * 10 + (fmt[i] - '0');
        ++i;
    }
    return static_cast<int>(v);
}

// Parses the placeholder that starts after '%' at fmt[i]; on success moves i
// past it.
bool parsePlaceholder(std::string_view fmt, size_t& i, Placeholder& ph) {
    size_t j = i;
    // Positional form: digits followed by '$'.
    size_t k = j;
    int pos = readNumber(fmt, k);
    if (pos > 0 && k < fmt.size() && fmt[k] == '$') {
        ph.position = pos;
        j = k + 1;
    }
    while (j < fmt.size() && std::string_view("-+ 0#").find(fmt[j]) != std::string_view::npos) {
        ph.flags += fmt[j++];
    }
    ph.width = readNumber(fmt, j);
    if (j < fmt.size() && fmt[j] == '.') {
        ++j;
        ph.precision = readNumber(fmt, j);
        if (ph.precision < 0) ph.precision = 0;
    }
    while (j < fmt.size() && std::string_view("hlqzjtL").find(fmt[j]) != std::string_view::npos) ++j;
    if (j >= fmt.size()) return false;
    char c = fmt[j];
    if (std::string_view("@sdiuxXofFeEgGcp").find(c) == std::string_view::npos) return false;
    ph.conversion = c;
    ph.width = std::min(ph.width, kMaxWidth);
    ph.precision = std::min(ph.precision, kMaxWidth);
    i = j + 1;
    return true;
}

std::string pad(std::string s, const Placeholder& ph) {
    if (ph.width > 0 && static_cast<int>(s.size()) < ph.width) {
        std::string fill(static_cast<size_t>(ph.width) - s.size(), ' ');
        s = ph.flags.find('-') != std::string::npos ? s + fill : fill + s;
    }
    return s;
}

// Runs printf with a format built from our own parsed parts and one number.
template <class T>
std::string printfNumber(const Placeholder& ph, const char* length, char conversion, T value) {
    std::string f = "%" + ph.flags;
    if (ph.width >= 0) f += std::to_string(ph.width);
    if (ph.precision >= 0) f += "." + std::to_string(ph.precision);
    f += length;
    f += conversion;
    char buf[2 * kMaxWidth + 64];
    int n = std::snprintf(buf, sizeof buf, f.c_str(), value);
    if (n < 0) return {};
    return std::string(buf, std::min(static_cast<size_t>(n), sizeof buf - 1));
}

std::string render(const Placeholder& ph, const FormatArg& arg) {
    const char c = ph.conversion;
    if (c == '@' || c == 's' || c == 'p') {
        std::string s = arg.describe();
        if (c == 's' && ph.precision >= 0 && static_cast<int>(s.size()) > ph.precision) {
            s.resize(static_cast<size_t>(ph.precision));
        }
        return pad(std::move(s), ph);
    }
    if (arg.kind() == FormatArg::Kind::Text) return pad(arg.text(), ph);
    switch (c) {
        case 'd':
        case 'i':
            if (arg.kind() == FormatArg::Kind::Unsigned) return printfNumber(ph, "ll", 'u', static_cast<unsigned long long>(arg.asUnsigned()));
            return printfNumber(ph, "ll", 'd', static_cast<long long>(arg.asSigned()));
        case 'u':
        case 'x':
        case 'X':
        case 'o':
            return printfNumber(ph, "ll", c, static_cast<unsigned long long>(arg.asUnsigned()));
        case 'c': {
            std::string s;
            appendUtf8(s, static_cast<uint32_t>(arg.asUnsigned()));
            return pad(std::move(s), ph);
        }
        default:  // f F e E g G
            return printfNumber(ph, "", c, arg.asReal());
    }
}

}  // namespace

FormatArg::FormatArg(const Json& j) : kind_(Kind::Text) {
    if (j.is_string()) {
        text_ = j.get<std::string>();
    } else if (j.is_number_unsigned()) {
        kind_ = Kind::Unsigned;
        unsigned_ = j.get<uint64_t>();
    } else if (j.is_number_integer()) {
        kind_ = Kind::Signed;
        signed_ = j.get<int64_t>();
    } else if (j.is_number_float()) {
        kind_ = Kind::Real;
        real_ = j.get<double>();
    } else if (j.is_null()) {
        text_ = "(null)";
    } else {
        text_ = dumpJson(j);
    }
}

int64_t FormatArg::asSigned() const {
    switch (kind_) {
        case Kind::Signed: return signed_;
        case Kind::Unsigned: return static_cast<int64_t>(unsigned_);
        case Kind::Real: return std::isfinite(real_) && std::fabs(real_) < 9.2e18 ? static_cast<int64_t>(real_) : 0;
        case Kind::Text: return 0;
    }
    return 0;
}

uint64_t FormatArg::asUnsigned() const {
    if (kind_ == Kind::Unsigned) return unsigned_;
    return static_cast<uint64_t>(asSigned());
}

double FormatArg::asReal() const {
    switch (kind_) {
        case Kind::Signed: return static_cast<double>(signed_);
        case Kind::Unsigned: return static_cast<double>(unsigned_);
        case Kind::Real: return real_;
        case Kind::Text: return 0;
    }
    return 0;
}

std::string FormatArg::describe() const {
    switch (kind_) {
        case Kind::Text: return text_;
        case Kind::Signed: return std::to_string(signed_);
        case Kind::Unsigned: return std::to_string(unsigned_);
        case Kind::Real: {
            char buf[64];
            auto res = std::to_chars(buf, buf + sizeof buf, real_);
            return res.ec == std::errc() ? std::string(buf, res.ptr) : std::string();
        }
    }
    return {};
}

std::string formatTextArgs(std::string_view format, std::span<const FormatArg> args) {
    std::string out;
    out.reserve(format.size() + 16 * args.size());
    size_t next = 0;
    size_t i = 0;
    while (i < format.size()) {
        size_t pct = format.find('%', i);
        if (pct == std::string_view::npos) {
            out.append(format.substr(i));
            break;
        }
        out.append(format.substr(i, pct - i));
        i = pct + 1;
        if (i < format.size() && format[i] == '%') {
            out += '%';
            ++i;
            continue;
        }
        Placeholder ph;
        if (!parsePlaceholder(format, i, ph)) {
            out += '%';  // not a placeholder: the text stays as written
            continue;
        }
        size_t index = ph.position > 0 ? static_cast<size_t>(ph.position - 1) : next++;
        if (index < args.size()) out += render(ph, args[index]);
    }
    return out;
}

}  // namespace platform
