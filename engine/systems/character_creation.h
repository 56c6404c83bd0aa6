#pragma once

// Making the player's own character for a new game. Declared with what the
// game's routing reads (the first screen, and the finished member); the
// creation work fills in the steps, pages and answers with its rules.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/game_module.h"
#include "engine/core/game_input.h"
#include "engine/model/party.h"

namespace quillmoor {

class CharacterCreation {
  public:
    explicit CharacterCreation(std::shared_ptr<const GameModule> module)
        : module(std::move(module)) {}

    std::shared_ptr<const GameModule> module;
    int stepIndex = 0;  // 0 on the first step
    int introPage = 0;  // 0 on the first intro page
    // The finished character once the player has confirmed it; creation then
    // takes no more input.
    std::optional<PartyMember> member;

    // One input of the player.
    void handle(const GameInput& input);
    // The lines of the step now shown, for a page of cols by rows.
    std::vector<std::string> lines(int cols, int rows) const;
};

}  // namespace quillmoor
