/*
 * Checks a screen layout built from JSON in two ways: its getters must give a usable value
 * whatever the JSON holds, and check() must list the bad keys as lines of the form "path:
 * message". Most tests parse literal text with json(), and those that need a layout fit for use
 * lay an overlay over minimal(). The last two tests read the layout file from the bundle directory
 * instead, one running check() on it and the other working out its rectangles in pixels. Each test
 * builds its own layouts, so the tests share no changing state and may run in any order.
 */
#include "render/screen_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <limits>
#include <set>
#include <sstream>

namespace quillmoor {
namespace {

using toolkit::Color;

// Text that does not parse marks the running test as failed but does not stop it: the caller gets
// a default Json and carries on, so later failures in the same test may only be consequences of
// this one.
Json json(std::string_view text) {
    JsonParseResult parsed = parseJson(text);
    // This has to be an EXPECT, since googletest's ASSERT macros return without a value and so do
    // not compile in a function that returns one.
    EXPECT_TRUE(parsed.value) << parsed.error << " in " << text;
    return parsed.value.value_or(Json());
}

// The smallest layout fit for use: the four rectangles without defaults.
const char* const kMinimal = R"({
    "roster": {"col": 25, "row": 1, "cols": 14, "rows": 9},
    "rosterTitle": {"col": 25, "row": 0, "cols": 14},
    "status": {"col": 25, "row": 10, "cols": 14},
    "messages": {"col": 25, "row": 12, "cols": 14, "rows": 11}
})";

// Builds a new layout on each call, so a test can overlay or drop the result without touching
// another test's copy.
ScreenLayout minimal() {
    return ScreenLayout(json(kMinimal));
}

// Calls every getter, as a painter would over a whole frame.
void readEverything(const ScreenLayout& l) {
    (void)l.width(), (void)l.height(), (void)l.originX(), (void)l.originY(), (void)l.mapX();
    (void)l.mapY(), (void)l.mapTilesWide(), (void)l.mapTilesHigh(), (void)l.cellSize();
    (void)l.tileArtSize(), (void)l.peerCells(), (void)l.roster(), (void)l.rosterTitle();
    (void)l.status(), (void)l.messages(), (void)l.location(), (void)l.level();
    (void)l.scrollMark(), (void)l.coordX(), (void)l.coordY(), (void)l.boxes(), (void)l.hlines();
    (void)l.titlePanMs(), (void)l.titleNameRow(), (void)l.titleNameScale();
    (void)l.titleBylineRow(), (void)l.titleMenuRow(), (void)l.titleCreditRow();
    (void)l.titleScene(), (void)l.creationBox(), (void)l.creationTitle(), (void)l.creationText();
    (void)l.uppercase(), (void)l.cursorBlinkMs(), (void)l.tileFrameMs(), (void)l.effectStepMs();
    (void)l.effectFlashMs(), (void)l.dungeonScale(), (void)l.dungeonFade(), (void)l.dungeonDark();
    (void)l.color("text"), (void)l.controls(), (void)l._o("map"), (void)l._title("name");
    (void)l._creation("box", {}), (void)l._coordSlot("coordX");
}

// A default-constructed layout holds no JSON, so the values here are the built-in defaults. Other
// tests rely on the same numbers when a key is missing or bad, so a changed default has to be
// changed there too.
TEST(ScreenLayoutDefaults, EveryGetterHasItsDefault) {
    ScreenLayout l;
    EXPECT_EQ(l.width(), 320);
    EXPECT_EQ(l.height(), 200);
    EXPECT_EQ(l.originX(), 0);
    EXPECT_EQ(l.originY(), 0);
    EXPECT_EQ(l.mapX(), 8);
    EXPECT_EQ(l.mapY(), 8);
    EXPECT_EQ(l.mapTilesWide(), 11);
    EXPECT_EQ(l.mapTilesHigh(), 11);
    EXPECT_EQ(l.cellSize(), 16);
    EXPECT_EQ(l.tileArtSize(), 32);
    EXPECT_EQ(l.peerCells(), 44);
    // The parentheses around the braced value are needed: without them the preprocessor would take
    // its commas as separators between macro arguments.
    EXPECT_EQ(l.location(), (CellRect{1, 23, 22, 1}));
    EXPECT_EQ(l.level(), (CellRect{11, 0, 1, 1}));
    EXPECT_EQ(l.scrollMark(), (CellRect{24, 11, 15, 1}));
    EXPECT_FALSE(l.coordX());
    EXPECT_FALSE(l.coordY());
    EXPECT_TRUE(l.boxes().empty());
    EXPECT_TRUE(l.hlines().empty());
    EXPECT_EQ(l.titlePanMs(), 1500);
    EXPECT_EQ(l.titleNameRow(), 0);
    EXPECT_EQ(l.titleNameScale(), 2);
    EXPECT_EQ(l.titleBylineRow(), 2);
    EXPECT_EQ(l.titleMenuRow(), 13);
    EXPECT_EQ(l.titleCreditRow(), 22);
    EXPECT_EQ(l.titleScene(), (CellRect{1, 3, 38, 10}));
    EXPECT_EQ(l.creationBox(), (CellRect{0, 0, 40, 24}));
    EXPECT_EQ(l.creationTitle(), (CellRect{1, 0, 38, 1}));
    EXPECT_EQ(l.creationText(), (CellRect{2, 2, 36, 20}));
    EXPECT_FALSE(l.uppercase());
    EXPECT_EQ(l.cursorBlinkMs(), 400);
    EXPECT_EQ(l.tileFrameMs(), 350);
    EXPECT_EQ(l.effectStepMs(), 60);
    EXPECT_EQ(l.effectFlashMs(), 180);
    EXPECT_DOUBLE_EQ(l.dungeonScale(), 0.75);
    EXPECT_DOUBLE_EQ(l.dungeonFade(), 0.18);
    EXPECT_DOUBLE_EQ(l.dungeonDark(), 0.35);
    // With nothing configured the result is an empty object and not null, so a caller can look up
    // keys in it straight away.
    EXPECT_TRUE(l.controls().is_object() && l.controls().empty());
    // The default depends on the name: these three are black, while the names in the next loop are
    // white, including one the layout does not know.
    for (const char* name : {"background", "letterbox", "highlight_fg"}) {
        EXPECT_EQ(l.color(name), Color::black()) << name;
    }
    for (const char* name : {"highlight_bg", "frame", "frame_edge", "text", "prompt", "dim",
                             "status_dead", "active_marker", "title_credit", "unknown"}) {
        EXPECT_EQ(l.color(name), Color::white()) << name;
    }
    // Nothing gives the required rectangles: the empty layout is not fit for use.
    EXPECT_FALSE(l.check().empty());
    // The streamed front() is evaluated only when the expectation fails, which is when the list
    // has a first line. Calling it on the empty list of a passing run would be undefined.
    EXPECT_TRUE(minimal().check().empty()) << minimal().check().front();
}

