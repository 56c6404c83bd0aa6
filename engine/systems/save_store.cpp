#include "engine/systems/save_store.h"

#include <cstdio>

#include "data/json_node.h"

namespace quillmoor {

std::optional<SaveSummary> SaveSummary::of(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    JsonParseResult parsed = parseJson(*text);
    if (!parsed.value || !parsed.value->is_object()) return std::nullopt;
    auto summary = parsed.value->find("summary");
    if (summary == parsed.value->end() || !summary->is_object()) return std::nullopt;

    auto textAt = [&](const char* key) -> const std::string* {
        auto found = summary->find(key);
        if (found == summary->end() || !found->is_string()) return nullptr;
        return &found->get_ref<const std::string&>();
    };
    const std::string* leader = textAt("leader");
    const std::string* className = textAt("class");
    const std::string* place = textAt("place");
    const std::string* savedAt = textAt("savedAt");
    auto level = summary->find("level");
    if (!leader || !className || !place || !savedAt || level == summary->end()) return std::nullopt;
    std::optional<std::int64_t> levelValue = jsonToInt64(*level, false);
    if (!levelValue) return std::nullopt;
    return SaveSummary{.leader = *leader,
                       .className = *className,
                       .place = *place,
                       .level = *levelValue,
                       .savedAt = *savedAt};
}

Json SaveSummary::toJson() const {
    Json out = Json::object();
    out["leader"] = leader;
    out["level"] = level;
    out["class"] = className;
    out["place"] = place;
    out["savedAt"] = savedAt;
    return out;
}

std::string SaveSummary::stamp(const std::tm& local) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%d-%02d-%02d %02d:%02d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min);
    return buffer;
}

}  // namespace quillmoor
