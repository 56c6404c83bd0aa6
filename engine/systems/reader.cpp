#include "engine/systems/reader.h"

#include <string_view>

namespace quillmoor {
namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

std::string withoutCarriageReturns(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        out.push_back(text[i]);
    }
    return out;
}

}  // namespace

std::vector<std::string> Reader::paragraphsOf(const Json& value) {
    std::vector<std::string> out;
    if (value.is_array()) {
        for (const Json& element : value)
            out.push_back(element.is_string() ? element.get<std::string>() : element.dump());
        return out;
    }
    if (!value.is_string()) return out;

    const std::string text = withoutCarriageReturns(value.get_ref<const std::string&>());
    const std::string_view all = text;
    std::size_t start = 0;
    std::size_t at = 0;
    auto keep = [&](std::size_t end) {
        std::string_view piece = trimmed(all.substr(start, end - start));
        if (!piece.empty()) out.emplace_back(piece);
    };
    while ((at = all.find('\n', at)) != std::string_view::npos) {
        std::size_t next = at + 1;
        while (next < all.size() && (all[next] == ' ' || all[next] == '\t'))
            ++next;
        if (next < all.size() && all[next] == '\n') {
            keep(at);
            start = next + 1;
            at = next + 1;
        } else {
            at = at + 1;
        }
    }
    keep(all.size());
    return out;
}

}  // namespace quillmoor
