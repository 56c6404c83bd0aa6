/*
 * Checks the memory of opened modules: a short list of recent ones and the single last one.
 * Opening a module updates both, the encode methods turn them into two separate JSON texts, and
 * decode rebuilds them, dropping what it cannot use. The list runs from newest to oldest, holds
 * four entries at most and has one entry per module. Bundled modules are treated apart: opening
 * one sets the last module but leaves it out of the list, and clearing spares it. The closing test
 * covers the menu, which tells the same two sorts of module apart.
 */
#include "engine/systems/module_history.h"

#include <gtest/gtest.h>

#include "engine/systems/module_menu.h"

namespace quillmoor {
namespace {

// The path serves as title and location alike, which is also what decoding gives for an entry
// stored without a title.
ModuleChoice folder(const std::string& path) {
    return {path, ModuleSourceKind::folder, {}, {}, path};
}

ModuleChoice builtin(const std::string& id) {
    return {id, ModuleSourceKind::bundled, {}, {}, "assets/modules/" + id};
}

// Comparing locations alone checks which modules are listed and in what order, leaving titles to
// checks of their own.
std::vector<std::string> locations(const std::vector<ModuleChoice>& choices) {
    std::vector<std::string> result;
    for (const ModuleChoice& choice : choices)
        result.push_back(choice.location);
    return result;
}

// Of the eight entries three are dropped: an unknown kind, an empty location and a plain string.
// Five good ones remain and E, the fifth, falls off. Bad entries therefore take up none of the
// four places.
TEST(ModuleHistoryDecode, DropsBadEntriesOneByOneAndKeepsFour) {
    const std::string recent = R"([
        {"title": "A", "kind": "folder", "location": "/a"},
        {"title": "bad kind", "kind": "floppy", "location": "/x"},
        {"title": "no location", "kind": "folder", "location": ""},
        "not an object",
        {"title": "B", "kind": "file", "location": "/b.zip"},
        {"title": "C", "kind": "bundled", "location": "assets/modules/c"},
        {"title": "D", "kind": "url", "location": "https://d"},
        {"title": "E", "kind": "folder", "location": "/e"}
    ])";
    // The last module has its own text and need not match the list. This one has no title, so its
    // location stands in.
    ModuleHistory history = ModuleHistory::decode(recent, R"({"kind":"folder","location":"/a"})");
    // A bundled entry found in the stored text stays in the list, although opening a bundled
    // module would not put it there.
    EXPECT_EQ(locations(history.recent),
              (std::vector<std::string>{"/a", "/b.zip", "assets/modules/c", "https://d"}));
    ASSERT_TRUE(history.last);
    EXPECT_EQ(history.last->title, "/a");

    struct Case {
        std::optional<std::string> recent, last;
    };
    // In turn: nothing stored, broken JSON, sound JSON of the wrong shape (an object for the list,
    // an array for the last module), and a last module without a location. Each gives an empty
    // history and no exception.
    for (const Case& c : std::vector<Case>{{std::nullopt, std::nullopt},
                                           {"{oops", "{oops"},
                                           {R"({"kind":"folder","location":"/a"})", "[]"},
                                           {"[]", R"({"kind":"folder"})"}}) {
        ModuleHistory empty = ModuleHistory::decode(c.recent, c.last);
        EXPECT_TRUE(empty.recent.empty());
        EXPECT_FALSE(empty.last);
    }
}

TEST(ModuleHistoryOpened, PutsModulesFirstWithoutDuplicatesAndKeepsFour) {
    ModuleHistory history;
    for (const char* path : {"/1", "/2", "/3", "/4", "/5"})
        history.opened(folder(path));
    // The fifth module pushed out "/1", the oldest.
    EXPECT_EQ(locations(history.recent), (std::vector<std::string>{"/5", "/4", "/3", "/2"}));

    // Opening "/3" again under another title moves it to the front and takes over the new title.
    // The others keep their order, and none is lost because the list does not grow.
    ModuleChoice again = folder("/3");
    again.title = "renamed";
    history.opened(again);
    EXPECT_EQ(locations(history.recent), (std::vector<std::string>{"/3", "/5", "/4", "/2"}));
    EXPECT_EQ(history.recent.front().title, "renamed");
    EXPECT_EQ(history.last, again);

    // A built-in module becomes the last one but never a recent one.
    history.opened(builtin("brinehollow"));
    EXPECT_EQ(locations(history.recent), (std::vector<std::string>{"/3", "/5", "/4", "/2"}));
    EXPECT_EQ(history.last, builtin("brinehollow"));
    // ... and takes a same entry out of the list.
    history.recent.push_back(builtin("zeta"));
    // The entry was put in by hand, as opened itself would not list a bundled module. Decoding can
    // yield such a list.
    history.opened(builtin("zeta"));
    EXPECT_EQ(locations(history.recent), (std::vector<std::string>{"/3", "/5", "/4", "/2"}));
}

