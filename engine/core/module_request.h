#pragma once

// What the title pages ask the application shell to open. The game queues a
// request in a ModuleEvent; the shell opens the module and reports back.

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "data/json.h"
#include "data/module_source.h"

namespace quillmoor {

// A module the player can open again: a built-in one or a remembered one.
struct ModuleChoice {
    std::string title;  // shown in lists
    ModuleSourceKind kind = ModuleSourceKind::bundled;
    std::optional<std::string> byline;  // built-in modules only
    std::optional<std::string> author;  // built-in modules only
    std::string location;               // asset folder, folder path, file path or web address

    bool operator==(const ModuleChoice&) const = default;

    // The same module: the same kind and location, whatever the titles.
    bool sameAs(const ModuleChoice& other) const {
        return kind == other.kind && location == other.location;
    }
    // {"title", "kind", "location"}; byline and author are not kept. A
    // location that is not UTF-8 (a path on Linux may be any bytes) is written
    // readable with its bad bytes replaced, and exactly under "locationBytes"
    // in hexadecimal.
    Json toJson() const;
    // None unless an object with a known kind and a non-empty location; an
    // empty or missing title becomes the location. "locationBytes", when it is
    // well-formed, gives the location's exact bytes.
    static std::optional<ModuleChoice> fromJson(const Json& value);
    // Whether the location is valid UTF-8, as JSON text must be.
    bool textLocation() const;

    static constexpr std::string_view kLocationBytesKey = "locationBytes";
};

// Open a listed module.
struct OpenChoice {
    ModuleChoice choice;
    bool operator==(const OpenChoice&) const = default;
};

// Download a module package from a web address and open it.
struct OpenModuleUrl {
    std::string url;
    bool operator==(const OpenModuleUrl&) const = default;
};

// Let the player choose a module package file and open it.
struct PickModuleFile {
    bool operator==(const PickModuleFile&) const = default;
};

// Let the player choose a module folder and open it.
struct PickModuleFolder {
    bool operator==(const PickModuleFolder&) const = default;
};

// Forget the remembered modules.
struct ClearRecentModules {
    bool operator==(const ClearRecentModules&) const = default;
};

using ModuleRequest =
    std::variant<OpenChoice, OpenModuleUrl, PickModuleFile, PickModuleFolder, ClearRecentModules>;

}  // namespace quillmoor