// Covers both halves of the merge rule. In "map" only tilesWide changes, from 11 to 13, while x
// and cellSize survive from the base; the "boxes" array is replaced whole, so the overlay's empty
// list leaves no box.
TEST(ScreenLayoutMerge, ObjectsMergeKeyByKeyAndEverythingElseReplaces) {
    Json base = json(R"({"map": {"x": 4, "tilesWide": 11, "cellSize": 16},
                         "boxes": [{"col": 0, "row": 0, "cols": 40, "rows": 24}],
                         "location": {"col": 5, "row": 20, "cols": 10},
                         "colors": {"text": "#FF0000"}})");
    // Kept for the comparisons after the merge, which show that overlay() returns a new layout and
    // leaves the one it is called on as it was.
    Json baseCopy = base;
    ScreenLayout layout(base);
    ScreenLayout merged = layout.overlay(json(R"({"map": {"tilesWide": 13}, "boxes": [],
        "location": null, "colors": {"dim": "#00FF00"}, "extra": 1})"));
    EXPECT_EQ(merged.mapTilesWide(), 13);
    EXPECT_EQ(merged.mapX(), 4);
    EXPECT_EQ(merged.cellSize(), 16);
    EXPECT_TRUE(merged.boxes().empty());
    // The overlay's null replaces the base's object, so the getter gives the built-in default and
    // not the base's column 5, row 20. An overlay can use this to undo a base setting.
    EXPECT_EQ(merged.location(), (CellRect{1, 23, 22, 1}));  // null counts as missing
    EXPECT_EQ(merged.color("text"), Color::rgb(255, 0, 0));
    EXPECT_EQ(merged.color("dim"), Color::rgb(0, 255, 0));
    // Base keys keep their places; new keys follow.
    std::vector<std::string> keys;
    // begin() and end() come from two separate calls, so this loop is valid only while json()
    // returns a reference to one stored object. If it returned a copy, the iterators would belong
    // to different objects.
    for (auto it = merged.json().begin(); it != merged.json().end(); ++it)
        keys.push_back(it.key());
    // The nulled "location" still holds its place as a key, and "extra", which no getter here
    // reads, is kept as well.
    EXPECT_EQ(keys, (std::vector<std::string>{"map", "boxes", "location", "colors", "extra"}));
    // Neither input changed.
    EXPECT_EQ(layout.json(), baseCopy);
    EXPECT_EQ(layout.mapTilesWide(), 11);
    EXPECT_EQ(layout.boxes().size(), 1u);
    // An overlay that is no object is not applied.
    EXPECT_EQ(layout.overlay(json("[1, 2]")).json(), baseCopy);
}

// The first two bad texts are not complete JSON; the other four are valid JSON of the wrong kind.
// Both sorts must give no layout and a non-empty error, so a caller can test either one.
TEST(ScreenLayoutParse, BaseTextMustHoldAnObject) {
    EXPECT_TRUE(ScreenLayout::parse(kMinimal).layout);
    for (const char* text : {"", "{", "[]", "\"layout\"", "3", "null"}) {
        LayoutParseResult result = ScreenLayout::parse(text);
        EXPECT_FALSE(result.layout) << text;
        EXPECT_FALSE(result.error.empty()) << text;
    }
}

TEST(ScreenLayoutRects, DefaultsAndStrictIntegers) {
    // Only col and row are needed for a rectangle: the roster leaves out cols and rows and gets 1
    // for each. The status has the same position but writes its column as 3.0, which the parser
    // stores as a real, so it is a problem even though its value is whole.
    ScreenLayout l(json(R"({"roster": {"col": 3, "row": 4},
                            "status": {"col": 3.0, "row": 4},
                            "title": {"scene": {}},
                            "creation": {"text": {}, "title": {"col": 2, "row": 1, "cols": 9}}})"));
    EXPECT_EQ(l.roster(), (CellRect{3, 4, 1, 1}));
    // An empty scene object gives the default scene, and check() accepts it. The equally empty
    // creation.text is reported further down, so the two keys follow different rules.
    EXPECT_EQ(l.titleScene(), (CellRect{1, 3, 38, 10}));
    EXPECT_EQ(l.creationTitle(), (CellRect{2, 1, 9, 1}));
    // A null size counts as missing, so it becomes 1 and does not spoil the rectangle. A missing
    // or mistyped col, as in the lines below, yields no rectangle at all.
    EXPECT_EQ(CellRect::fromJson(json(R"({"col": 3, "row": 4, "cols": null})")),
              (CellRect{3, 4, 1, 1}));
    EXPECT_FALSE(CellRect::fromJson(json(R"({"col": 3.0, "row": 4})")));
    EXPECT_FALSE(CellRect::fromJson(json(R"({"col": 3e0, "row": 4})")));
    EXPECT_FALSE(CellRect::fromJson(json(R"({"row": 4})")));
    EXPECT_FALSE(CellRect::fromJson(json("[3, 4]")));
    // Oversized and negative values stand as they are.
    EXPECT_EQ(CellRect::fromJson(json(R"({"col": -3, "row": 400, "cols": -1, "rows": 999})")),
              (CellRect{-3, 400, -1, 999}));
    std::vector<std::string> problems = l.check();
    // Matches by the start of the line only, so "title.scene" also covers problems with keys
    // inside the scene. That makes the negative check below stricter: nothing under that path may
    // be reported.
    auto mentions = [&](std::string_view path) {
        for (const std::string& p : problems) {
            if (p.starts_with(path)) return true;
        }
        return false;
    };
    EXPECT_TRUE(mentions("status.col"));
    EXPECT_TRUE(mentions("creation.text.col"));  // an empty object is no default there
    EXPECT_FALSE(mentions("title.scene"));
}

