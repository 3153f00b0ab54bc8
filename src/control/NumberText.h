#pragma once

#include <cctype>
#include <charconv>
#include <cmath>
#include <string_view>
#include <system_error>
#include <vector>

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

// The comma-separated items of a list ("110:0, 220:1.5"), each trimmed. A trailing comma after at
// least one item is harmless and dropped; any other empty item is kept, for the caller to refuse.
inline std::vector<std::string_view> listItems(std::string_view text) {
    std::vector<std::string_view> items;
    std::size_t begin = 0;
    while (true) {
        const std::size_t comma = text.find(',', begin);
        if (comma == std::string_view::npos) {
            items.push_back(trimmed(text.substr(begin)));
            break;
        }
        items.push_back(trimmed(text.substr(begin, comma - begin)));
        begin = comma + 1;
    }
    if (items.size() > 1 && items.back().empty()) items.pop_back();
    return items;
}

}  // namespace numbertext
