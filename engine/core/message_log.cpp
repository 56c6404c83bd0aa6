/*
 * Keeps text as wrapped lines in one vector and works out which of them a view shows. Added text
 * is normalised, wrapped where needed and followed by trim, which enforces the line limit and
 * returns the view to the end. Counts such as seen_ start at the oldest kept line, while lines_
 * may still begin with dropped_ forgotten ones, so indexing needs compact first or that offset. A
 * prompt leaves the last line open, and entry_ with entryLines_ lets later calls extend or replace
 * what was asked. With paging on, lines beyond the next page stay hidden until nextPage or
 * markSeen raises seen_.
 */
#include "engine/core/message_log.h"

#include <algorithm>

#include "data/text.h"
#include "data/text_case.h"

namespace quillmoor {

MessageLog::MessageLog(int width, Options options)
    : width_(std::max(width, 1)), rows_(std::max(options.rows, 1)), uppercase_(options.uppercase) {}

void MessageLog::setWidth(int width) {
    width_ = std::max(width, 1);
    // A game says its first lines (a map's arrival text) before the screen
    // gives the log the message area's width; lines kept from a wider log
    // would run over the area's frame, so each is wrapped again. Narrower
    // lines stay as they were laid out.
    compact();
    const auto fits = [this](const std::string& line) {
        return utf16Length(line) <= static_cast<std::size_t>(width_);
    };
    if (std::all_of(lines_.begin(), lines_.end(), fits)) return;
    // compact has set dropped_ to 0, so from here an index into lines_ and a count from the oldest
    // kept line are the same number.
    const int entryStart = lineCount() - entryLines_;
    std::vector<std::string> rewrapped;
    int seen = 0;
    int entryLines = 0;
    for (int i = 0; i < lineCount(); ++i) {
        std::string& line = lines_[static_cast<std::size_t>(i)];
        std::vector<std::string> pieces;
        if (fits(line)) {
            pieces.push_back(std::move(line));
        } else {
            pieces = wrap(line, width_);
        }
        const int count = static_cast<int>(pieces.size());
        // Both counts are rebuilt in new lines: if seen_ is 2, the first line splits into 3 and
        // the second fits, seen ends at 3 + 1 = 4.
        if (i < seen_) seen += count;
        if (i >= entryStart) entryLines += count;
        for (std::string& piece : pieces)
            rewrapped.push_back(std::move(piece));
    }
    lines_ = std::move(rewrapped);
    seen_ = seen;
    entryLines_ = entryLines;
    trim();
    keepRoomForAnswer();
}

void MessageLog::setRows(int rows) {
    rows_ = std::max(rows, 1);
}

std::string MessageLog::normalise(std::string_view text) const {
    return uppercase_ ? toUpperCase(text) : std::string(text);
}

// wrap gives at least one line even for empty text, so callers can use lines_.back() straight
// afterwards. Trimming is left to them, because more pushes or a correction of entryLines_ may
// come first.
void MessageLog::push(std::string normalisedText) {
    std::vector<std::string> wrapped = wrap(normalisedText, width_);
    entryLines_ = static_cast<int>(wrapped.size());
    for (std::string& line : wrapped)
        lines_.push_back(std::move(line));
    entry_ = std::move(normalisedText);
}

void MessageLog::trim() {
    if (lineCount() > kMaxLines) {
        const int removed = lineCount() - kMaxLines;
        // Raising dropped_ is what lowers lineCount(). At 203 lines it grows by 3 and a seen_ of
        // 150 becomes 147, which still marks the same line.
        dropped_ += removed;
        seen_ = std::max(seen_ - removed, 0);
        entryLines_ = std::min(entryLines_, lineCount());
    }
    // Erasing waits until 200 forgotten lines have gathered, so the 200 kept ones are moved once
    // per batch and not at each new line.
    if (dropped_ >= kMaxLines) compact();
    scrollBack_ = 0;
}

// Changes the storage but not what the log holds, so const readers may call it: lineCount() is the
// same before and after, and seen_ and entryLines_ need no correction.
void MessageLog::compact() const {
    if (dropped_ == 0) return;
    lines_.erase(lines_.begin(), lines_.begin() + dropped_);
    dropped_ = 0;
}

void MessageLog::add(std::string_view text) {
    keepOpen_ = false;
    const std::string normalised = normalise(text);
    std::string_view rest = normalised;
    while (true) {
        const std::size_t feed = rest.find('\n');
        push(std::string(rest.substr(0, feed)));
        // Tested after the push so that the piece behind the last feed is kept as well: "a\n"
        // gives the line "a" and then an empty entry.
        if (feed == std::string_view::npos) break;
        rest.remove_prefix(feed + 1);
    }
    trim();
}

void MessageLog::addLine(std::string_view text) {
    std::string normalised = normalise(text);
    if (normalised.find('\n') != std::string::npos ||
        utf16Length(normalised) > static_cast<std::size_t>(width_)) {
        add(text);
        return;
    }
    keepOpen_ = false;
    lines_.push_back(normalised);
    entry_ = std::move(normalised);
    entryLines_ = 1;
    trim();
}

void MessageLog::prompt(std::string_view text) {
    add(text);
    keepOpen_ = true;
    keepRoomForAnswer();
}

void MessageLog::keepRoomForAnswer() {
    // An open line as wide as the area has no cell left for the answer or the
    // cursor: both go on the next row, as a terminal's would.
    if (!lineOpen() || utf16Length(lines_.back()) < static_cast<std::size_t>(width_)) return;
    // At width 10 an open line of 10 units gets an empty row below it. That row counts towards the
    // entry, so a later rewrite removes it too.
    lines_.emplace_back();
    ++entryLines_;
    trim();
}

void MessageLog::commandPrompt() {
    prompt(kPromptGlyph);
}

void MessageLog::gap() {
    if (lineCount() == 0 || lines_.back().empty()) return;
    lines_.emplace_back();
    entry_.clear();
    entryLines_ = 1;
    keepOpen_ = false;
    trim();
}

void MessageLog::append(std::string_view text, bool keepOpen) {
    if (lineOpen()) {
        // Only the last line is wrapped again: the lines above it stay as
        // they are, as the greedy wrap would leave them anyway.
        const std::string added = normalise(text);
        std::string joined = std::move(lines_.back());
        lines_.pop_back();
        joined += added;
        // The entry's lines above the open one are untouched but still belong to it: with 3 lines,
        // above is 2, and if the joined line wraps into 2, entryLines_ ends at 4.
        const int above = std::max(entryLines_, 1) - 1;
        // push overwrites entry_ with the joined last line alone, so the whole unwrapped entry is
        // set aside and restored with the addition.
        std::string entry = std::move(entry_);
        push(std::move(joined));
        entry_ = std::move(entry) + added;
        entryLines_ += above;
        trim();
    } else {
        add(text);
    }
    keepOpen_ = keepOpen;
    keepRoomForAnswer();
}

void MessageLog::replaceOpenLine(const std::function<std::string(const std::string&)>& change) {
    if (!lineOpen()) return;
    lines_.back() = normalise(change(lines_.back()));
    // The changed line is an entry of its own from now on.
    entry_ = lines_.back();
    entryLines_ = 1;
    scrollBack_ = 0;
}

const std::string& MessageLog::openEntry() const {
    static const std::string none;
    return lineOpen() ? entry_ : none;
}

void MessageLog::rewriteOpenEntry(std::string_view text) {
    if (!lineOpen()) return;
    // An open line means lineCount() is at least 1, so the clamp's bounds are in order and the
    // erase cannot reach into the forgotten lines.
    const int drop = std::clamp(entryLines_, 1, lineCount());
    lines_.erase(lines_.end() - drop, lines_.end());
    push(normalise(text));
    // Lines seen before stay seen, as when a line is continued.
    seen_ = std::min(seen_, lineCount());
    trim();
    keepRoomForAnswer();
}

void MessageLog::rewriteOpenEntry(std::string_view question, std::string_view answer) {
    if (!lineOpen()) return;
    const int drop = std::clamp(entryLines_, 1, lineCount());
    lines_.erase(lines_.end() - drop, lines_.end());
    const std::string asked = normalise(question);
    const std::string typed = normalise(answer);
    push(asked);
    // The answer stays beside its question while a cell is left after it for
    // the cursor; an answer that reaches the edge starts the next row, cut
    // where the width ends (its blanks are the player's, not places to wrap).
    const std::size_t width = static_cast<std::size_t>(width_);
    const std::size_t typedLength = utf16Length(typed);
    // At width 10 a question of 5 units takes an answer of 4 beside it, 9 in all; a fifth unit
    // would make 10 and sends the whole answer to the next row.
    if (utf16Length(lines_.back()) + typedLength < width) {
        lines_.back() += typed;
    } else {
        // An answer of 12 units at width 5 gives rows of 5, 5 and 2. An empty answer adds none
        // here.
        for (std::size_t at = 0; at < typedLength; at += width) {
            lines_.push_back(utf16Slice(typed, at, width));
            ++entryLines_;
        }
    }
    entry_ = asked + typed;
    seen_ = std::min(seen_, lineCount());
    trim();
    keepRoomForAnswer();
}

std::optional<std::string> MessageLog::takeOpenLine() {
    if (!lineOpen()) return std::nullopt;
    std::string line = std::move(lines_.back());
    // Only the last line leaves; earlier lines of a wrapped entry stay in the log as closed text.
    lines_.pop_back();
    entry_.clear();
    entryLines_ = 0;
    keepOpen_ = false;
    seen_ = std::min(seen_, lineCount());
    scrollBack_ = 0;
    return line;
}

// Width, rows, capitals and paging are settings and survive a clear.
void MessageLog::clear() {
    lines_.clear();
    entry_.clear();
    entryLines_ = 0;
    dropped_ = 0;
    keepOpen_ = false;
    hold_ = false;
    scrollBack_ = 0;
    seen_ = 0;
}

void MessageLog::markSeen() {
    seen_ = lineCount();
}

int MessageLog::pageStep() const {
    // One row is given up to the marker, but a step is never 0, or paging and scrolling would
    // stand still.
    return std::max(rows_ - 1, 1);
}

bool MessageLog::unseenPage() const {
    return paged_ && lineCount() - seen_ > rows_;
}

bool MessageLog::showsMore() const {
    return unseenPage() || hold_;
}

int MessageLog::shownEnd() const {
    // With 12 rows and 30 unseen lines, 11 are shown, then 11 more; the last 8 fit, so the end
    // becomes lineCount().
    return unseenPage() ? seen_ + pageStep() : lineCount();
}

void MessageLog::nextPage() {
    if (!unseenPage()) return;
    seen_ += pageStep();
    scrollBack_ = 0;
}

void MessageLog::scroll(bool up) {
    const int visible = showsMore() ? pageStep() : rows_;
    // The furthest scroll puts the oldest line at the top: 30 lines in 12 rows allow 18, so steps
    // of 11 go to 11 and then 18, not 22.
    const int largest = std::max(shownEnd() - visible, 0);
    const int moved = up ? scrollBack_ + pageStep() : scrollBack_ - pageStep();
    scrollBack_ = std::clamp(moved, 0, largest);
}

std::vector<std::string> MessageLog::tail(int count) const {
    if (count < 1) return {};
    const bool marker = showsMore() && scrollBack_ == 0;
    const int shown = shownEnd();
    const int end = shown - std::clamp(scrollBack_, 0, shown);
    const int bodyCount = marker ? count - 1 : count;
    const int start = std::max(end - bodyCount, 0);
    std::vector<std::string> out;
    out.reserve(static_cast<std::size_t>(count));
    // Padding goes in front, so a short log sits at the bottom: 3 lines for a count of 5 follow 2
    // empty ones.
    out.resize(static_cast<std::size_t>(bodyCount - (end - start)));
    out.insert(out.end(), lines_.begin() + dropped_ + start, lines_.begin() + dropped_ + end);
    if (marker) out.push_back(normalise(kMoreMarker));
    return out;
}

std::vector<std::string> MessageLog::wrap(std::string_view text, int width) {
    const auto limit = static_cast<std::size_t>(std::max(width, 1));
    std::vector<std::string> out;
    const std::u16string units = toUtf16(text);
    const std::u16string_view all = units;
    std::u16string current;
    std::size_t wordStart = 0;
    while (true) {
        // Two blanks in a row yield an empty word. Within a line this keeps both blanks, while at
        // a line's start nothing is added and the blank is lost.
        const std::size_t blank = all.find(u' ', wordStart);
        std::u16string_view word =
            all.substr(wordStart, blank == std::u16string_view::npos ? std::u16string_view::npos
                                                                     : blank - wordStart);
        // Width 5 turns "ab abcdefgh" into "ab", "abcde" and "fgh": the line so far is closed
        // first, and the remainder goes on as an ordinary word that later words may join.
        while (word.size() > limit) {
            if (!current.empty()) {
                out.push_back(fromUtf16(current));
                current.clear();
            }
            out.push_back(fromUtf16(word.substr(0, limit)));
            word.remove_prefix(limit);
        }
        if (current.empty()) {
            current = word;
        } else if (current.size() + 1 + word.size() > limit) {
            out.push_back(fromUtf16(current));
            current = word;
        } else {
            current += u' ';
            current += word;
        }
        if (blank == std::u16string_view::npos) break;
        wordStart = blank + 1;
    }
    // Runs even when current is empty, which gives empty text its one line.
    out.push_back(fromUtf16(current));
    return out;
}

}  // namespace quillmoor
