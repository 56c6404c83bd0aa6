#pragma once

// Hostile modules that attack what loading does not reach: the text filling
// of a turn, people on a map too large for cell tables, a cutscene's cast,
// and folders of huge sparse files (JSON and pictures). Each is made on
// demand at a size the caller picks (the tests replay small ones under the
// sanitizers, bench/hostile_load the sizes that once took minutes or
// gigabytes), and each has a run that opens it as the application would,
// plays it, and hands back its outcome in a few words for the caller to
// check.

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "data/module_source.h"

namespace quillmoor::fuzz {

// A module's files: relative path and text.
using ModuleFiles = std::vector<std::pair<std::string, std::string>>;

// A module decoded from a package of the files, as a ZIP file opens.
std::shared_ptr<const ModuleSource> packagedSource(const ModuleFiles& files);

// A string variable of `variableBytes` letters, named `names` times in the
// one message of a turn event: filled whole, the message would take
// variableBytes times names bytes.
ModuleFiles hugeMessageModule(std::size_t variableBytes, std::size_t names);
// Loads the module and passes one turn: "turn 1, message of N bytes, M log
// lines" (N the filled message's length).
std::string passWithHugeMessage(const ModuleSource& source);

// A map of grass past MapInstance::kDenseCellLimit cells, and `wanderers`
// people on every other cell from its top who try a step every turn.
struct Crowd {
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::size_t wanderers = 0;
};
ModuleFiles crowdModule(const Crowd& crowd);
// Loads the module and passes `turns` turns: "T turns, P of N people moved,
// M ms a turn".
std::string passTurnsInACrowd(const ModuleSource& source, int turns);

// A map of `people` people and a cutscene on it whose cast plays each of them
// (an actor per person, up to `actors`), showing the map's other people too;
// its first actor walks a path of `walk` letters, one cell a tick, before the
// scene waits for a key.
struct Cast {
    std::size_t people = 0;
    std::size_t actors = 0;
    std::size_t walk = 0;
};
ModuleFiles castModule(const Cast& cast);
// Loads the module, starts the scene, reads the view's sprites and ticks the
// walk to its end: "cast of A, S sprites shown, W cells walked; M ms to
// start, V ms a view".
std::string playCastScene(const ModuleSource& source);

// A folder made in the system's temporary folder and removed with its
// contents when the object goes.
class TemporaryFolder {
  public:
    TemporaryFolder();
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

// Writes a sparse file of `size` bytes (no disk taken but for `start`) that
// begins with `start`, making the folders on its way.
void writeSparseFile(const std::string& path, std::uint64_t size, std::string_view start = {});

// A module folder whose module.json lists `maps` maps, each file a sparse
// file of `bytesEach` zero bytes.
void writeFolderOfHugeMaps(const std::string& folder, int maps, std::uint64_t bytesEach);
// Opens the folder and loads it: "E errors, F file too large, first: ...".
std::string loadFolder(const std::string& folder);

// A module folder of `pictures` tiles (tiles/t0.png, ...), each a PNG header
// declaring a side by side picture then zeros to `bytesEach` bytes, and one
// real picture, tiles/real.png, of 8 by 8 pixels.
void writeFolderOfHugePictures(const std::string& folder, int pictures, std::uint32_t side,
                               std::uint64_t bytesEach);
// Opens the folder and preloads its pictures as the module's image store
// does: "R of T pictures decoded, P pixels reserved".
std::string preloadFolderPictures(const std::string& folder);

}  // namespace quillmoor::fuzz
