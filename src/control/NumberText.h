#pragma once

#include <cctype>
#include <charconv>
#include <cmath>
#include <string_view>
#include <system_error>

// Numbers as users type them on a command line or in a contour ("110:0, 220:1.5"): white space
// around a number is allowed, anything else after it is not, and only finite values count.
namespace numbertext {

inline std::string_view trimmed(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

// True when the whole of `text` (white space aside) is one finite number.
inline bool parseNumber(std::string_view text, double& value) {
    text = trimmed(text);
    if (text.empty()) return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && std::isfinite(value);
}

}  // namespace numbertext
