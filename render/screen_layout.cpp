#include "render/screen_layout.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <unordered_set>

namespace quillmoor {

namespace {

using toolkit::Color;

constexpr int kLimit = ScreenLayout::kMaxValue;
constexpr int kMaxSide = ScreenLayout::kMaxScreenSide;
// Frame cells are keyed by col + 256 * row, so the frame lies in this grid;
// no screen (kMaxSide pixels) is wider or taller than this many cells either.
constexpr int kFrameGrid = 256;
// No bound on that side: any integer is accepted there (and read saturated to
// +-kLimit).
constexpr int64_t kNoMin = std::numeric_limits<int64_t>::min();
constexpr int64_t kNoMax = std::numeric_limits<int64_t>::max();
constexpr int kMinRowsBelowOrigin = 3;

// Where a reader reports what it rejects: into check()'s list, or nowhere when
// a getter reads. Either way the reader goes on with the key's default. A
// problem met twice (a key read by two checks) is listed once; the set keeps
// that test constant-time however many problems an overlay has.
class Problems {
  public:
    explicit Problems(std::vector<std::string>* out = nullptr) : out_(out) {}
    void add(std::string_view path, std::string_view what) const {
        if (out_ == nullptr) return;
        std::string line = std::string(path) + ": " + std::string(what);
        if (seen_.insert(line).second) out_->push_back(std::move(line));
    }

