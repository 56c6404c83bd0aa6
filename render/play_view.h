#pragma once

// PlayView: everything the painters of the play screen read, and the only
// thing they read. The painters keep no game state: at every paint they ask
// the view, which reads the running Game (or whatever stands in for it) and
// the screen's own state: the frame clock, the map view copied after the last
// input, and an effect frame that may be showing.
//
// The play screen implements this interface over its running game; a
// BarePlayView (render/bare_play_view.h) implements it over a Game alone, for
// tests and benchmarks.
//
// Contract for implementers:
// - Every getter is a read made during one paint. None changes the game,
//   except that fullScreenLines records the page size in the game (help
//   pages lay themselves out for it) and a reader stores the size it is shown
//   at.
// - Getters are called on the application's thread, several times a frame;
//   each should be a thin read of the game, with no work that a paint should
//   not wait for.
// - Texts are UTF-8; glyph codes above 127 are written as the characters of
//   those code points (the wind arrow 177 is U+00B1).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "data/values.h"
#include "engine/core/message_log.h"
#include "engine/game/game.h"
#include "engine/game/game_help.h"
#include "engine/game/game_title.h"
#include "engine/model/dungeon_view.h"
#include "engine/systems/reader.h"

namespace quillmoor {

// One row of the party roster.
struct RosterEntry {
    std::string name;
    std::int64_t hp = 0;
    std::string status;   // "G" good, "P" poisoned, "S" asleep, "D" dead
    bool active = false;  // the member acting in the running fight

    friend bool operator==(const RosterEntry&, const RosterEntry&) = default;
};

class PlayView {
  public:
    virtual ~PlayView() = default;

    // --- Time ------------------------------------------------------------------

    // The frame clock: milliseconds since the screen started, a multiple of
    // 50. All animation (tile frames, the cursor's blink) is derived from it.
    virtual std::int64_t clock() = 0;

    // --- The map area ---------------------------------------------------------

    // The running game: its tile definitions (Game::tileDef) and the side of
    // the square map view (Game::viewSize).
    virtual const Game& game() = 0;
    // Tile id per map-view cell, viewSize by viewSize, row by row; none where
    // nothing is seen. Game::viewTiles as of the last input.
    virtual const ViewGrid& view() = 0;
    // The sprite id at a map-view cell, or none: while an effect frame shows,
    // the frame's sprite on its cell and the effect's sprite layer elsewhere;
    // otherwise Game::viewSprites as of the last input.
    virtual const std::string* spriteAt(int col, int row) = 0;
    // The map-view cell to mark with the blinking outline (the member acting
    // in a fight), or none; none while an effect frame shows.
    virtual std::optional<GridPoint> activeCell() = 0;
    // The overview map shown by Peer in place of the map, or none.
    virtual const PeerView* peer() = 0;
    // The first-person view inside a dungeon, or none.
    virtual std::optional<DungeonView> dungeonView() = 0;

    // --- Texts of the frame, the roster and the status line ------------------

    // The player's capitals setting: the painters turn texts into capitals.
    virtual bool uppercase() = 0;
    virtual std::string levelText() = 0;     // "L2", a wind arrow, or empty
    virtual std::string locationText() = 0;  // the place's name, "DIR: NORTH", a scene's place
    virtual std::string coordXText() = 0;    // the party's column, or empty
    virtual std::string coordYText() = 0;    // the party's row, or empty
    virtual std::string rosterTitle() = 0;   // the side panel's title
    virtual std::int64_t gold() = 0;
    virtual std::int64_t food() = 0;
    // One entry per member in party order; with no members while a help page
    // with an overlay shows, the sample entry "Hero" (150, "G").
    virtual std::vector<RosterEntry> roster() = 0;
    // Lines that replace the roster (a member's sheet, an inventory page,
    // save slots, a shop), laid out for the roster rectangle's width; none
    // shows the roster.
    virtual std::optional<std::vector<std::string>> panelLines() = 0;
    // The picture id shown in the side panel during a cutscene, or none.
    virtual std::optional<std::string> portrait() = 0;
    // The message log to show: the open help page's sample log when it has
    // one, else the game's.
    virtual const MessageLog& messages() = 0;

    // --- Pages and windows over the play view ---------------------------------

    // The open help page's overlay, or none.
    virtual std::optional<HelpOverlay> helpOverlay() = 0;
    // The title page's view model, or none.
    virtual std::optional<TitleView> titleView() = 0;
    // cols by rows tile ids of the title page's background scene, panned by
    // pan cells when the title map wraps.
    virtual ViewGrid titleScene(int cols, int rows, std::int64_t pan) = 0;
    // The lines of the full-screen page (ending, title-menu pages, character
    // creation, help), laid out for the layout's page text area; none.
    virtual std::optional<std::vector<std::string>> fullScreenLines() = 0;
    virtual std::string fullScreenTitle() = 0;
    // The long-text reader on top, or none.
    virtual Reader* reader() = 0;
};

}  // namespace quillmoor