// A slot is a rectangle plus a flag for right alignment. The flag is set only by the exact
// lower-case text "right"; "RIGHT" or a number leaves it false but still makes a slot, so a bad
// align does not lose the coordinate.
TEST(ScreenLayoutCoordSlots, OnlyObjectsMakeSlots) {
    struct Case {
        const char* value;
        std::optional<CoordSlot> expected;
    };
    for (const Case& c : std::vector<Case>{
             {"7", std::nullopt},
             {"\"x\"", std::nullopt},
             {"null", std::nullopt},
             {R"({"col": 30, "row": 24, "align": "right"})", CoordSlot{{30, 24, 1, 1}, true}},
             {R"({"col": 30, "row": 24, "align": "RIGHT"})", CoordSlot{{30, 24, 1, 1}, false}},
             {R"({"col": 2, "row": 0, "cols": 4, "align": 1})", CoordSlot{{2, 0, 4, 1}, false}},
         }) {
        // The case's value is pasted in as raw JSON, which is why the texts in the table carry
        // their own escaped quotes.
        ScreenLayout l(json(std::string(R"({"coordX": )") + c.value + "}"));
        EXPECT_EQ(l.coordX(), c.expected) << c.value;
    }
}

// A colour is a text of exactly seven characters: the hash and six hex digits of either case. The
// entries with a minus sign or a space have the right length, but number parsers such as strtol
// accept both characters, so each digit has to be tested by itself. The number 8453888 equals
// 0x80FF00 and is still refused, because only texts count.
TEST(ScreenLayoutColors, HashAndSixHexDigitsElseFallback) {
    struct Case {
        const char* value;
        Color expected;
    };
    for (const Case& c : std::vector<Case>{
             {"\"#80ff00\"", Color::rgb(128, 255, 0)},
             {"\"#80FF00\"", Color::rgb(128, 255, 0)},
             {"\"#000000\"", Color::black()},
             {"\"80FF00\"", Color::white()},
             {"\"#80FF0\"", Color::white()},
             {"\"#80FF00FF\"", Color::white()},
             {"\"#80FG00\"", Color::white()},  // a non-hex digit anywhere
             {"\"#-80FF0\"", Color::white()},
             {"\"# 80FF0\"", Color::white()},
             {"8453888", Color::white()},
             {"null", Color::white()},
         }) {
        ScreenLayout l(json(std::string(R"({"colors": {"text": )") + c.value + "}}"));
        EXPECT_EQ(l.color("text"), c.expected) << c.value;
    }
    ScreenLayout l(json(R"({"colors": {"text": "#123456"}})"));
    EXPECT_EQ(l.color("background"), Color::black());
    // A fallback passed by the caller takes the place of the built-in default, here black for the
    // background. It does not override a valid colour in the layout, as the next line shows.
    EXPECT_EQ(l.color("background", Color::rgb(1, 2, 3)), Color::rgb(1, 2, 3));
    EXPECT_EQ(l.color("text", Color::black()), Color::rgb(0x12, 0x34, 0x56));
}

TEST(ScreenLayoutValues, NumbersTitlesAndFlags) {
    // The fade is written as the integer 1 on purpose: where a real is expected an integer is
    // accepted too, while the reverse, a real for an integer, is not.
    ScreenLayout l(json(R"({"dungeon": {"fade": 1, "scale": 0.5},
                            "title": {"panMs": 900, "name": {"row": 1, "scale": 3},
                                      "menu": {"row": 15}, "credit": {"row": 21}},
                            "text": {"uppercase": true, "cursorBlinkMs": 250},
                            "map": {"tilesWide": 13, "tilesHigh": 9}})"));
    EXPECT_DOUBLE_EQ(l.dungeonFade(), 1.0);
    EXPECT_DOUBLE_EQ(l.dungeonScale(), 0.5);
    EXPECT_EQ(l.titlePanMs(), 900);
    EXPECT_EQ(l.titleNameRow(), 1);
    EXPECT_EQ(l.titleNameScale(), 3);
    EXPECT_EQ(l.titleMenuRow(), 15);
    EXPECT_EQ(l.titleCreditRow(), 21);
    // The title object is present but has no byline, so defaults apply to each missing key and not
    // only when the whole section is absent.
    EXPECT_EQ(l.titleBylineRow(), 2);
    EXPECT_TRUE(l.uppercase());
    EXPECT_EQ(l.cursorBlinkMs(), 250);
    EXPECT_EQ(l.mapTilesWide(), 13);
    EXPECT_EQ(l.mapTilesHigh(), 9);  // shorter than wide is fine
    EXPECT_EQ(l._title("name").value("scale", 0), 3);
}

// Each overlay below is laid over a layout fit for use. An overlay with a path
// must fail check() with a line about that key; one without must pass, since
// nothing it holds breaks a painter. No getter may fail on any of them.
TEST(ScreenLayoutCheck, RejectsOnlyWhatBreaksThePainters) {
    struct Case {
        // Held as a parsed value and not as text, because JSON has no notation for infinity and
        // two of the cases need it; those build the object directly.
        Json overlay;
        std::string path;  // empty: the overlay passes
    };
    const double infinity = std::numeric_limits<double>::infinity();
    const std::string pass;
    // Many cases sit right at a limit. With the default height of 200, an originY of 177 leaves 23
    // pixels, one short of three rows of 8, while 176 leaves exactly 24 and passes. A box at
    // column 250 with 10 columns ends at 260, past the grid's 256, but a rule at column 255 with 1
    // column ends at 256 and fits. A tilesHigh of 12 is refused only because it exceeds the
    // default tilesWide of 11. When a limit moves, both neighbours have to move with it.
    std::vector<Case> cases{
        // Screen sizes: divisors and allocated, so positive and capped.
        {json(R"({"screen": {"width": 0}})"), "screen.width"},
        {json(R"({"screen": {"height": -200}})"), "screen.height"},
        {json(R"({"screen": {"width": 100000}})"), "screen.width"},
        {json(R"({"screen": 320})"), "screen"},
        {json(R"({"screen": {"width": 2048, "height": 24}})"), pass},
        // The pages, the help box and the reader need three rows below the origin.
        {json(R"({"screen": {"originY": 177}})"), "screen.originY"},
        {json(R"({"screen": {"height": 40, "originY": 17}})"), "screen.originY"},
        {json(R"({"screen": {"originY": 99999999999}})"), "screen.originY"},
        {json(R"({"screen": {"originY": 176}})"), pass},
        {json(R"({"screen": {"originY": -99999999999, "originX": 5000000}})"), pass},
        // Wrong types and reals for integers.
        {json(R"({"map": {"x": "8"}})"), "map.x"},
        {json(R"({"map": {"x": 8.0}})"), "map.x"},
        {json(R"({"text": {"uppercase": "yes"}})"), "text.uppercase"},
        // Integers far past a million where nothing divides by them.
        {json(R"({"map": {"x": -1000000000, "y": 9000000000000}})"), pass},
        {json(R"({"title": {"name": {"row": 5000000}, "menu": {"row": -5000000}}})"), pass},
        // The map view: divisors and allocated sizes; never taller than the
        // game's square view, but it may show no rows at all.
        {json(R"({"map": {"cellSize": 0}})"), "map.cellSize"},
        {json(R"({"map": {"cellSize": 5000}})"), "map.cellSize"},
        {json(R"({"map": {"tilesWide": 0}})"), "map.tilesWide"},
        {json(R"({"map": {"tilesWide": 257, "tilesHigh": 1}})"), "map.tilesWide"},
        {json(R"({"map": {"tilesHigh": -1}})"), "map.tilesHigh"},
        {json(R"({"map": {"tilesHigh": 12}})"), "map.tilesHigh"},
        {json(R"({"map": {"tileArtSize": -32}})"), "map.tileArtSize"},
        {json(R"({"map": {"peerCells": 0}})"), "map.peerCells"},
        {json(R"({"map": {"peerCells": 100000}})"), "map.peerCells"},
        {json(R"({"map": {"tilesWide": 256, "tilesHigh": 0}})"), pass},
        // Divisors of the clock; timer lengths, which are not divisors.
        {json(R"({"text": {"cursorBlinkMs": 0}})"), "text.cursorBlinkMs"},
        {json(R"({"animation": {"tileFrameMs": -350}})"), "animation.tileFrameMs"},
        {json(R"({"title": {"panMs": 0}})"), "title.panMs"},
        {json(R"({"animation": {"effectStepMs": 0, "effectFlashMs": 0}})"), pass},
        {json(R"({"animation": {"effectStepMs": -60, "effectFlashMs": 99999999}})"), pass},
        {json(R"({"title": {"panMs": 99999999999}, "text": {"cursorBlinkMs": 5000000}})"), pass},
        // The title's name: any scale draws safely (0 draws nothing).
        {json(R"({"title": {"name": {"scale": 0}}})"), pass},
        {json(R"({"title": {"name": {"scale": 65}}})"), pass},
        {json(R"({"title": {"name": {"scale": 1000000000}}})"), pass},
        {json(R"({"title": {"name": 2}})"), "title.name"},
        // Required rectangles.
        {json(R"({"messages": null})"), "messages.col"},
        {json(R"({"roster": [25, 1, 14, 9]})"), "roster"},
        {json(R"({"status": {"col": 25.5, "row": 10}})"), "status.col"},
        {json(R"({"rosterTitle": {"row": null}})"), "rosterTitle.row"},
        {json(R"({"location": 5})"), "location"},
        {json(R"({"scrollMark": {"col": "24", "row": 11}})"), "scrollMark.col"},
        {json(R"({"coordX": {"row": 24}})"), "coordX.col"},
        {json(R"({"creation": {"text": {}}})"), "creation.text.col"},
        {json(R"({"creation": 1})"), "creation"},
        {json(R"({"title": {"scene": {"col": 1}}})"), "title.scene.row"},
        // Text rectangles: no negative sizes (the labels' clamps would cross);
        // the status line needs a column; the log's and the pages' areas are
        // sized from 1 to 256 cells.
        {json(R"({"status": {"col": 25, "row": 10, "cols": 0}})"), "status.cols"},
        {json(R"({"rosterTitle": {"col": 25, "row": 0, "cols": -1}})"), "rosterTitle.cols"},
        {json(R"({"roster": {"col": 25, "row": 1, "cols": 14, "rows": -9}})"), "roster.rows"},
        {json(R"({"scrollMark": {"col": 24, "row": 11, "cols": -15}})"), "scrollMark.cols"},
        {json(R"({"location": {"col": 1, "row": 23, "cols": -2}})"), "location.cols"},
        {json(R"({"level": {"col": 11, "row": 0, "rows": -1}})"), "level.rows"},
        {json(R"({"coordY": {"col": 30, "row": 24, "cols": -1}})"), "coordY.cols"},
        {json(R"({"creation": {"title": {"col": 1, "row": 0, "cols": -38}}})"),
         "creation.title.cols"},
        {json(R"({"messages": {"col": 1, "row": 1, "cols": 0, "rows": 3}})"), "messages.cols"},
        {json(R"({"messages": {"col": 1, "row": 1, "cols": 20, "rows": 0}})"), "messages.rows"},
        {json(R"({"messages": {"col": 1, "row": 1, "cols": 20, "rows": 100000}})"),
         "messages.rows"},
        {json(R"({"creation": {"text": {"col": 2, "row": 2, "cols": 0}}})"), "creation.text.cols"},
        {json(R"({"rosterTitle": {"col": 25, "row": 0, "cols": 0},
                  "location": {"col": 99999999999, "row": -99999999999, "cols": 0, "rows": 0}})"),
         pass},
        {json(R"({"status": {"col": 25, "row": 10, "cols": 1}})"), pass},
        {json(R"({"messages": {"col": -3, "row": 1, "cols": 256, "rows": 256}})"), pass},
        // Frame boxes inside the frame's grid of 256 by 256 cells; rules too,
        // when they draw anything.
        {json(R"({"boxes": {"col": 0}})"), "boxes"},
        {json(R"({"boxes": [5]})"), "boxes[0]"},
        {json(R"({"boxes": [{"col": 250, "row": 0, "cols": 10, "rows": 2}]})"), "boxes[0]"},
        {json(R"({"boxes": [{"col": -1, "row": 0, "cols": 10, "rows": 2}]})"), "boxes[0].col"},
        {json(R"({"boxes": [{"col": 0, "row": 0, "cols": 0, "rows": 2}]})"), "boxes[0].cols"},
        {json(R"({"boxes": [{"col": 0, "row": 0, "cols": 4, "rows": 999999}]})"), "boxes[0]"},
        {json(R"({"hlines": [{"col": 0, "row": 300, "cols": 4}]})"), "hlines[0]"},
        {json(R"({"hlines": [{"col": -1, "row": 3, "cols": 4}]})"), "hlines[0]"},
        {json(R"({"hlines": [{"col": 0, "row": 3, "cols": "4"}]})"), "hlines[0].cols"},
        {json(R"({"creation": {"box": {"col": 0, "row": 0, "cols": 300, "rows": 4}}})"),
         "creation.box"},
        {json(R"({"title": {"scene": {"col": 1, "row": -3, "cols": 38, "rows": 10}}})"),
         "title.scene.row"},
        {json(R"({"boxes": [{"col": 0, "row": 0, "cols": 256, "rows": 256}],
                  "hlines": [{"col": 255, "row": 255, "cols": 1, "rows": -7}]})"),
         pass},
        {json(R"({"hlines": [{"col": 3, "row": 4, "cols": 0}, {"col": -9, "row": 9999, "cols": -5},
                             {"col": 0, "row": 0, "cols": -99999999999}]})"),
         pass},
        // Dungeon view numbers: finite, the depth scale above 0; fade and
        // darkness of any sign, since the brightness is clamped.
        {json(R"({"dungeon": {"scale": 0}})"), "dungeon.scale"},
        {json(R"({"dungeon": {"scale": -0.5}})"), "dungeon.scale"},
        {json(R"({"dungeon": {"dark": "dim"}})"), "dungeon.dark"},
        {Json{{"dungeon", {{"scale", infinity}}}}, "dungeon.scale"},
        {Json{{"dungeon", {{"fade", -infinity}}}}, "dungeon.fade"},
        {json(R"({"dungeon": {"fade": -0.1, "dark": -2}})"), pass},
        {json(R"({"dungeon": {"fade": 0, "dark": 0, "scale": 3}})"), pass},
        // Colours: the object itself must be one; a bad colour falls back.
        {json(R"({"colors": ["#FFFFFF"]})"), "colors"},
        {json(R"({"colors": {"text": "not a colour"}, "coordX": 5})"), pass},
        // The control pad's settings.
        {json(R"({"controls": []})"), "controls"},
        {json(R"({"controls": {"pressedMs": "120"}})"), "controls.pressedMs"},
        {json(R"({"controls": {"keys": "ABC"}})"), "controls.keys"},
        {json(R"({"controls": {"keys": ["A", 1]}})"), "controls.keys[1]"},
        {json(R"({"controls": {"digitKeys": [null]}})"), "controls.digitKeys[0]"},
        {json(R"({"controls": {"colors": 3}})"), "controls.colors"},
        {json(R"({"controls": {"sides": []}})"), "controls.sides"},
        {json(R"({"controls": {"sides": {"left": -1}}})"), "controls.sides.left"},
        {json(R"({"controls": {"sides": {"right": 1.5}}})"), "controls.sides.right"},
        {json(R"({"controls": {"bottom": {"height": "tall"}}})"), "controls.bottom.height"},
        {json(R"({"controls": {"bottom": {"height": 5000}}})"), "controls.bottom.height"},
        {json(R"({"controls": {"sides": {"dpad": {"cell": -1}}}})"), "controls.sides.dpad.cell"},
        {json(R"({"controls": {"bottom": {"dpad": {"x": "0"}}}})"), "controls.bottom.dpad.x"},
        {json(R"({"controls": {"bottom": {"keys": []}}})"), "controls.bottom.keys"},
        {json(R"({"controls": {"bottom": {"keys": {"w": 99999}}}})"), "controls.bottom.keys.w"},
        {json(R"({"controls": {"sides": {"keys": {"cols": "6"}}}})"), "controls.sides.keys.cols"},
        {json(R"({"controls": {"pressedMs": 0, "sides": {"dpad": {"cell": 0},
                                                         "keys": {"w": 0, "h": 0}}}})"),
         pass},
        {json(R"({"controls": {"pressedMs": -5, "bottom": {"kbd": {"w": 0, "h": -3, "x": "left"}},
                               "sides": {"kbd": [1, 2]}}})"),
         pass},
        {json(R"({"controls": {"keys": [], "sides": {"left": 0, "dpad": {"x": -99999999999}},
                               "bottom": {"keys": {"cols": 0, "y": 99999999999}}}})"),
         pass},
    };
    for (const Case& c : cases) {
        // Merging means a case names only the keys it changes: a rosterTitle of just a null row
        // keeps its column from minimal(). A null or an array replaces the whole rectangle. A null
        // "messages" then counts as missing and is reported at its first required key,
        // messages.col, but the array for "roster" is the wrong type and is reported at "roster"
        // itself.
        ScreenLayout merged = minimal().overlay(c.overlay);
        std::vector<std::string> problems = merged.check();
        // Collects the full list for the failure message, so a case that fails shows what check()
        // reported in place of the expected line.
        std::ostringstream all;
        for (const std::string& p : problems)
            all << "\n  " << p;
        if (c.path.empty()) {
            EXPECT_TRUE(problems.empty())
                << c.overlay.dump() << " should pass; problems:" << all.str();
        } else {
            bool found = false;
            // The colon makes the path match in full. Without it, a case expecting "boxes[0]"
            // would also be satisfied by a line about "boxes[0].cols", and the test could not tell
            // which key was blamed.
            for (const std::string& p : problems)
                found = found || p.starts_with(c.path + ":");
            EXPECT_TRUE(found) << c.overlay.dump() << " should be rejected at " << c.path
                               << "; problems:" << all.str();
        }
        // Runs for rejected overlays as well as accepted ones: a getter has to cope with bad
        // values by itself, whether or not anyone called check() first.
        EXPECT_NO_THROW(readEverything(merged)) << c.overlay.dump();
    }
}

