#include "engine/core/module_request.h"

namespace quillmoor {

Json ModuleChoice::toJson() const {
    Json json = Json::object();
    json["title"] = title;
    json["kind"] = std::string(moduleSourceKindName(kind));
    json["location"] = location;
    return json;
}

std::optional<ModuleChoice> ModuleChoice::fromJson(const Json& value) {
    if (!value.is_object()) return std::nullopt;
    auto kindValue = value.find("kind");
    if (kindValue == value.end() || !kindValue->is_string()) return std::nullopt;
    std::optional<ModuleSourceKind> kind =
        moduleSourceKindFromName(kindValue->get_ref<const std::string&>());
    if (!kind) return std::nullopt;
    auto locationValue = value.find("location");
    if (locationValue == value.end() || !locationValue->is_string()) return std::nullopt;
    const std::string& location = locationValue->get_ref<const std::string&>();
    if (location.empty()) return std::nullopt;

    ModuleChoice choice;
    choice.kind = *kind;
    choice.location = location;
    auto titleValue = value.find("title");
    if (titleValue != value.end() && titleValue->is_string() &&
        !titleValue->get_ref<const std::string&>().empty()) {
        choice.title = titleValue->get<std::string>();
    } else {
        choice.title = location;
    }
    return choice;
}

}  // namespace quillmoor
