#pragma once

// A PlayView over a Game alone, without a screen: for tests and benchmarks
// that paint a running game headless. It does what the play screen does when
// a game starts (the view and peer sizes and the message log's size and
// paging come from the layout) and what it does after each input (refresh
// copies the map view); its clock is set by hand, and no effect frame ever
// shows.

#include <cstdint>
#include <memory>

#include "render/play_view.h"
#include "render/screen_layout.h"

namespace quillmoor {

class BarePlayView : public PlayView {
  public:
    // Sizes the game from the layout and takes its first map view. The game
    // must outlive the view.
    BarePlayView(Game& game, ScreenLayout layout);

    // Takes the map view and its sprites again, as the screen does after
    // every input.
    void refresh();
    // The frame clock, in milliseconds (the screen keeps it a multiple of 50).
    void setClock(std::int64_t ms) { clock_ = ms; }

    std::int64_t clock() override { return clock_; }
    const Game& game() override { return game_; }
    const ViewGrid& view() override { return tiles_; }
    const std::string* spriteAt(int col, int row) override;
    std::optional<GridPoint> activeCell() override { return game_.tapCenter(); }
    const PeerView* peer() override { return game_.peer.get(); }
    std::optional<DungeonView> dungeonView() override { return game_.dungeonView(); }

    bool uppercase() override { return game_.settings.uppercase; }
    std::string levelText() override { return game_.levelText(); }
    std::string locationText() override { return game_.locationText(); }
    std::string coordXText() override { return game_.coordXText(); }
    std::string coordYText() override { return game_.coordYText(); }
    std::string rosterTitle() override { return game_.panelTitle(); }
    std::int64_t gold() override { return game_.party.gold; }
    std::int64_t food() override { return game_.party.food; }
    std::vector<RosterEntry> roster() override;
    std::optional<std::vector<std::string>> panelLines() override;
    std::optional<std::string> portrait() override;
    const MessageLog& messages() override;

    std::optional<HelpOverlay> helpOverlay() override;
    std::optional<TitleView> titleView() override { return game_.titleView(); }
    ViewGrid titleScene(int cols, int rows, std::int64_t pan) override {
        return game_.titleScene(cols, rows, pan);
    }
    std::optional<std::vector<std::string>> fullScreenLines() override;
    std::string fullScreenTitle() override { return game_.pageTitle(); }
    Reader* reader() override;

  private:
    Game& game_;
    ScreenLayout layout_;
    std::int64_t clock_ = 0;
    ViewGrid tiles_;
    ViewGrid sprites_;
    std::shared_ptr<MessageLog> sample_;  // the help page's sample log last shown
};

}  // namespace quillmoor
