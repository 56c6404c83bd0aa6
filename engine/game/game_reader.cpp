// Long texts shown in a full-screen reader.

#include "engine/core/overloaded.h"
#include "engine/game/game.h"

namespace quillmoor {

// Queues long texts and lets the player page through them one at a time. read passes the title and
// paragraphs through _fillName and adds a reader at the back of readers; _readerInput works on the
// front one alone, so a text queued meanwhile waits until those before it are closed. Each input
// is first reduced to a step, which then scrolls, turns a page or removes the front reader.
void Game::read(const std::string& titleText, const std::vector<std::string>& paragraphs,
                const std::optional<std::string>& image) {
    // A title alone opens nothing, while an image without paragraphs is enough.
    if (paragraphs.empty() && !image) return;
    std::vector<std::string> filled;
    filled.reserve(paragraphs.size());
    for (const std::string& paragraph : paragraphs)
        filled.push_back(_fillName(paragraph));
    readers.emplace_back(_fillName(titleText), std::move(filled), image);
}

void Game::_readerInput(const GameInput& input) {
    if (readers.empty()) return;
    // This reference dies with pop_front, so reader must not be used after a step that closes it.
    Reader& reader = readers.front();
    enum class Step { none, lineUp, lineDown, pageBack, close, pageOn };
    // The generic handler at the end catches input types without one of their own, so a newly
    // added input type turns the page unless it gets a handler here.
    const Step step =
        std::visit(Overloaded{
                       [](const PassInput& in) { return in.idle ? Step::none : Step::pageOn; },
                       [](const DirectionInput& in) {
                           switch (in.direction) {
                               case Direction::north:
                                   return Step::lineUp;
                               case Direction::south:
                                   return Step::lineDown;
                               case Direction::west:
                                   return Step::pageBack;
                               case Direction::east:
                                   break;
                           }
                           return Step::pageOn;
                       },
                       [](const BackspaceInput&) { return Step::pageBack; },
                       [](const ScrollInput& in) { return in.up ? Step::pageBack : Step::pageOn; },
                       [](const CancelInput&) { return Step::close; },
                       [](const auto&) { return Step::pageOn; },
                   },
                   input);
    switch (step) {
        case Step::none:
            break;
        case Step::lineUp:
            reader.scroll(-1);
            break;
        case Step::lineDown:
            reader.scroll(1);
            break;
        case Step::pageBack:
            reader.previousPage();
            break;
        case Step::close:
            readers.pop_front();
            break;
        case Step::pageOn:
            // When there is no next page, paging on closes the reader.
            if (!reader.nextPage()) readers.pop_front();
            break;
    }
}

}  // namespace quillmoor
