// Filling the tokens of authors' texts.

#include "engine/core/text_fill.h"
#include "engine/game/game.h"

namespace quillmoor {

// Gathered afresh at every call: the party changes between texts. The hero
// is the first member; an empty party (before character creation) fills
// names and the class as empty and speaks of a man.
std::string Game::_fillName(const std::string& text) {
    // Without a token there is nothing to gather; the text is still held to
    // the bound of a filled text.
    if (text.find('{') == std::string::npos) return fillText(text, FillParty());
    FillParty data;
    data.names.reserve(party.members.size());
    for (const PartyMember& member : party.members)
        data.names.push_back(member.name);
    if (const PartyMember* hero = party.leader()) {
        data.female = hero->sex == "female";
        data.other = hero->sex == "other";
        if (const ClassDef* def = module->classes.find(hero->classId)) data.className = def->name;
    }
    data.lookup = [this](const std::string& name) { return variable(name); };
    return fillText(text, data);
}

}  // namespace quillmoor
