/*
 * Turns two stored JSON texts into a recent list and a last module, and turns them back into text.
 * decode builds the state, opened and clear change it in memory only, and encodeRecent and
 * encodeLast give the texts to store afterwards.
 */
#include "engine/systems/module_history.h"

#include <algorithm>

#include "data/json.h"

namespace quillmoor {

namespace {

std::optional<Json> parsed(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    return parseJson(*text).value;
}

}  // namespace

ModuleHistory ModuleHistory::decode(const std::optional<std::string>& recentText,
                                    const std::optional<std::string>& lastText) {
    ModuleHistory history;
    if (std::optional<Json> list = parsed(recentText); list && list->is_array()) {
        for (const Json& element : *list) {
            // The limit counts entries kept, not elements read, so a dropped element uses up no
            // place: of six elements with a bad first one, the second to fifth are kept.
            if (history.recent.size() == kMaxRecent) break;
            if (auto choice = ModuleChoice::fromJson(element)) history.recent.push_back(*choice);
        }
    }
    if (std::optional<Json> last = parsed(lastText)) history.last = ModuleChoice::fromJson(*last);
    return history;
}

void ModuleHistory::opened(const ModuleChoice& choice) {
    last = choice;
    // Must come before the insertion below, so that reopening a listed module moves it to the
    // front instead of listing it twice.
    std::erase_if(recent, [&](const ModuleChoice& entry) { return entry.sameAs(choice); });
    if (choice.kind == ModuleSourceKind::bundled) return;
    recent.insert(recent.begin(), choice);
    if (recent.size() > kMaxRecent) recent.resize(kMaxRecent);
}

void ModuleHistory::clear() {
    recent.clear();
    if (last && last->kind != ModuleSourceKind::bundled) last.reset();
}

std::string ModuleHistory::encodeRecent() const {
    Json list = Json::array();
    for (const ModuleChoice& choice : recent)
        list.push_back(choice.toJson());
    return list.dump();
}

std::optional<std::string> ModuleHistory::encodeLast() const {
    if (!last) return std::nullopt;
    return last->toJson().dump();
}

}  // namespace quillmoor