TEST(ModuleHistoryClear, KeepsOnlyABuiltInLastModule) {
    ModuleHistory history;
    history.opened(folder("/a"));
    history.clear();
    EXPECT_TRUE(history.recent.empty());
    EXPECT_FALSE(history.last);
    // Without a last module there is no text at all, and decode reads a missing text back as no
    // last module.
    EXPECT_EQ(history.encodeLast(), std::nullopt);

    // Now the folder is in the list and the bundled module is the last one, so clearing must empty
    // the former and spare the latter.
    history.opened(folder("/a"));
    history.opened(builtin("brinehollow"));
    history.clear();
    EXPECT_TRUE(history.recent.empty());
    EXPECT_EQ(history.last, builtin("brinehollow"));
}

TEST(ModuleHistoryEncode, RoundTripsThroughTheStoredTexts) {
    ModuleHistory history;
    history.opened(folder("/a"));
    history.opened({"Zip", ModuleSourceKind::file, "byline", "author", "/z.zip"});
    // The exact text is checked: newest first, keys in the order title, kind, location. A path
    // that is valid UTF-8 gets no locationBytes.
    EXPECT_EQ(history.encodeRecent(),
              R"([{"title":"Zip","kind":"file","location":"/z.zip"},)"
              R"({"title":"/a","kind":"folder","location":"/a"}])");
    ModuleHistory decoded = ModuleHistory::decode(history.encodeRecent(), history.encodeLast());
    EXPECT_EQ(locations(decoded.recent), locations(history.recent));
    EXPECT_EQ(decoded.last->location, "/z.zip");
    EXPECT_EQ(decoded.last->byline, std::nullopt);  // not stored
}

// A Linux path may be any bytes: a folder named "caf" and the Latin-1 byte
// for "e acute" is legal, but no JSON text can hold it. It is stored readable
// and, exactly, in hexadecimal, and reads back byte for byte.
TEST(ModuleHistoryEncode, APathThatIsNotUtf8IsKeptByteForByte) {
    const std::string latin1 = "/home/ana/caf\xE9";
    const std::string zip = "/m/\xFF\xFE.zip";
    ModuleHistory history;
    history.opened({"Caf\xE9", ModuleSourceKind::folder, {}, {}, latin1});
    history.opened({"", ModuleSourceKind::file, {}, {}, zip});
    std::string recent;
    ASSERT_NO_THROW(recent = history.encodeRecent());
    const std::string bad = "\xEF\xBF\xBD";  // U+FFFD in the readable forms
    // Each bad byte becomes its own U+FFFD, so FF FE gives two. The exact form has two small
    // hexadecimal digits per byte: 2f6d2f is "/m/", then fffe, then 2e7a6970 for ".zip". Titles
    // get no such form.
    EXPECT_EQ(recent, R"([{"title":"","kind":"file","location":"/m/)" + bad + bad +
                          R"(.zip","locationBytes":"2f6d2ffffe2e7a6970"},)"
                          R"({"title":"Caf)" + bad +
                          R"(","kind":"folder","location":"/home/ana/caf)" + bad +
                          R"(","locationBytes":"2f686f6d652f616e612f636166e9"}])");
    const ModuleHistory decoded = ModuleHistory::decode(recent, history.encodeLast());
    // Where locationBytes is present and well formed it wins over the readable location, which
    // could not name the real folder any more.
    EXPECT_EQ(locations(decoded.recent), (std::vector<std::string>{zip, latin1}));
    EXPECT_EQ(decoded.last->location, zip);
    EXPECT_EQ(decoded.recent[1].title, "Caf\xEF\xBF\xBD");  // the title only shows

    // Bytes that are not well-formed hexadecimal leave the readable location.
    for (const char* bytes : {"2f6", "2f6g", "", "2F6D"}) {
        // In turn: an odd number of digits, a character that is no digit, no digits, and capitals,
        // which the encoder does not write.
        const Json stored = {{"kind", "folder"}, {"location", "/x"}, {"locationBytes", bytes}};
        EXPECT_EQ(ModuleChoice::fromJson(stored)->location, "/x") << bytes;
    }
}

TEST(ModuleMenuTest, OffersClearingOnlyWithRememberedModules) {
    ModuleMenu menu;
    menu.choices = {builtin("brinehollow"), builtin("alpha")};
    menu.current = builtin("alpha");
    menu.allowFolder = false;
    // Bundled choices do not count as remembered; a single folder among them is enough to change
    // the answer.
    EXPECT_FALSE(menu.hasRecent());
    menu.choices.push_back(folder("/a"));
    EXPECT_TRUE(menu.hasRecent());

    // Filters the choices but carries the current module and the allowFolder setting over
    // unchanged.
    ModuleMenu bundled = menu.bundledOnly();
    EXPECT_EQ(locations(bundled.choices),
              (std::vector<std::string>{"assets/modules/brinehollow", "assets/modules/alpha"}));
    EXPECT_EQ(bundled.current, menu.current);
    EXPECT_FALSE(bundled.allowFolder);
    EXPECT_FALSE(bundled.hasRecent());
}

}  // namespace
}  // namespace quillmoor
