/*
 * Feeds arbitrary bytes to the layout code and traps when a layout that passes its own check still
 * holds a size or interval that painters could not divide by. Input that parses as JSON is laid
 * over the base layout and read through the getters, then read again as a layout standing alone.
 * The base layout is shared by all runs in a process, and the returned text counts only the
 * problems of the overlaid layout.
 */
#include <fstream>
#include <iterator>
#include <string>

#include "data/json.h"
#include "fuzz/fuzz_targets.h"
#include "render/screen_layout.h"

namespace quillmoor::fuzz {
namespace {

// The file is read and parsed on the first call alone; later inputs reuse the same object, which
// the overlays leave unchanged because it is handed out as const.
const ScreenLayout& baseLayout() {
    static const ScreenLayout base = [] {
        std::ifstream file(QUILLMOOR_BASE_LAYOUT, std::ios::binary);
        std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        LayoutParseResult parsed = ScreenLayout::parse(text);
        if (!parsed.layout) __builtin_trap();  // the build is broken, not the input
        return *parsed.layout;
    }();
    return base;
}

// Every getter once; none may throw or give what the painters cannot use
// once check() has passed.
std::size_t readAll(const ScreenLayout& layout) {
    // The problems found do not cut the reading short: a layout that fails check() must still
    // answer its getters without throwing.
    std::vector<std::string> problems = layout.check();
    int sum = layout.width() + layout.height() + layout.originX() + layout.originY() +
              layout.mapX() + layout.mapY() + layout.mapTilesWide() + layout.mapTilesHigh() +
              layout.cellSize() + layout.tileArtSize() + layout.peerCells();
    for (const CellRect& rect :
         {layout.roster(), layout.rosterTitle(), layout.status(), layout.messages(),
          layout.location(), layout.level(), layout.scrollMark(), layout.titleScene(),
          layout.creationBox(), layout.creationTitle(), layout.creationText()}) {
        sum += rect.col + rect.row + rect.cols + rect.rows;
    }
    // Either slot may be absent, so each is tested before its rectangle is read.
    for (const auto& slot : {layout.coordX(), layout.coordY()}) {
        if (slot) sum += slot->rect.col + (slot->right ? 1 : 0);
    }
    for (const CellRect& rect : layout.boxes())
        sum += rect.cols;
    for (const CellRect& rect : layout.hlines())
        sum += rect.cols;
    sum += layout.titlePanMs() + layout.titleNameRow() + layout.titleNameScale() +
           layout.titleBylineRow() + layout.titleMenuRow() + layout.titleCreditRow();
    sum += layout.uppercase() ? 1 : 0;
    sum += layout.cursorBlinkMs() + layout.tileFrameMs() + layout.effectStepMs() +
           layout.effectFlashMs();
    double scale = layout.dungeonScale() + layout.dungeonFade() + layout.dungeonDark();
    for (std::string_view name : {"background", "letterbox", "highlight_fg", "text", "frame", ""})
        sum += static_cast<int>(layout.color(name).argb & 1);
    sum += static_cast<int>(layout.color("text", toolkit::Color::rgb(1, 2, 3)).argb & 1);
    sum += static_cast<int>(layout.controls().size());
    sum += static_cast<int>(layout._o("map").size() + layout._title("name").size());
    sum += layout._creation("box", CellRect{}).col;
    (void)layout._coordSlot("coordX");
    (void)sum;
    (void)scale;
    if (problems.empty()) {
        // What check() passes, the painters divide by and draw with.
        if (layout.cursorBlinkMs() <= 0 || layout.tileFrameMs() <= 0 || layout.cellSize() <= 0 ||
            layout.width() <= 0 || layout.height() <= 0) {
            __builtin_trap();
        }
    }
    return problems.size();
}

}  // namespace

// Text that is not JSON ends the run early, so the layouts below are built only from a parsed
// value.
std::string layoutOverlay(Input input) {
    std::string_view text(reinterpret_cast<const char*>(input.data()), input.size());
    JsonParseResult parsed = parseJson(text);
    if (!parsed.value) return "invalid JSON";
    std::size_t problems = readAll(baseLayout().overlay(*parsed.value));
    // Alone, as a base layout would be, and merged over itself.
    readAll(ScreenLayout(*parsed.value));
    (void)ScreenLayout::mergeJson(*parsed.value, *parsed.value);
    // Goes from the raw text again rather than the parsed value, so that the refusals of parse()
    // are exercised too; a refused text has no layout to check.
    LayoutParseResult alone = ScreenLayout::parse(text);
    if (alone.layout) (void)alone.layout->check();
    return std::to_string(problems) + " problem(s)";
}

}  // namespace quillmoor::fuzz
