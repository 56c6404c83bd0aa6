#pragma once

// Two fixed vocabularies of the data layer: the bitmap fonts the application
// carries, which a module chooses by id, and the words that name a tile for
// the Look command when the tile definition gives no name of its own.

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillmoor {

struct BuiltinFont {
    std::string_view id;
    std::string_view name;         // shown to module authors and players
    std::string_view description;  // one line about its look

    // The glyph sheet among the packaged assets.
    std::string asset() const;
};

struct BuiltinFonts {
    // The font with exactly this id (case matters), or null.
    static const BuiltinFont* byId(std::string_view id);
    // The seven ids in table order; classic first.
    static std::vector<std::string> ids();
    static std::span<const BuiltinFont> all();
};

struct TileNames {
    // Words for a tile id; the empty text when there is nothing worth saying.
    static std::string describe(std::string_view tileId);
    // The name behind "a " or "an ", or unchanged when English wants no
    // article (mass nouns, plurals, names that already carry one, and capitalised
    // names when proper nouns are expected). Blanks around the name are dropped.
    static std::string withArticle(std::string_view name, bool properNouns = true);
};

// True for the lower-case words that take no article ("grass", "water").
bool isMassNoun(std::string_view word);

}  // namespace quillmoor
