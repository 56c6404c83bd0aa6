/*
 * Turns a party's view into text and finds its cells by row and lane; the text is built once and
 * then kept, so a field changed after the first call would not show in it.
 */
#include "engine/model/dungeon_view.h"

namespace quillmoor {

std::string DungeonCell::toString() const {
    std::string out = wall.value_or(".");
    out += '/';
    if (object) out += *object;
    out += '/';
    if (monster) out += *monster;
    return out;
}

const DungeonCell* DungeonView::at(int row, int lane) const {
    // Lane 2 of row 0 would otherwise compute index 3, which is row 1's left cell.
    if (lane < -1 || lane > 1 || row < 0) return nullptr;
    const std::size_t index = static_cast<std::size_t>(row) * 3 + static_cast<std::size_t>(lane + 1);
    if (index >= cells.size() || !cells[index]) return nullptr;
    return &*cells[index];
}

const std::string& DungeonView::key() const {
    if (!key_) {
        std::string out = lit ? "true" : "false";
        out += '|';
        out += texture.value_or("null");
        out += '|';
        for (std::size_t i = 0; i < cells.size(); ++i) {
            if (i > 0) out += ',';
            out += cells[i] ? cells[i]->toString() : "null";
        }
        key_ = std::move(out);
    }
    return *key_;
}

}  // namespace quillmoor