// Shows what the getters return once check() has refused the values. A bad value is replaced on
// its own, so the good keys beside it still count: tilesWide stays 9 although cellSize next to it
// falls back to 16.
TEST(ScreenLayoutCheck, GettersGiveDefaultsForRejectedValues) {
    ScreenLayout l = minimal().overlay(json(R"({
        "map": {"cellSize": 0, "tilesWide": 9, "tilesHigh": 12, "x": "left"},
        "animation": {"tileFrameMs": 0}, "text": {"cursorBlinkMs": -1},
        "messages": {"col": 2, "row": 3, "cols": 0, "rows": 5},
        "boxes": [{"col": 0, "row": 0, "cols": 4, "rows": 4}, {"col": 250, "row": 0, "cols": 9},
                  "box", {"col": 1, "row": 1, "cols": 2, "rows": 2}],
        "coordY": {"row": 3}, "dungeon": {"scale": -1}, "screen": [1]})"));
    EXPECT_EQ(l.cellSize(), 16);
    EXPECT_EQ(l.mapTilesWide(), 9);
    EXPECT_EQ(l.mapTilesHigh(), 9);  // never taller than the square view
    EXPECT_EQ(l.mapX(), 8);
    EXPECT_EQ(l.tileFrameMs(), 350);
    EXPECT_EQ(l.cursorBlinkMs(), 400);
    // Only the unusable size is raised, from 0 to 1 column; the position and the 5 rows are kept,
    // and the rectangle does not fall back as a whole.
    EXPECT_EQ(l.messages(), (CellRect{2, 3, 1, 5}));
    // Bad entries are dropped one by one and the rest keep their order. The second box would end
    // at column 259, past 256, and the third is a text, so the first and the last remain.
    EXPECT_EQ(l.boxes(), (std::vector<CellRect>{{0, 0, 4, 4}, {1, 1, 2, 2}}));
    EXPECT_FALSE(l.coordY());
    EXPECT_DOUBLE_EQ(l.dungeonScale(), 0.75);
    EXPECT_EQ(l.width(), 320);
}

