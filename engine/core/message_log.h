#pragma once

// The scrolling message area of the play screen and the engine's only text
// output during play. Entries are word-wrapped to the area's width in UTF-16
// code units; the last line can stay open so that a prompt's answer is typed
// onto it; the newest 200 lines are kept; the view scrolls back a page at a
// time and, when paged, stops at a "[MORE]" marker until each screenful has
// been seen.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillmoor {

// The log's named construction arguments.
struct MessageLogOptions {
    int rows = 12;
    bool uppercase = false;
};

class MessageLog {
  public:
    static constexpr int kMaxLines = 200;
    // The prompt glyph on which the next command's label appears (U+00A2).
    static constexpr std::string_view kPromptGlyph = "\xC2\xA2";
    static constexpr std::string_view kMoreMarker = "[MORE]";

    using Options = MessageLogOptions;

    // A width or row count below 1 is taken as 1, so wrapping always advances.
    explicit MessageLog(int width, Options options = {});

    // --- settings the play screen makes from the layout and the player's options
    int width() const { return width_; }
    // Kept lines wider than the new width are wrapped again to it.
    void setWidth(int width);
    int rows() const { return rows_; }
    void setRows(int rows);
    // Texts are turned to capitals as they enter; lines already kept stay.
    bool uppercase() const { return uppercase_; }
    void setUppercase(bool on) { uppercase_ = on; }
    bool paged() const { return paged_; }
    void setPaged(bool on) { paged_ = on; }
    // A cutscene waits for a key: the marker shows although nothing is unseen.
    bool hold() const { return hold_; }
    void setHold(bool on) { hold_ = on; }

    // --- state
    // The kept lines, oldest first.
    const std::vector<std::string>& lines() const {
        compact();
        return lines_;
    }
    // The last line is open: the next append continues it.
    bool keepOpen() const { return keepOpen_; }
    int scrollBack() const { return scrollBack_; }
    // How many lines, counted from the oldest, the player has been shown.
    int seen() const { return seen_; }

    // --- writing
    // Closes any open line and appends the text as new wrapped lines; each line
    // feed starts a new entry.
    void add(std::string_view text);
    // Closes any open line and adds the text as one line as it stands, for a
    // text already laid out within the width (the word wrap would drop the
    // blanks that centre it). A text wider than the width, or with a line
    // feed, is added as by add.
    void addLine(std::string_view text);
    // add, then the last line stays open for the answer (on a row of its own
    // when the text fills the width).
    void prompt(std::string_view text);
    // prompt of the prompt glyph.
    void commandPrompt();
    // One empty line (closing an open one), unless the log is empty or already
    // ends with an empty line.
    void gap();
    // Continues the open last line (re-wrapping it; line feeds are not split),
    // or adds the text as a new entry when no line is open. Afterwards the last
    // line is open exactly when keepOpen is true.
    void append(std::string_view text, bool keepOpen = false);
    // When a line is open, replaces it by the function's result (not wrapped)
    // and returns the view to the end; otherwise nothing.
    void replaceOpenLine(const std::function<std::string(const std::string&)>& change);
    // The open entry: the text last added (its last line feed's piece) with
    // everything appended to it since, unwrapped; empty when no line is open.
    const std::string& openEntry() const;
    // When a line is open, replaces every line of the open entry, however
    // many it has wrapped onto, by the text wrapped, still open, and returns
    // the view to the end; otherwise nothing. A prompt's answer is redrawn so
    // from its question and what has been typed.
    void rewriteOpenEntry(std::string_view text);
    // As rewriteOpenEntry, for a prompt's question and the answer typed so
    // far: the answer goes beside the question while it leaves a cell for the
    // cursor, else from the start of the next row, cut at the width.
    void rewriteOpenEntry(std::string_view question, std::string_view answer);
    // When a line is open, removes and returns it and closes the line;
    // otherwise none and nothing changes.
    std::optional<std::string> takeOpenLine();
    // Removes every line and resets the open line, hold, scroll and seen count.
    void clear();

    // --- paging and view
    void markSeen();
    // Turns the page while the marker is due for unseen lines.
    void nextPage();
    // Moves the view a page back (up) or forward.
    void scroll(bool up);
    void scrollToEnd() { scrollBack_ = 0; }
    // Whether the "[MORE]" marker is due.
    bool showsMore() const;
    // Exactly count lines to paint (none for a count below 1): the lines ending
    // at the view's end, padded in front with empty lines, and the marker as
    // the last one when it is due and the view is at its end.
    std::vector<std::string> tail(int count) const;

    // The word wrap used for every text page: splits at single blanks, never
    // gives a line longer than width (taken as at least 1) and cuts longer
    // words into width-long pieces. The empty text gives one empty line.
    static std::vector<std::string> wrap(std::string_view text, int width);

  private:
    bool lineOpen() const { return keepOpen_ && lineCount() > 0; }
    // An open line never fills the width: the answer and the cursor need a
    // cell after it, so a full one is followed by an empty open row.
    void keepRoomForAnswer();
    std::string normalise(std::string_view text) const;
    // Appends the text's wrapped lines and makes it the last entry.
    void push(std::string normalisedText);
    // Forgets the lines before the newest kMaxLines at once, and lets their
    // storage go in batches: a fight writes many lines a second, and moving
    // every kept line at each one cost more than the fight's own rules.
    void trim();
    void compact() const;
    int pageStep() const;
    bool unseenPage() const;
    int shownEnd() const;
    int lineCount() const { return static_cast<int>(lines_.size()) - dropped_; }

    int width_;
    int rows_;
    bool uppercase_;
    mutable std::vector<std::string> lines_;  // the first dropped_ of them are forgotten
    mutable int dropped_ = 0;
    // The last entry, unwrapped, and how many of the last lines it fills.
    std::string entry_;
    int entryLines_ = 0;
    bool keepOpen_ = false;
    int scrollBack_ = 0;
    bool paged_ = false;
    int seen_ = 0;
    bool hold_ = false;
};

}  // namespace quillmoor
