/*
 * Holds the built-in fonts' table and the words by which tiles are named in text.
 * TileNames::describe turns a tile id into a bare name, taking fixed words from a table first and
 * otherwise deriving them from the id. TileNames::withArticle then decides whether a name needs
 * "a", "an" or nothing, by a chain of early returns in which the first rule that fits wins. The
 * tables are constant, and the two lookup containers built from them are made on first use and
 * only read afterwards.
 */
#include "data/builtin_tables.h"

#include <algorithm>
#include <array>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "data/text.h"
#include "data/text_case.h"

namespace quillmoor {
namespace {

// The array's size is written out, so a new row needs the 7 raised as well. An id also becomes
// part of a file name in BuiltinFont::asset, so changing one changes the picture that is asked
// for.
constexpr std::array<BuiltinFont, 7> kFonts{{
    {"classic", "Classic", "square, bold 8-bit computer lettering (the default)"},
    {"fantasy", "Fantasy", "bold serif book-hand with rounded bowls: swords and sorcery"},
    {"scifi", "Sci-fi", "thin, wide, clipped-corner console lettering: space and starships"},
    {"wasteland", "Wasteland", "heavy stencil lettering sprayed on scrap: post-apocalyptic"},
    {"spy", "Typewriter", "thin slab-serif typewriter of a case file: spy, thriller, mystery"},
    {"frontier", "Frontier",
     "wanted-poster wood type, thin stems under heavy slab serifs: westerns"},
    {"cyber", "Cyber", "slanted neon lettering with a glitch-slice break: cyberpunk sprawl"},
}};

// Tile ids whose words cannot be derived from the id itself; an empty text
// marks the floors and backgrounds that Look passes over in silence.
constexpr std::pair<std::string_view, std::string_view> kDescriptions[] = {
    {"black", ""},
    {"blank", ""},
    {"carpet", ""},
    {"carpet_red", ""},
    {"rug", ""},
    {"deck", ""},
    {"tile_floor", ""},
    {"secret_door", "wall"},
    {"door_open", "open door"},
    {"ladder_up", "ladder leading up"},
    {"ladder_down", "ladder leading down"},
    {"dungeon_entrance", "dungeon entrance"},
    {"field_fire", "fire field"},
    {"field_poison", "poison field"},
    {"field_sleep", "sleep field"},
    {"field_energy", "energy field"},
    {"wall_wood", "wooden wall"},
    {"deep_water", "deep water"},
    {"shallow_water", "shallows"},
    {"counter", "counter"},
    {"atm", "cash machine"},
    {"bar_front", "bar"},
    {"bar_shelf", "shelf of bottles"},
    {"capsule_bed", "sleeping capsule"},
    {"car_black", "black car"},
    {"car_blue", "blue car"},
    {"car_red", "red car"},
    {"car_wreck", "wrecked car"},
    {"car_wreck_blue", "wrecked car"},
    {"casino_table", "gaming table"},
    {"clinic_front", "clinic"},
    {"coal_pile", "coal heap"},
    {"container_blue", "cargo container"},
    {"container_red", "cargo container"},
    {"container", "cargo container"},
    {"deck_hatch", "hatch"},
    {"dish", "satellite dish"},
    {"fort_wall", "fort wall"},
    {"gear_pile", "pile of gears"},
    {"gear_wall", "gearwork wall"},
    {"gold_pile", "pile of gold"},
    {"gold_vein", "gold vein"},
    {"hold_gate", "hold grating"},
    {"hotel_front", "hotel"},
    {"hover_car", "hover car"},
    {"hover_car_red", "hover car"},
    {"hover_car_white", "hover car"},
    {"lab_bench", "lab bench"},
    {"maglev_ew", "maglev track"},
    {"maglev_ns", "maglev track"},
    {"mine_rails", "ore rails"},
    {"neon_sign_cyan", "neon sign"},
    {"neon_sign_green", "neon sign"},
    {"neon_sign_pink", "neon sign"},
    {"neon_puddle", "glowing puddle"},
    {"net", "fishing net"},
    {"noodle_stall", "noodle stall"},
    {"oil_drum", "oil drum"},
    {"palm_tree", "palm tree"},
    {"palm", "palm tree"},
    {"park_tree", "tree"},
    {"parking", "parking lot"},
    {"pawn_front", "pawn shop"},
    {"pine_snow", "snowy pines"},
    {"pipe_ew", "pipes"},
    {"pipe_ns", "pipes"},
    {"rail_ew", "rails"},
    {"rail_ns", "rails"},
    {"road_ew", "road"},
    {"road_ns", "road"},
    {"rum_cask", "rum cask"},
    {"salt_flat", "salt flat"},
    {"server_rack", "server rack"},
    {"sheriff_office", "sheriff's office"},
    {"shop_front", "shop"},
    {"synth_tree", "synthetic tree"},
    {"tavern_front", "tavern"},
    {"tower_lit", "lit tower"},
    {"toxic_pool", "toxic pool"},
    {"treasure_x", "an X marked in the sand"},
    {"vent", "vent"},
    {"wanted_poster", "wanted poster"},
    {"longhorns", "longhorn cattle"},
    {"bunk", "bunk bed"},
    {"crates", "stacked crates"},
    {"cobbles", "cobblestones"},
    {"highland", "highlands"},
    {"pinewood", "pine woods"},
    {"shortgrass", "short grass"},
    {"trestle", "trestle bridge"},
};

// Nouns that stand without an article. Entries must be lower case, since they are compared exactly
// with the last word of a lower-cased name. Some, such as "cattle", are plurals that the test for
// a final s would miss.
constexpr std::string_view kMassNouns[] = {
    "air",        "ash",        "asphalt",   "basalt",      "bilge",     "blood",
    "brass",      "brick",      "brine",     "brush",       "brushwood", "bushland",
    "clapboard",  "clinker",    "concrete",  "coral",       "crust",     "current",
    "darkness",   "debris",     "dirt",      "dust",        "earth",     "ether",
    "farmland",   "ferrocrete", "fire",      "flame",       "flames",    "fog",
    "frost",      "fungus",     "glass",     "gold",        "grass",     "grassland",
    "gravel",     "ground",     "haze",      "heath",       "heather",   "ice",
    "iron",       "jungle",     "kelp",      "lava",        "lightning", "machinery",
    "magma",      "marble",     "meltwater", "metal",       "mist",      "moss",
    "mud",        "nothing",    "ocean",     "oil",         "ooze",      "outback",
    "panelling",  "paneling",   "parquet",   "pasture",     "pavement",  "paving",
    "pitch",      "plating",    "powder",    "rainforest",  "resin",     "rock",
    "rubble",     "runoff",     "rust",      "sagebrush",   "salt",      "sand",
    "savanna",    "scree",      "scrub",     "scrubland",   "sea",       "sewage",
    "shortgrass", "sky",        "slag",      "sleet",       "sludge",    "slime",
    "smoke",      "snow",       "space",     "static",      "steam",     "steel",
    "steppe",     "stone",      "swamp",     "taiga",       "tallgrass", "terracotta",
    "timber",     "trash",      "tundra",    "undergrowth", "upland",    "vegetation",
    "waste",      "wasteland",  "water",     "webbing",     "wire",      "wreckage",
    "dockside",   "gas",        "woodland",  "wilderness",  "clover",    "glow",
    "cattle",     "fuel",       "obsidian",  "bloomwood",   "livestock", "foliage"};

// Keys and texts are views of string literals, which live as long as the program, so the map
// copies no text. Ids in the table must stay unique, because the map keeps one text for each.
const std::unordered_map<std::string_view, std::string_view>& descriptions() {
    static const std::unordered_map<std::string_view, std::string_view> table(
        std::begin(kDescriptions), std::end(kDescriptions));
    return table;
}

bool startsWith(std::string_view text, std::string_view prefix) {
    // With a text shorter than the prefix, substr gives just what there is and the comparison
    // fails, so no length check is needed.
    return text.substr(0, prefix.size()) == prefix;
}

bool endsWith(std::string_view text, std::string_view suffix) {
    // The length check has to come first: the unsigned subtraction would wrap on a shorter text,
    // and substr would throw.
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

bool isWordChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The name opens with a word that already counts or determines it.
bool hasDeterminer(std::string_view lower) {
    static constexpr std::string_view kWords[] = {"a",     "an",    "the",  "some", "one",
                                                  "two",   "three", "four", "five", "six",
                                                  "seven", "eight", "nine", "ten",  "nothing"};
    for (std::string_view word : kWords) {
        // Only a whole word counts: "anvil" begins with both "a" and "an", but a letter follows
        // each, so it still gets its article. The words are lower case, so the caller must
        // lower-case the name first.
        if (startsWith(lower, word) &&
            (lower.size() == word.size() || !isWordChar(lower[word.size()]))) {
            return true;
        }
    }
    return false;
}

// The first character is a capital: it changes when lower-cased.
bool startsWithCapital(std::string_view name) {
    std::u16string units = toUtf16(name);
    // A character outside the basic plane takes two UTF-16 units. Both are taken together, since
    // half a pair could not be lower-cased.
    std::size_t first = units.size() > 1 && units[0] >= 0xD800 && units[0] <= 0xDBFF ? 2 : 1;
    std::string head = fromUtf16(std::u16string_view(units).substr(0, first));
    // Digits, signs and an empty name are the same after lower-casing, so they don't count as
    // capitals.
    return toLowerCase(head) != head;
}

std::string_view cutBefore(std::string_view text, std::string_view marker) {
    std::size_t at = text.find(marker);
    return at == std::string_view::npos ? text : text.substr(0, at);
}

// A hyphen ends a word as a blank does, so "half-timber" gives "timber". Blanks at the end must be
// trimmed beforehand, or the result is empty.
std::string_view lastWord(std::string_view head) {
    std::size_t end = head.size();
    std::size_t start = end;
    while (start > 0 && !isAsciiBlank(head[start - 1]) && head[start - 1] != '-')
        --start;
    return head.substr(start, end - start);
}

// Goes by sound before spelling: first words with a silent h, then vowels spoken as "yoo" or
// "wun", and only then the plain vowel letters. So "hourglass" takes "an" and "used car" takes
// "a", though their first letters suggest the opposite.
bool takesAn(std::string_view lower) {
    for (std::string_view prefix : {"hour", "honest", "honor", "honour", "heir"}) {
        if (startsWith(lower, prefix)) return true;
    }
    for (std::string_view prefix :
         {"uni", "use", "usu", "ure", "uto", "eu", "ewe", "one", "once", "u-"}) {
        if (startsWith(lower, prefix)) return false;
    }
    return !lower.empty() &&
           std::string_view("aeiou").find(lower.front()) != std::string_view::npos;
}

}  // namespace

std::string BuiltinFont::asset() const {
    // The classic font's file is named for its cell size, outside the pattern the others follow,
    // as in "assets/fonts/font_fantasy.png".
    if (id == "classic") return "assets/fonts/font_8x8.png";
    return "assets/fonts/font_" + std::string(id) + ".png";
}

// The match is exact, case included. The pointer leads into the constant table, so it stays valid
// and is not the caller's to free; an unknown id gives null.
const BuiltinFont* BuiltinFonts::byId(std::string_view id) {
    for (const BuiltinFont& font : kFonts) {
        if (font.id == id) return &font;
    }
    return nullptr;
}

std::vector<std::string> BuiltinFonts::ids() {
    std::vector<std::string> out;
    out.reserve(kFonts.size());
    for (const BuiltinFont& font : kFonts)
        out.emplace_back(font.id);
    return out;
}

std::span<const BuiltinFont> BuiltinFonts::all() {
    return kFonts;
}

bool isMassNoun(std::string_view word) {
    static const std::unordered_set<std::string_view> set(std::begin(kMassNouns),
                                                          std::end(kMassNouns));
    return set.count(word) != 0;
}

std::string TileNames::describe(std::string_view tileId) {
    // The table goes before every rule below, so its exceptions hold: "treasure_x" would otherwise
    // lose its suffix and read "treasure". An empty text found here is an answer too, and is
    // returned as it is.
    if (auto found = descriptions().find(tileId); found != descriptions().end()) {
        return std::string(found->second);
    }
    // Seven units of prefix and exactly one more: "letter_a" becomes "letter A", while "letter_ab"
    // falls through and becomes "letter ab".
    if (startsWith(tileId, "letter_") && utf16Length(tileId) == 8) {
        return "letter " + toUpperCase(utf16Slice(tileId, 7, 1));
    }
    if (startsWith(tileId, "floor_") || endsWith(tileId, "_floor")) return {};
    std::string_view id = tileId;
    // At most one suffix goes, so "fence_ns" reads "fence". The size check keeps an id that is
    // nothing but a suffix from ending up empty.
    for (std::string_view suffix : {"_ew", "_ns", "_x"}) {
        if (endsWith(id, suffix) && id.size() > suffix.size()) {
            id.remove_suffix(suffix.size());
            break;
        }
    }
    std::string words(id);
    std::replace(words.begin(), words.end(), '_', ' ');
    // An underscore at either end has become a blank by now, so "_gate" gives "gate".
    return std::string(trimAsciiBlanks(words));
}

std::string TileNames::withArticle(std::string_view name, bool properNouns) {
    const std::string_view trimmed = trimAsciiBlanks(name);
    // The empty description of a floor stays empty here instead of turning into a lone article.
    if (trimmed.empty()) return {};
    const std::string lower = toLowerCase(trimmed);
    if (hasDeterminer(lower)) return std::string(trimmed);
    // Without properNouns a capital makes no difference, and the name goes on to the rules below
    // with its capitals kept.
    if (properNouns && startsWithCapital(trimmed)) return std::string(trimmed);

    // What decides is the noun before any addition: "pile of gears" is judged by "pile" and gets
    // "a", where "gears" would pass for a plural. The rules read the lower-cased copy, but what is
    // returned is built from the trimmed original.
    std::string_view head = lower;
    head = cutBefore(head, " (");
    head = cutBefore(head, " of ");
    head = cutBefore(head, " and ");
    const std::string_view last = lastWord(trimAsciiBlanks(head));

    if (isMassNoun(last)) {
        // Things that can be counted although their last word is a mass noun. The whole name is
        // compared, so "standing stone" gets "a" while plain "stone" stays bare.
        static constexpr std::string_view kCounted[] = {"standing stone", "balanced rock",
                                                        "skull rock", "live wire"};
        if (std::find(std::begin(kCounted), std::end(kCounted), lower) == std::end(kCounted)) {
            return std::string(trimmed);
        }
    }
    // Of these, "lens", "canvas" and "atlas" depend on the list; the endings checked below would
    // spare the others as well.
    static constexpr std::string_view kSingularInS[] = {"lens",    "bus",   "canvas",  "atlas",
                                                        "chassis", "oasis", "trellis", "cactus"};
    const bool singularInS =
        std::find(std::begin(kSingularInS), std::end(kSingularInS), last) != std::end(kSingularInS);
    // A final s is read as a plural, so "rails" stays bare. The endings ss, us and is are left
    // out, which lets "compass" go on to get "a".
    if (!singularInS && utf16Length(last) >= 3 && endsWith(last, "s") && !endsWith(last, "ss") &&
        !endsWith(last, "us") && !endsWith(last, "is")) {
        return std::string(trimmed);
    }
    // The article depends on the first word of the whole name, not on the noun judged above: "open
    // door" gives "an open door".
    return (takesAn(lower) ? "an " : "a ") + std::string(trimmed);
}

}  // namespace quillmoor