// Integers that nothing divides by are taken whatever their size, and read
// saturated, so that pixel arithmetic on them stays far from overflow.
TEST(ScreenLayoutValues, HugeIntegersReadSaturated) {
    // The test compares with the constant and not a literal. The title row of 1000001 below must
    // still read as this limit, so raising the limit above that number would break the test.
    const int most = ScreenLayout::kMaxValue;
    // The map's x and y are the two ends of the signed 64-bit range. The name's scale is 2 to the
    // 64th minus 1, which fits only an unsigned type; converted to a signed one first, it would
    // turn into -1 and not reach the upper limit.
    ScreenLayout l = minimal().overlay(json(R"({
        "screen": {"originX": -99999999999, "originY": -5000000},
        "map": {"x": 9223372036854775807, "y": -9223372036854775808},
        "title": {"name": {"scale": 18446744073709551615, "row": 1000001}},
        "animation": {"effectStepMs": -7},
        "location": {"col": 99999999999, "row": -2, "cols": 5000000},
        "hlines": [{"col": -3000000, "row": 2, "cols": -1}]})"));
    // Such sizes are legal where nothing divides by them, so check() must accept what the getters
    // then cut down. The ASSERT stops here because the values below mean little if the overlay was
    // refused.
    ASSERT_TRUE(l.check().empty()) << l.check().front();
    EXPECT_EQ(l.originX(), -most);
    EXPECT_EQ(l.originY(), -most);
    EXPECT_EQ(l.mapX(), most);
    EXPECT_EQ(l.mapY(), -most);
    EXPECT_EQ(l.titleNameScale(), most);
    EXPECT_EQ(l.titleNameRow(), most);
    EXPECT_EQ(l.effectStepMs(), -7);
    // Each member is limited by itself: col and cols reach the limit, row keeps its small negative
    // value, and the absent rows becomes 1.
    EXPECT_EQ(l.location(), (CellRect{most, -2, most, 1}));
    // A rule with a negative length draws nothing but stays in the list, so whoever walks the list
    // has to expect sizes below 1.
    EXPECT_EQ(l.hlines(), (std::vector<CellRect>{{-most, 2, -1, 1}}));
    EXPECT_EQ(CellRect::fromJson(json(R"({"col": -99999999999, "row": 4, "rows": 3000000})")),
              (CellRect{-most, 4, 1, most}));
    // The pad reads its own settings, through the same rule.
    Json pad = json(R"({"x": 99999999999, "y": -12, "w": "wide", "h": null})");
    // Saturation applies only to integers. A text, a null and a missing key each give the fallback
    // passed as the third argument, as the last three lines show.
    EXPECT_EQ(ScreenLayout::intIn(pad, "x", 0), most);
    EXPECT_EQ(ScreenLayout::intIn(pad, "y", 0), -12);
    EXPECT_EQ(ScreenLayout::intIn(pad, "w", 35), 35);
    EXPECT_EQ(ScreenLayout::intIn(pad, "h", 24), 24);
    EXPECT_EQ(ScreenLayout::intIn(pad, "missing", 6), 6);
}