  private:
    std::vector<std::string>* out_;
    mutable std::unordered_set<std::string> seen_;
};

std::string join(std::string_view path, std::string_view key) {
    return path.empty() ? std::string(key) : std::string(path) + "." + std::string(key);
}

// What a key must hold, in words, for its problem line.
std::string between(int64_t lo, int64_t hi) {
    if (lo == kNoMin && hi == kNoMax) return "must be an integer";
    if (hi == kNoMax) return "must be an integer of " + std::to_string(lo) + " or more";
    return "must be an integer from " + std::to_string(lo) + " to " + std::to_string(hi);
}

const Json& emptyObject() {
    static const Json empty = Json::object();
    return empty;
}

// The value under key, or nullptr when missing or null: the two are the same
// to every reader.
const Json* member(const Json& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(std::string(key));
    if (it == object.end() || it->is_null()) return nullptr;
    return &*it;
}

// The object under key; empty when missing, and when of another type (a problem).
const Json& objectIn(const Json& parent, std::string_view key, std::string_view path,
                     const Problems& problems) {
    const Json* value = member(parent, key);
    if (value == nullptr) return emptyObject();
    if (value->is_object()) return *value;
    problems.add(path, "must be an object");
    return emptyObject();
}

// A JSON integer (never a real, even a whole one), saturated to int64.
std::optional<int64_t> integerOf(const Json& value) {
    if (value.is_number_unsigned()) {
        auto u = value.get<uint64_t>();
        return u > uint64_t(INT64_MAX) ? INT64_MAX : int64_t(u);
    }
    if (value.is_number_integer()) return value.get<int64_t>();
    return std::nullopt;
}

// The integer under key when it lies within [lo, hi], saturated to +-kLimit;
// def when missing, and (with a problem) when of another type or out of range.
int readInt(const Json& object, std::string_view key, std::string_view path, int def, int64_t lo,
            int64_t hi, const Problems& problems) {
    const Json* value = member(object, key);
    if (value == nullptr) return def;
    std::optional<int64_t> n = integerOf(*value);
    if (!n || *n < lo || *n > hi) {
        problems.add(path, between(lo, hi));
        return def;
    }
    return int(std::clamp<int64_t>(*n, -kLimit, kLimit));
}

// --- Integer keys: path, default, and the range check() accepts -----------

struct IntKey {
    std::string_view section;
    std::string_view sub;  // empty, or an object inside the section
    std::string_view key;
    int def;
    int64_t lo = kNoMin;
    int64_t hi = kNoMax;
};

// Divisors (the viewport divides by the screen's size) and sizes of what is
// allocated (the screen's pixels).
constexpr IntKey kScreenWidth{"screen", "", "width", 320, 1, kMaxSide};
constexpr IntKey kScreenHeight{"screen", "", "height", 200, 1, kMaxSide};
constexpr IntKey kOriginX{"screen", "", "originX", 0};
constexpr IntKey kOriginY{"screen", "", "originY", 0};
constexpr IntKey kMapX{"map", "", "x", 8};
constexpr IntKey kMapY{"map", "", "y", 8};
// The game's view is a square grid of tilesWide a side, centred on the party;
// the painter shows tilesHigh of its rows (none for 0), never more than it has.
constexpr IntKey kTilesWide{"map", "", "tilesWide", 11, 1, kFrameGrid};
constexpr IntKey kTilesHigh{"map", "", "tilesHigh", 11, 0, kFrameGrid};
// Divisors of taps and of the title's pan, the side of the image store's
// fallback picture, and the side of the Peer view's square of cells.
constexpr IntKey kCellSize{"map", "", "cellSize", 16, 1, 1024};
constexpr IntKey kTileArtSize{"map", "", "tileArtSize", 32, 1, 1024};
constexpr IntKey kPeerCells{"map", "", "peerCells", 44, 1, 1024};
// Divisors of the clock.
constexpr IntKey kTitlePanMs{"title", "", "panMs", 1500, 1};
constexpr IntKey kTitleNameRow{"title", "name", "row", 0};
// A factor of the canvas's scale: 0 draws nothing, negative mirrors.
constexpr IntKey kTitleNameScale{"title", "name", "scale", 2};
constexpr IntKey kTitleBylineRow{"title", "byline", "row", 2};
constexpr IntKey kTitleMenuRow{"title", "menu", "row", 13};
constexpr IntKey kTitleCreditRow{"title", "credit", "row", 22};
constexpr IntKey kCursorBlinkMs{"text", "", "cursorBlinkMs", 400, 1};
constexpr IntKey kTileFrameMs{"animation", "", "tileFrameMs", 350, 1};
// Lengths of timers, never divided by: at 0 or below a frame shows for no time.
constexpr IntKey kEffectStepMs{"animation", "", "effectStepMs", 60};
constexpr IntKey kEffectFlashMs{"animation", "", "effectFlashMs", 180};

constexpr const IntKey* kIntKeys[] = {
    &kScreenWidth,   &kScreenHeight,   &kOriginX,       &kOriginY,        &kMapX,
    &kMapY,          &kTilesWide,      &kTilesHigh,     &kCellSize,       &kTileArtSize,
    &kPeerCells,     &kTitlePanMs,     &kTitleNameRow,  &kTitleNameScale, &kTitleBylineRow,
    &kTitleMenuRow,  &kTitleCreditRow, &kCursorBlinkMs, &kTileFrameMs,    &kEffectStepMs,
    &kEffectFlashMs,
};

int readInt(const Json& root, const IntKey& k, const Problems& problems) {
    const Json* object = &objectIn(root, k.section, k.section, problems);
    std::string path(k.section);
    if (!k.sub.empty()) {
        path = join(path, k.sub);
        object = &objectIn(*object, k.sub, path, problems);
    }
    return readInt(*object, k.key, join(path, k.key), k.def, k.lo, k.hi, problems);
}

// --- Number keys --------------------------------------------------------------

struct NumberKey {
    std::string_view key;  // inside "dungeon"
    double def;
    // The depth scale divides; fade and darkness only scale a brightness that
    // the painter clamps, so any finite value of theirs does.
    bool positive;
};

constexpr NumberKey kDungeonScale{"scale", 0.75, true};
constexpr NumberKey kDungeonFade{"fade", 0.18, false};
constexpr NumberKey kDungeonDark{"dark", 0.35, false};

double readNumber(const Json& root, const NumberKey& k, const Problems& problems) {
    const Json* value = member(objectIn(root, "dungeon", "dungeon", problems), k.key);
    if (value == nullptr) return k.def;
    std::string path = join("dungeon", k.key);
    if (!value->is_number()) {
        problems.add(path, "must be a number");
        return k.def;
    }
    double d = value->get<double>();
    if (!std::isfinite(d) || (k.positive && d <= 0)) {
        problems.add(path,
                     k.positive ? "must be a finite number above 0" : "must be a finite number");
        return k.def;
    }
    return d;
}

// --- Rectangles ---------------------------------------------------------------

// What a rectangle must also satisfy where it is used.
enum class Fit {
    any,   // nothing: CellRect::fromJson
    text,  // a label placed and cut to its size, centred by a clamp to 0..cols:
           // no negative cols or rows
    line,  // the status line: at least one column (its gap is clamped to 1..cols)
    area,  // the message area and the pages' text: the log and the pages are
           // made of lines and rows of these sizes, 1 to 256 each way
    box,   // a frame box: inside the frame's cell grid, at least 1 by 1
    rule,  // a frame rule: inside the grid when it draws anything (cols of 1
           // or more); rows unused
};

struct RectRead {
    CellRect rect;
    bool ok = true;  // false when a field was rejected (and defaulted)
};

RectRead readRect(const Json& object, std::string_view path, Fit fit, const Problems& problems) {
    RectRead r;
    auto field = [&](std::string_view key, int def, int64_t lo, int64_t hi, bool required) {
        std::string at = join(path, key);
        const Json* value = member(object, key);
        if (value == nullptr) {
            if (!required) return def;
            problems.add(at, "missing; a rectangle needs an integer col and row");
            r.ok = false;
            return def;
        }
        int fallback = std::numeric_limits<int>::min();
        int n = readInt(object, key, at, fallback, lo, hi, problems);
        if (n == fallback) {
            r.ok = false;
            return def;
        }
        return n;
    };
    int64_t minPlace = fit == Fit::box ? 0 : kNoMin;
    int64_t minSize = kNoMin, maxSize = kNoMax;
    switch (fit) {
        case Fit::any:
        case Fit::rule:
            break;
        case Fit::text:
        case Fit::line:
            minSize = 0;
            break;
        case Fit::area:
            minSize = 1, maxSize = kFrameGrid;
            break;
        case Fit::box:
            minSize = 1;
            break;
    }
    r.rect.col = field("col", 0, minPlace, kNoMax, true);
    r.rect.row = field("row", 0, minPlace, kNoMax, true);
    r.rect.cols = field("cols", 1, fit == Fit::line ? 1 : minSize, maxSize, false);
    r.rect.rows = field("rows", 1, minSize, maxSize, false);
    if (!r.ok) return r;
    const CellRect& c = r.rect;
    bool outside = false;
    if (fit == Fit::box) {
        outside = c.col + c.cols > kFrameGrid || c.row + c.rows > kFrameGrid;
    } else if (fit == Fit::rule && c.cols >= 1) {
        outside = c.col < 0 || c.row < 0 || c.col + c.cols > kFrameGrid || c.row >= kFrameGrid;
    }
    if (outside) {
        problems.add(path, "must lie within frame columns and rows 0 to 255");
        r.ok = false;
    }
    return r;
}

// A rectangle under key with a default for missing or null; the default also
// stands in for a rejected one.
CellRect optionalRect(const Json& parent, std::string_view key, std::string_view path, CellRect def,
                      Fit fit, const Problems& problems) {
    const Json* value = member(parent, key);
    if (value == nullptr) return def;
    if (!value->is_object()) {
        problems.add(path, "must be an object");
        return def;
    }
    RectRead r = readRect(*value, path, fit, problems);
    return r.ok ? r.rect : def;
}

// A required rectangle: a missing key reads as an empty object, whose missing
// col is the problem.
CellRect requiredRect(const Json& root, std::string_view key, Fit fit, const Problems& problems) {
    return readRect(objectIn(root, key, key, problems), key, fit, problems).rect;
}

std::vector<CellRect> rectList(const Json& root, std::string_view key, Fit fit,
                               const Problems& problems) {
    std::vector<CellRect> out;
    const Json* value = member(root, key);
    if (value == nullptr) return out;
    if (!value->is_array()) {
        problems.add(key, "must be a list of rectangles");
        return out;
    }
    for (std::size_t i = 0; i < value->size(); ++i) {
        std::string path = std::string(key) + "[" + std::to_string(i) + "]";
        const Json& item = (*value)[i];
        if (!item.is_object()) {
            problems.add(path, "must be an object");
            continue;
        }
        RectRead r = readRect(item, path, fit, problems);
        if (r.ok) out.push_back(r.rect);
    }
    return out;
}

std::optional<CoordSlot> coordSlot(const Json& root, std::string_view key,
                                   const Problems& problems) {
    const Json* value = member(root, key);
    if (value == nullptr || !value->is_object()) return std::nullopt;
    RectRead r = readRect(*value, key, Fit::text, problems);
    if (!r.ok) return std::nullopt;
    const Json* align = member(*value, "align");
    return CoordSlot{r.rect, align != nullptr && align->is_string() && *align == "right"};
}

constexpr CellRect kLocation{1, 23, 22, 1};
constexpr CellRect kLevel{11, 0, 1, 1};
constexpr CellRect kScrollMark{24, 11, 15, 1};
constexpr CellRect kTitleScene{1, 3, 38, 10};
constexpr CellRect kCreationBox{0, 0, 40, 24};
constexpr CellRect kCreationTitle{1, 0, 38, 1};
constexpr CellRect kCreationText{2, 2, 36, 20};

CellRect readTitleScene(const Json& root, const Problems& problems) {
    const Json& title = objectIn(root, "title", "title", problems);
    const Json& scene = objectIn(title, "scene", "title.scene", problems);
    if (scene.empty()) return kTitleScene;
    RectRead r = readRect(scene, "title.scene", Fit::box, problems);
    return r.ok ? r.rect : kTitleScene;
}

CellRect creationRect(const Json& root, std::string_view key, CellRect def, Fit fit,
                      const Problems& problems) {
    const Json& creation = objectIn(root, "creation", "creation", problems);
    return optionalRect(creation, key, join("creation", key), def, fit, problems);
}

// --- Colours -------------------------------------------------------------------

std::optional<Color> parseColor(const Json* value) {
    if (value == nullptr || !value->is_string()) return std::nullopt;
    const std::string& text = value->get_ref<const std::string&>();
    if (text.size() != 7 || text[0] != '#') return std::nullopt;
    uint32_t rgb = 0;
    for (std::size_t i = 1; i < 7; ++i) {
        char c = text[i];
        uint32_t digit;
        if (c >= '0' && c <= '9') {
            digit = uint32_t(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            digit = uint32_t(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            digit = uint32_t(c - 'A' + 10);
        } else {
            return std::nullopt;
        }
        rgb = rgb << 4 | digit;
    }
    return Color{0xFF000000u | rgb};
}

// --- The control pad's settings --------------------------------------------------

void checkTextList(const Json& controls, std::string_view key, const Problems& problems) {
    const Json* value = member(controls, key);
    if (value == nullptr) return;
    std::string path = join("controls", key);
    if (!value->is_array()) {
        problems.add(path, "must be a list of texts");
        return;
    }
    for (std::size_t i = 0; i < value->size(); ++i) {
        if (!(*value)[i].is_string()) {
            problems.add(path + "[" + std::to_string(i) + "]", "must be a text");
        }
    }
}

void checkPlacement(const Json& controls, std::string_view name, const Problems& problems) {
    std::string path = join("controls", name);
    const Json& placement = objectIn(controls, name, path, problems);
    auto integer = [&](const Json& object, std::string_view at, std::string_view key, int64_t lo,
                       int64_t hi) { readInt(object, key, join(at, key), 0, lo, hi, problems); };
    // The pad's width or height is the screen's plus these: it is divided by,
    // and its pixels are allocated.
    if (name == "sides") {
        integer(placement, path, "left", 0, kMaxSide);
        integer(placement, path, "right", 0, kMaxSide);
    } else {
        integer(placement, path, "height", 0, kMaxSide);
    }
    // Buttons' sizes, multiplied by their places in the grid; a button of no
    // size is simply never hit.
    std::string dpadPath = join(path, "dpad");
    const Json& dpad = objectIn(placement, "dpad", dpadPath, problems);
    integer(dpad, dpadPath, "cell", 0, kMaxSide);
    integer(dpad, dpadPath, "x", kNoMin, kNoMax);
    integer(dpad, dpadPath, "y", kNoMin, kNoMax);
    std::string keysPath = join(path, "keys");
    const Json& keys = objectIn(placement, "keys", keysPath, problems);
    integer(keys, keysPath, "cols", kNoMin, kNoMax);  // below 1 counts as 1
    integer(keys, keysPath, "w", 0, kMaxSide);
    integer(keys, keysPath, "h", 0, kMaxSide);
    integer(keys, keysPath, "x", kNoMin, kNoMax);
    integer(keys, keysPath, "y", kNoMin, kNoMax);
    // "kbd" is left alone: the play screen never builds the KBD button.
}

void checkControls(const Json& root, const Problems& problems) {
    const Json& controls = objectIn(root, "controls", "controls", problems);
    // A timer's length: at 0 or below the press shows for no time.
    readInt(controls, "pressedMs", "controls.pressedMs", 120, kNoMin, kNoMax, problems);
    checkTextList(controls, "keys", problems);
    checkTextList(controls, "digitKeys", problems);
    objectIn(controls, "colors", "controls.colors", problems);
    checkPlacement(controls, "sides", problems);
    checkPlacement(controls, "bottom", problems);
}

}  // namespace

// --- CellRect ---------------------------------------------------------------------

std::optional<CellRect> CellRect::fromJson(const Json& value) {
    if (!value.is_object()) return std::nullopt;
    RectRead r = readRect(value, "", Fit::any, Problems());
    if (!r.ok) return std::nullopt;
    return r.rect;
}

// --- ScreenLayout -------------------------------------------------------------------

ScreenLayout::ScreenLayout() : json_(std::make_shared<const Json>(Json::object())) {}

ScreenLayout::ScreenLayout(Json object)
    : json_(std::make_shared<const Json>(object.is_object() ? std::move(object) : Json::object())) {
}

LayoutParseResult ScreenLayout::parse(std::string_view text) {
    LayoutParseResult result;
    JsonParseResult parsed = parseJson(text);
    if (!parsed.value) {
        result.error = parsed.error;
    } else if (!parsed.value->is_object()) {
        result.error = "the layout must be a JSON object";
    } else {
        result.layout = ScreenLayout(std::move(*parsed.value));
    }
    return result;
}

ScreenLayout ScreenLayout::overlay(const Json& overlay) const {
    if (!overlay.is_object()) return *this;
    return ScreenLayout(mergeJson(*json_, overlay));
}

Json ScreenLayout::mergeJson(const Json& base, const Json& overlay) {
    if (!base.is_object() || !overlay.is_object()) return overlay;
    Json merged = base;
    for (auto it = overlay.begin(); it != overlay.end(); ++it) {
        auto found = merged.find(it.key());
        if (found != merged.end() && found->is_object() && it->is_object()) {
            *found = mergeJson(*found, *it);
        } else {
            merged[it.key()] = *it;
        }
    }
    return merged;
}

std::vector<std::string> ScreenLayout::check() const {
    std::vector<std::string> out;
    const Problems problems(&out);
    const Json& root = *json_;
    for (const IntKey* key : kIntKeys)
        readInt(root, *key, problems);
    int wide = readInt(root, kTilesWide, problems);
    const Json* high = member(objectIn(root, "map", "map", problems), "tilesHigh");
    if (high != nullptr && integerOf(*high) && *integerOf(*high) > wide) {
        problems.add("map.tilesHigh", "must not exceed map.tilesWide (" + std::to_string(wide) +
                                          "): the map view is square");
    }
    // The pages, the help box and the reader clamp their rows to the rows
    // below the origin, and the help box needs three of them.
    const int rowsBelow =
        (readInt(root, kScreenHeight, problems) - readInt(root, kOriginY, problems)) / 8;
    if (rowsBelow < kMinRowsBelowOrigin) {
        problems.add("screen.originY", "must leave at least " +
                                           std::to_string(kMinRowsBelowOrigin) +
                                           " rows of 8 pixels above screen.height");
    }
    requiredRect(root, "roster", Fit::text, problems);
    requiredRect(root, "rosterTitle", Fit::text, problems);
    requiredRect(root, "status", Fit::line, problems);
    requiredRect(root, "messages", Fit::area, problems);
    optionalRect(root, "location", "location", kLocation, Fit::text, problems);
    optionalRect(root, "level", "level", kLevel, Fit::text, problems);
    optionalRect(root, "scrollMark", "scrollMark", kScrollMark, Fit::text, problems);
    coordSlot(root, "coordX", problems);
    coordSlot(root, "coordY", problems);
    rectList(root, "boxes", Fit::box, problems);
    rectList(root, "hlines", Fit::rule, problems);
    readTitleScene(root, problems);
    creationRect(root, "box", kCreationBox, Fit::box, problems);
    creationRect(root, "title", kCreationTitle, Fit::text, problems);
    creationRect(root, "text", kCreationText, Fit::area, problems);
    const Json* upper = member(objectIn(root, "text", "text", problems), "uppercase");
    if (upper != nullptr && !upper->is_boolean())
        problems.add("text.uppercase", "must be true or false");
    readNumber(root, kDungeonScale, problems);
    readNumber(root, kDungeonFade, problems);
    readNumber(root, kDungeonDark, problems);
    objectIn(root, "colors", "colors", problems);
    checkControls(root, problems);
    return out;
}

namespace {
const Problems quiet;
}

int ScreenLayout::width() const {
    return readInt(*json_, kScreenWidth, quiet);
}
int ScreenLayout::height() const {
    return readInt(*json_, kScreenHeight, quiet);
}
int ScreenLayout::originX() const {
    return readInt(*json_, kOriginX, quiet);
}
int ScreenLayout::originY() const {
    return readInt(*json_, kOriginY, quiet);
}
int ScreenLayout::mapX() const {
    return readInt(*json_, kMapX, quiet);
}
int ScreenLayout::mapY() const {
    return readInt(*json_, kMapY, quiet);
}
int ScreenLayout::mapTilesWide() const {
    return readInt(*json_, kTilesWide, quiet);
}
int ScreenLayout::mapTilesHigh() const {
    return std::min(readInt(*json_, kTilesHigh, quiet), mapTilesWide());
}
int ScreenLayout::cellSize() const {
    return readInt(*json_, kCellSize, quiet);
}
int ScreenLayout::tileArtSize() const {
    return readInt(*json_, kTileArtSize, quiet);
}
int ScreenLayout::peerCells() const {
    return readInt(*json_, kPeerCells, quiet);
}

CellRect ScreenLayout::roster() const {
    return requiredRect(*json_, "roster", Fit::text, quiet);
}
CellRect ScreenLayout::rosterTitle() const {
    return requiredRect(*json_, "rosterTitle", Fit::text, quiet);
}
CellRect ScreenLayout::status() const {
    return requiredRect(*json_, "status", Fit::line, quiet);
}
CellRect ScreenLayout::messages() const {
    return requiredRect(*json_, "messages", Fit::area, quiet);
}
CellRect ScreenLayout::location() const {
    return optionalRect(*json_, "location", "location", kLocation, Fit::text, quiet);
}
CellRect ScreenLayout::level() const {
    return optionalRect(*json_, "level", "level", kLevel, Fit::text, quiet);
}
CellRect ScreenLayout::scrollMark() const {
    return optionalRect(*json_, "scrollMark", "scrollMark", kScrollMark, Fit::text, quiet);
}
std::optional<CoordSlot> ScreenLayout::coordX() const {
    return _coordSlot("coordX");
}
std::optional<CoordSlot> ScreenLayout::coordY() const {
    return _coordSlot("coordY");
}
std::vector<CellRect> ScreenLayout::boxes() const {
    return rectList(*json_, "boxes", Fit::box, quiet);
}
std::vector<CellRect> ScreenLayout::hlines() const {
    return rectList(*json_, "hlines", Fit::rule, quiet);
}

int ScreenLayout::titlePanMs() const {
    return readInt(*json_, kTitlePanMs, quiet);
}
int ScreenLayout::titleNameRow() const {
    return readInt(*json_, kTitleNameRow, quiet);
}
int ScreenLayout::titleNameScale() const {
    return readInt(*json_, kTitleNameScale, quiet);
}
int ScreenLayout::titleBylineRow() const {
    return readInt(*json_, kTitleBylineRow, quiet);
}
int ScreenLayout::titleMenuRow() const {
    return readInt(*json_, kTitleMenuRow, quiet);
}
int ScreenLayout::titleCreditRow() const {
    return readInt(*json_, kTitleCreditRow, quiet);
}
CellRect ScreenLayout::titleScene() const {
    return readTitleScene(*json_, quiet);
}
CellRect ScreenLayout::creationBox() const {
    return creationRect(*json_, "box", kCreationBox, Fit::box, quiet);
}
CellRect ScreenLayout::creationTitle() const {
    return creationRect(*json_, "title", kCreationTitle, Fit::text, quiet);
}
CellRect ScreenLayout::creationText() const {
    return creationRect(*json_, "text", kCreationText, Fit::area, quiet);
}

bool ScreenLayout::uppercase() const {
    const Json* value = member(_o("text"), "uppercase");
    return value != nullptr && value->is_boolean() && value->get<bool>();
}
int ScreenLayout::cursorBlinkMs() const {
    return readInt(*json_, kCursorBlinkMs, quiet);
}
int ScreenLayout::tileFrameMs() const {
    return readInt(*json_, kTileFrameMs, quiet);
}
int ScreenLayout::effectStepMs() const {
    return readInt(*json_, kEffectStepMs, quiet);
}
int ScreenLayout::effectFlashMs() const {
    return readInt(*json_, kEffectFlashMs, quiet);
}
double ScreenLayout::dungeonScale() const {
    return readNumber(*json_, kDungeonScale, quiet);
}
double ScreenLayout::dungeonFade() const {
    return readNumber(*json_, kDungeonFade, quiet);
}
double ScreenLayout::dungeonDark() const {
    return readNumber(*json_, kDungeonDark, quiet);
}

Color ScreenLayout::color(std::string_view name, Color fallback) const {
    return colorIn(_o("colors"), name, fallback);
}

Color ScreenLayout::color(std::string_view name) const {
    bool dark = name == "background" || name == "letterbox" || name == "highlight_fg";
    return color(name, dark ? Color::black() : Color::white());
}

const Json& ScreenLayout::controls() const {
    return _o("controls");
}

int ScreenLayout::intIn(const Json& object, std::string_view key, int def) {
    return readInt(object, key, key, def, kNoMin, kNoMax, quiet);
}

Color ScreenLayout::colorIn(const Json& object, std::string_view key, Color fallback) {
    return parseColor(member(object, key)).value_or(fallback);
}

const Json& ScreenLayout::_o(std::string_view key) const {
    return objectIn(*json_, key, key, quiet);
}

const Json& ScreenLayout::_title(std::string_view key) const {
    return objectIn(_o("title"), key, key, quiet);
}

CellRect ScreenLayout::_creation(std::string_view key, CellRect def) const {
    return optionalRect(_o("creation"), key, key, def, Fit::any, quiet);
}

std::optional<CoordSlot> ScreenLayout::_coordSlot(std::string_view key) const {
    return coordSlot(*json_, key, quiet);
}

}  // namespace quillmoor
