#pragma once

// A full-screen text window: a letter, a book, a sign, a cutscene's
// narration. Game.read queues readers; the first one takes every input until
// it closes. The painter tells the reader its size on every paint (view, and
// setImageRows once it knows the picture's size); the reader keeps its place
// (top) across paints and pages so that consecutive pages share one line.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "data/json.h"

namespace quillmoor {

// What one paint of a reader shows.
struct ReaderView {
    std::string footer;
    std::vector<std::string> lines;  // at most rows lines, from top on
    std::string title;
};

class Reader {
  public:
    Reader(std::string title, std::vector<std::string> paragraphs,
           std::optional<std::string> image = std::nullopt);

    std::string title;                    // token-filled; may be empty
    std::vector<std::string> paragraphs;  // token-filled
    std::optional<std::string> image;     // picture shown above the text
    int top = 0;                          // the first wrapped line shown
    int width = 36;                       // wrap width, set by the painter
    int rows = 14;                        // text rows shown, set by the painter

    // The paragraphs of a text or a list: a list gives one per element (its
    // text form); a text is cut at every blank line (a line feed, blanks or
    // tabs, a line feed), each piece trimmed and empty ones dropped, line
    // feeds inside a piece kept; anything else gives none.
    static std::vector<std::string> paragraphsOf(const Json& value);

    // Text rows the picture takes; never negative.
    int imageRows() const { return imageRows_; }
    // A new picture size drops the wrapped lines (they start below it).
    void setImageRows(int rows);

    // The lines before the text: none without a picture; with one, its rows
    // and, when there is any text, one empty line.
    int textStart() const;
    // The wrapped lines for the width: the picture's rows, then the
    // paragraphs, an empty line between two, each line feed inside one
    // breaking the line. Kept until the width or the picture size changes.
    const std::vector<std::string>& lines(int wrapWidth);

    // The top that shows the last page.
    int lastTop();
    bool hasMore();
    // Moves top by count lines within 0 and the last top; gives the new top.
    int scroll(int count);
    // A page forward, when there is more; false at the last page.
    bool nextPage();
    void previousPage();
    // Takes the painter's size (each at least 1), keeps top within the text.
    ReaderView view(int viewWidth, int viewRows);
    // "Any key: close" when all fits on one page; else where the player is,
    // for example 1-13 of 40, two blanks and "Any key: more" (or "Any key:
    // close" on the last page).
    std::string footer();

  private:
    int pageStep() const { return rows > 1 ? rows - 1 : 1; }
    int lineCount() { return static_cast<int>(lines(width).size()); }

    int imageRows_ = 0;
    std::optional<std::vector<std::string>> cache_;
    int cacheWidth_ = -1;
};

}  // namespace quillmoor