// A hostile overlay of many problems is checked in linear time: every line is
// kept once, in order, and the whole takes a moment, not minutes.
TEST(ScreenLayoutCheck, AnOverlayWithManyRepeatedProblemsIsCheckedQuickly) {
    // Each list adds this many problems, 160,000 in all. Comparing each new line with all earlier
    // ones would need about 12.8 billion text comparisons, enough for a quadratic check to overrun
    // the time limit below.
    constexpr std::size_t kBad = 80'000;
    std::string text = R"({"boxes": [)";
    for (std::size_t i = 0; i < kBad; ++i)
        text += i == 0 ? "5" : ",5";
    text += R"(], "controls": {"keys": [)";
    for (std::size_t i = 0; i < kBad; ++i)
        text += i == 0 ? "1" : ",1";
    text += "]}}";
    // Each list takes 159,999 characters, one digit per entry and a comma between entries. The
    // keys and brackets around them bring the text to 320,037, just over the bound.
    ASSERT_GE(text.size(), 320'000u);
    ScreenLayout merged = minimal().overlay(json(text));

    // The clock starts after parsing and merging, so only check() is timed. A steady clock is used
    // because a system clock may be set back or forward during the run.
    const auto begin = std::chrono::steady_clock::now();
    std::vector<std::string> problems = merged.check();
    const auto seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();

    // An ASSERT, because the lines below index into the list and would read past its end if it
    // were shorter. One line per bad entry also shows that the report is not cut off at some
    // maximum.
    ASSERT_EQ(problems.size(), 2 * kBad);
    EXPECT_EQ(problems.front(), "boxes[0]: must be an object");
    // Indices start at 0, so the last box is 79999. The box problems fill the first half of the
    // list and the key problems the second, which fixes the order in which check() visits the
    // sections.
    EXPECT_EQ(problems[kBad - 1], "boxes[79999]: must be an object");
    EXPECT_EQ(problems[kBad], "controls.keys[0]: must be a text");
    EXPECT_EQ(problems.back(), "controls.keys[79999]: must be a text");
    // A set drops duplicates, so equal sizes mean that no line occurs twice.
    EXPECT_EQ(std::set<std::string>(problems.begin(), problems.end()).size(), problems.size());
    // Checked against every earlier problem, this overlay took minutes; once
    // each it takes a few seconds even under the sanitizers on a busy machine.
    EXPECT_LT(seconds, 60.0);
    EXPECT_TRUE(merged.boxes().empty());
}

// If the file cannot be opened, the failure is recorded here and the empty text goes on to
// parse(), which returns no layout. Callers therefore have to assert on the layout before they
// dereference it.
LayoutParseResult packagedLayout() {
    std::ifstream in(std::string(QUILLMOOR_BUNDLE_DIR) + "/assets/ui/layout.json");
    EXPECT_TRUE(in);
    std::stringstream text;
    text << in.rdbuf();
    return ScreenLayout::parse(text.str());
}

TEST(ScreenLayoutCheck, PackagedBaseLayoutIsFitForUse) {
    LayoutParseResult parsed = packagedLayout();
    ASSERT_TRUE(parsed.layout) << parsed.error;
    std::vector<std::string> problems = parsed.layout->check();
    EXPECT_TRUE(problems.empty()) << problems.front();
    const ScreenLayout& l = *parsed.layout;
    // check() accepts a layout without boxes or controls, as minimal() shows, so their presence in
    // the packaged file has to be asked for separately.
    EXPECT_FALSE(l.boxes().empty());
    const Json& controls = l.controls();
    EXPECT_FALSE(controls.value("keys", Json::array()).empty());
    EXPECT_FALSE(controls.value("digitKeys", Json::array()).empty());
}

// A rectangle in logical pixels, right and bottom edges excluded.
struct Area {
    std::string name;
    int x, y, w, h;
    // The comparisons are strict, so areas that merely touch do not overlap: one that spans x 0 to
    // 8 and one that starts at 8 give 8 < 8, which is false.
    bool overlaps(const Area& o) const {
        return x < o.x + o.w && o.x < x + w && y < o.y + o.h && o.y < y + h;
    }
    // Unlike overlaps(), this allows equal edges, so an area that fills its container exactly
    // still counts as inside.
    bool within(const Area& o) const {
        return x >= o.x && y >= o.y && x + w <= o.x + o.w && y + h <= o.y + o.h;
    }
};

std::ostream& operator<<(std::ostream& out, const Area& a) {
    return out << a.name << " (" << a.x << ", " << a.y << ", " << a.w << " by " << a.h << ")";
}

// The base layout is content, and nothing else checks its geometry: the map
// view, the roster, the status line and the message area must each have the
// screen to themselves, clear of the frame's lines, with the labels set into
// those lines; and each placement of the control pad must keep its direction
// pad and key grid apart, inside its own strip or columns.
TEST(ScreenLayoutBase, PanelsAndPadButtonsSitApart) {
    LayoutParseResult parsed = packagedLayout();
    ASSERT_TRUE(parsed.layout) << parsed.error;
    const ScreenLayout& l = *parsed.layout;
    const int ox = l.originX(), oy = l.originY(), W = l.width(), H = l.height();
    const Area screen{"screen", 0, 0, W, H};
    // Turns a rectangle in cells of 8 pixels into screen pixels. With the origin at 0, a roster at
    // column 25, row 1 of 14 by 9 cells becomes x 200, y 8, 112 wide and 72 high.
    auto cells = [&](std::string name, const CellRect& r) {
        return Area{std::move(name), ox + 8 * r.col, oy + 8 * r.row, 8 * r.cols, 8 * r.rows};
    };

    // The map is given in pixels and in tiles of cellSize, not in 8-pixel cells, so it is worked
    // out by hand: with the default numbers it runs from 8 to 8 + 16 * 11 = 184. The origin is
    // added to it just as cells() does for the others.
    std::vector<Area> panels{
        {"map", ox + l.mapX(), oy + l.mapY(), l.cellSize() * l.mapTilesWide(),
         l.cellSize() * l.mapTilesHigh()},
        cells("roster", l.roster()),
        cells("status", l.status()),
        cells("messages", l.messages()),
    };
    std::vector<Area> labels{cells("rosterTitle", l.rosterTitle()), cells("location", l.location()),
                             cells("level", l.level()), cells("scrollMark", l.scrollMark())};
    // Coordinate slots are optional in a layout, but the packaged one must have both. The ASSERT
    // also guards the dereference that follows.
    for (auto slot : {l.coordX(), l.coordY()}) {
        ASSERT_TRUE(slot);
        labels.push_back(cells("coordinate", slot->rect));
    }
    // The cells of the frame's boxes and rules.
    std::set<std::pair<int, int>> frame;
    auto line = [&](int col, int row, int cols) {
        for (int c = col; c < col + cols; ++c)
            frame.insert({c, row});
    };
    // Only the outline goes into the set, so a panel may lie inside a box without counting as a
    // collision. A box of 40 by 24 cells adds 2 * 40 + 2 * 22 = 124 cells; the corners are
    // inserted more than once, and the set keeps one of each.
    for (const CellRect& b : l.boxes()) {
        line(b.col, b.row, b.cols);
        line(b.col, b.row + b.rows - 1, b.cols);
        for (int r = b.row; r < b.row + b.rows; ++r) {
            frame.insert({b.col, r});
            frame.insert({b.col + b.cols - 1, r});
        }
    }
    for (const CellRect& h : l.hlines())
        line(h.col, h.row, h.cols);

    for (std::size_t i = 0; i < panels.size(); ++i) {
        EXPECT_TRUE(panels[i].within(screen)) << panels[i];
        // Starting at i + 1 compares each pair once and keeps a panel from being compared with
        // itself.
        for (std::size_t j = i + 1; j < panels.size(); ++j)
            EXPECT_FALSE(panels[i].overlaps(panels[j])) << panels[i] << " and " << panels[j];
        for (auto [col, row] : frame) {
            Area cell{"frame cell", ox + 8 * col, oy + 8 * row, 8, 8};
            EXPECT_FALSE(panels[i].overlaps(cell)) << panels[i] << " and " << cell;
        }
    }
    for (const Area& label : labels) {
        EXPECT_TRUE(label.within(screen)) << label;
        // Walks the label one cell at a time and looks for each in the outline set. The division
        // is exact, because cells() added the origin to a multiple of 8. Only the label's top row
        // is looked at, and a label of no columns is not looked at here at all.
        for (int x = label.x; x < label.x + label.w; x += 8) {
            EXPECT_TRUE(frame.contains({(x - ox) / 8, (label.y - oy) / 8}))
                << label << " leaves the frame's lines at x " << x;
        }
    }

    // The control pad, both placements, with the longer of the two key lists.
    const Json& controls = l.controls();
    // The pad must have room for whichever list is showing, so the grid is measured with the
    // larger count.
    std::size_t keyCount = std::max(controls.value("keys", Json::array()).size(),
                                    controls.value("digitKeys", Json::array()).size());
    ASSERT_GT(keyCount, 0u);
    // A missing key gives an empty object, so the value() calls below can use their defaults. The
    // contains() test has to come first, because indexing a const Json with an absent key is
    // undefined. The result is a copy, independent of the parent.
    auto object = [](const Json& parent, const char* key) {
        return parent.contains(key) ? parent[key] : Json::object();
    };
    for (const char* placement : {"sides", "bottom"}) {
        SCOPED_TRACE(placement);
        const Json p = object(controls, placement);
        const Json dpad = object(p, "dpad");
        const Json keys = object(p, "keys");
        bool sides = std::string(placement) == "sides";
        // The columns left and right matter only for the side placement and the height only for
        // the bottom one; all are read with defaults, so a placement need not set the others'
        // keys.
        int left = p.value("left", 112), right = p.value("right", 108);
        int strip = p.value("height", 120);
        // In the side placement x is measured from the left edge of the left column, so the screen
        // lies between left and left + W and the key column starts where it ends. In the bottom
        // placement both parts share one strip that starts at y = H, just below the screen.
        Area pad = sides ? Area{"left column", 0, 0, left, H} : Area{"strip", 0, H, W, strip};
        Area keyArea = sides ? Area{"right column", left + W, 0, right, H} : pad;
        int c = dpad.value("cell", 36);
        // The direction pad is a square of 3 by 3 buttons, 108 pixels wide for a cell of 36. Its y
        // is given relative to the strip, so H is added for the bottom placement to bring it into
        // the same coordinates as the strip.
        Area arrows{"direction pad", dpad.value("x", 0), dpad.value("y", 0) + (sides ? 0 : H),
                    3 * c, 3 * c};
        // check() accepts a cols of 0, so the value is raised to 1 here; the next line divides by
        // it.
        int cols = std::max(1, keys.value("cols", 6));
        // Rounds up, so a part-filled last row counts in full: 14 keys in 6 columns give (14 + 5)
        // / 6 = 3 rows.
        int rows = int((keyCount + std::size_t(cols) - 1) / std::size_t(cols));
        // With fewer keys than columns only the filled columns count: 4 keys of width 35 take 140
        // pixels even if cols is 6.
        Area grid{"key grid", keyArea.x + keys.value("x", 0), keyArea.y + keys.value("y", 0),
                  keys.value("w", 35) * std::min(cols, int(keyCount)), keys.value("h", 24) * rows};
        EXPECT_TRUE(arrows.within(pad)) << arrows << " outside " << pad;
        EXPECT_TRUE(grid.within(keyArea)) << grid << " outside " << keyArea;
        // This matters most for the bottom strip, where both parts lie in the same area and could
        // each be inside it and still collide.
        EXPECT_FALSE(arrows.overlaps(grid)) << arrows << " and " << grid;
    }
}

}  // namespace
}  // namespace quillmoor
