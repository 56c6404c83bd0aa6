/*
 * Lets painting code read a Game without a screen. The constructor sizes the game's view and log
 * from the layout, then refresh copies the map tiles and sprites. Those copies change only on
 * refresh, so it must follow each change to the game that should show on the map; the roster,
 * panel lines and pages are asked of the game at each call.
 */
#include "render/bare_play_view.h"

namespace quillmoor {

BarePlayView::BarePlayView(Game& game, ScreenLayout layout)
    : game_(game), layout_(std::move(layout)) {
    // These sizes must be set before refresh below takes the first view.
    game_.viewSize = layout_.mapTilesWide();
    game_.peerCells = layout_.peerCells();
    const CellRect messages = layout_.messages();
    game_.log.setWidth(messages.cols);
    game_.log.setRows(messages.rows);
    game_.log.setPaged(true);
    game_.log.setUppercase(game_.settings.uppercase);
    refresh();
}

void BarePlayView::refresh() {
    tiles_ = game_.viewTiles();
    // Sprites are worked out from the tiles just taken, so the two lines must keep this order.
    sprites_ = game_.viewSprites(tiles_);
}

const std::string* BarePlayView::spriteAt(int col, int row) {
    const int n = game_.viewSize;
    if (col < 0 || row < 0 || col >= n || row >= n) return nullptr;
    // Cells run row by row: with n = 11, column 3 of row 2 is entry 25. The pointer returned lies
    // inside sprites_, so it must not be kept across a refresh.
    const std::size_t at = std::size_t(col) + std::size_t(row) * std::size_t(n);
    if (at >= sprites_.size() || !sprites_[at]) return nullptr;
    return &*sprites_[at];
}

std::vector<RosterEntry> BarePlayView::roster() {
    std::vector<RosterEntry> entries;
    // No index equals -1, so outside combat no member is marked as acting.
    const std::int64_t actor = game_.combat ? game_.combat->actor : -1;
    const std::vector<PartyMember>& members = game_.party.members;
    for (std::size_t i = 0; i < members.size(); ++i) {
        entries.push_back(
            {members[i].name, members[i].hp, members[i].status, std::int64_t(i) == actor});
    }
    // Gives a help page opened without a party one sample member to show.
    if (entries.empty() && game_.help && game_.helpOverlay()) entries.push_back({"Hero", 150, "G"});
    return entries;
}

std::optional<std::vector<std::string>> BarePlayView::panelLines() {
    return game_.panelLines(layout_.roster().cols);
}

std::optional<std::string> BarePlayView::portrait() {
    if (!game_.cutscene) return std::nullopt;
    return game_.cutscene->portrait;
}

const MessageLog& BarePlayView::messages() {
    if (game_.help) {
        if (std::optional<HelpOverlay> overlay = game_.helpOverlay(); overlay && overlay->sample) {
            // The overlay is a local copy, so sample_ shares ownership of its log to keep the
            // returned reference valid until a later call replaces it.
            sample_ = overlay->sample;
            return *sample_;
        }
    }
    return game_.log;
}

std::optional<HelpOverlay> BarePlayView::helpOverlay() {
    if (!game_.help) return std::nullopt;
    return game_.helpOverlay();
}

std::optional<std::vector<std::string>> BarePlayView::fullScreenLines() {
    const CellRect text = layout_.creationText();
    return game_.pageLines(text.cols, text.rows);
}

Reader* BarePlayView::reader() {
    return game_.readers.empty() ? nullptr : &game_.readers.front();
}

}  // namespace quillmoor
