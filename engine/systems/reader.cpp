/*
 * Cuts text into paragraphs, wraps them to a width and shows a window of rows lines starting at
 * top. lines does the wrapping and keeps the result; lastTop, the paging methods and footer all
 * measure against that list. view stores the painter's size before it uses the list, so scrolling
 * between paints works with the size of the last paint. The picture's rows are empty entries at
 * the head of the list, so they count and scroll like text.
 */
#include "engine/systems/reader.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "data/text.h"
#include "engine/core/message_log.h"

namespace quillmoor {
namespace {

// A carriage return between two line feeds would hide a blank line from paragraphsOf, so each one
// directly before a line feed is dropped. One standing elsewhere stays.
std::string withoutCarriageReturns(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        out.push_back(text[i]);
    }
    return out;
}

std::string_view withoutTrailingSpace(std::string_view text) {
    while (!text.empty() && isAsciiBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

}  // namespace

Reader::Reader(std::string titleText, std::vector<std::string> paragraphList,
               std::optional<std::string> picture)
    : title(std::move(titleText)),
      paragraphs(std::move(paragraphList)),
      image(std::move(picture)) {}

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
        std::string_view piece = trimAsciiBlanks(all.substr(start, end - start));
        if (!piece.empty()) out.emplace_back(piece);
    };
    while ((at = all.find('\n', at)) != std::string_view::npos) {
        std::size_t next = at + 1;
        while (next < all.size() && (all[next] == ' ' || all[next] == '\t'))
            ++next;
        // The piece ends before the first of the two line feeds. With a, line feed, blank, line
        // feed, b, at is 1 and next stops at 3: keep(1) gives a, and the search goes on from 4,
        // the b.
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

void Reader::setImageRows(int value) {
    if (value == imageRows_) return;
    imageRows_ = std::max(value, 0);
    cache_.reset();
}

int Reader::textStart() const {
    if (!image) return 0;
    return imageRows_ + (paragraphs.empty() ? 0 : 1);
}

const std::vector<std::string>& Reader::lines(int wrapWidth) {
    // The returned reference holds until a call with another width or a new picture size replaces
    // the list.
    if (cache_ && cacheWidth_ == wrapWidth) return *cache_;
    std::vector<std::string> out(static_cast<std::size_t>(textStart()));
    for (std::size_t i = 0; i < paragraphs.size(); ++i) {
        if (i > 0) out.emplace_back();
        const std::string_view paragraph = paragraphs[i];
        std::size_t start = 0;
        while (true) {
            const std::size_t feed = paragraph.find('\n', start);
            const std::string_view part = paragraph.substr(
                start, feed == std::string_view::npos ? std::string_view::npos : feed - start);
            for (std::string& line : MessageLog::wrap(withoutTrailingSpace(part), wrapWidth))
                out.push_back(std::move(line));
            if (feed == std::string_view::npos) break;
            start = feed + 1;
        }
    }
    cache_ = std::move(out);
    cacheWidth_ = wrapWidth;
    return *cache_;
}

int Reader::lastTop() {
    // 40 lines in 14 rows give 26; a text shorter than the window gives 0.
    return std::max(lineCount() - rows, 0);
}

bool Reader::hasMore() {
    return top < lastTop();
}

int Reader::scroll(int count) {
    // Added in the wider type so that a very large count cannot overflow before the clamp.
    const long long moved = static_cast<long long>(top) + count;
    top = static_cast<int>(std::clamp<long long>(moved, 0, lastTop()));
    return top;
}

bool Reader::nextPage() {
    if (!hasMore()) return false;
    // With 40 lines and 14 rows the step is 13, so top goes 0, 13, 26, and the next call returns
    // false.
    scroll(pageStep());
    return true;
}

void Reader::previousPage() {
    scroll(-pageStep());
}

ReaderView Reader::view(int viewWidth, int viewRows) {
    // Both must be set before lastTop, which wraps at width and subtracts rows. A wider window can
    // shorten the list, so top is then pulled back.
    width = std::max(viewWidth, 1);
    rows = std::max(viewRows, 1);
    top = std::clamp(top, 0, lastTop());
    const std::vector<std::string>& all = lines(width);
    const auto first = static_cast<std::size_t>(top);
    const std::size_t last = std::min(all.size(), first + static_cast<std::size_t>(rows));
    ReaderView shown{.footer = footer(), .title = title};
    shown.lines.assign(all.begin() + static_cast<std::ptrdiff_t>(first),
                       all.begin() + static_cast<std::ptrdiff_t>(last));
    return shown;
}

std::string Reader::footer() {
    const int count = lineCount();
    const int last = lastTop();
    // True only when top and last are both 0. Otherwise, with 40 lines, 14 rows and top 26, the
    // range reads 27-40 of 40.
    if (top >= last && top < 1) return "Any key: close";
    const int shownEnd = std::min(top + rows, count);
    return std::to_string(top + 1) + "-" + std::to_string(shownEnd) + " of " +
           std::to_string(count) + "  " + (top < last ? "Any key: more" : "Any key: close");
}

}  // namespace quillmoor
