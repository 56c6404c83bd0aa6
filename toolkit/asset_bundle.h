#pragma once

// The application's packaged assets: the base layout, the font sheets, the
// base theme's pictures, themes, audio and the built-in modules.
//
// An asset is named by its path below the bundle folder (data/bundle/ beside
// the program), with "/" separators: "assets/ui/layout.json",
// "assets/tiles/grass.png". The names are listed once, when the bundle is
// made, and only listed names are ever read, so a name put together from
// module text (a theme, a picture id) can at worst miss: it cannot reach a
// file outside the list.
//
// A bundle never changes after it is made; reads may come from several
// threads at once.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillmoor::toolkit {

// An asset's bytes, shared without copying; null for "no such asset".
using AssetBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

class AssetBundle {
  public:
    virtual ~AssetBundle() = default;

    // Every asset name, each once, sorted.
    virtual const std::vector<std::string>& names() const = 0;
    virtual bool contains(std::string_view name) const = 0;
    // The bytes of a listed asset; null for a name that is not listed or a
    // file that can no longer be read.
    virtual AssetBytes read(std::string_view name) const = 0;
    // The asset's bytes as a text, as stored; none when read gives null.
    std::optional<std::string> readText(std::string_view name) const;
};

// The bundle folder on disk. Regular files are listed recursively; links are
// not followed and hidden files and folders (a name beginning with ".") are
// left out. A folder that does not exist gives an empty bundle.
class DirectoryAssetBundle final : public AssetBundle {
  public:
    explicit DirectoryAssetBundle(std::filesystem::path root);

    const std::vector<std::string>& names() const override { return names_; }
    bool contains(std::string_view name) const override;
    AssetBytes read(std::string_view name) const override;

    // The folder as given.
    const std::filesystem::path& root() const { return root_; }

  private:
    std::filesystem::path root_;
    std::vector<std::string> names_;
};

// Assets held in memory, for tests and tools: name to bytes.
class MemoryAssetBundle final : public AssetBundle {
  public:
    explicit MemoryAssetBundle(std::map<std::string, std::vector<std::uint8_t>> files = {});

    const std::vector<std::string>& names() const override { return names_; }
    bool contains(std::string_view name) const override;
    AssetBytes read(std::string_view name) const override;

  private:
    std::vector<std::string> names_;
    std::map<std::string, AssetBytes, std::less<>> files_;
};

}  // namespace quillmoor::toolkit
