#pragma once

// Every picture the painters draw for one module: map tiles, sprites,
// first-person dungeon textures, interface art (the frame) and pictures
// (portraits, reader pictures).
//
// A picture is named by a kind and an id and may have animation frames. It is
// looked for in three places, the first that has it winning whole: the
// module's own files (<kind>/), the module theme's packaged assets
// (assets/themes/<theme>/<kind>/), then the application's base assets
// (assets/<kind>/). In one place a picture is the file <id>.png alone, else
// the frames <id>_0.png, <id>_1.png and on to the first missing number. Names
// are case-sensitive and the extension is the lower-case ".png".
//
// Ids and the theme are module text: they are only ever looked up in the
// module's file list and the asset list, never made into a path of their own.
//
// Every picture is decoded before play begins (preloadAll), so painting never
// waits: get is a lookup and a remainder, and a picture that is missing or
// cannot be decoded draws as the fallback, a magenta and black checkerboard.
//
// Decoding is bounded twice over. At most 24 pictures are read and decoded at
// once, on worker threads that end before preloadAll returns. And a store
// decodes at most 64 Mi pixels in all (a module can hold many small PNG files
// that each declare a huge picture): each file's size is reserved from its PNG
// header before it is decoded, in the order a one-at-a-time load would take
// them, so the outcome never depends on the threads; a file past the budget
// counts as undecodable, and standard error says so once per store. A module
// file is judged before it is read whole, by its size and its header: one
// larger than any PNG of the sides it declares (see pictureExtraBytes) or
// past the budget is never read further, so a module of huge files costs the
// reads of their headers.
//
// All calls come from one thread; the store uses its workers only inside
// preloadAll and load.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "data/module_source.h"
#include "toolkit/asset_bundle.h"
#include "toolkit/image.h"

namespace quillmoor {

// Named limits of an ImageStore; the defaults are the store's own.
struct ImageStoreLimits {
    // Decoded pixels of every picture together.
    std::int64_t pixelBudget = 64ll * 1024 * 1024;
    // What a module's picture file may hold beside its pixels stored without
    // compression at 16 bits a channel (colour profiles, text): a larger file
    // is not read.
    std::uint64_t pictureExtraBytes = 256 * 1024;
    // Reads and decodes in flight at once, 1 to 24; 0 picks one per hardware
    // thread.
    int workers = 0;
};

class ImageStore {
  public:
    // The kinds in the order preloadAll takes them; each is its folder's name.
    static constexpr std::array<std::string_view, 5> kKinds = {"tiles", "sprites", "dungeon", "ui",
                                                               "pictures"};
    static constexpr int kMaxInFlight = 24;

    // The fallback's side in pixels (the layout's map.tileArtSize), the
    // module's files, the module's theme (none: no theme place) and the
    // packaged assets. Construction does no work.
    ImageStore(int artSize, std::shared_ptr<const ModuleSource> source,
               std::optional<std::string> theme, std::shared_ptr<const toolkit::AssetBundle> assets,
               ImageStoreLimits limits = {});
    ~ImageStore();
    ImageStore(const ImageStore&) = delete;
    ImageStore& operator=(const ImageStore&) = delete;

    // Takes the module's file list and the asset list and makes the fallback
    // picture. Must run before anything else.
    void init();
    // Loads every picture of every kind (the ids every place lists), kind by
    // kind in kKinds order; returns when all are decoded.
    void preloadAll();
    // The frames of one picture, loading them first when they are not cached.
    // Never empty: a picture without a decodable file is the fallback alone.
    std::size_t load(std::string_view kind, std::string_view id);

    // Frame f modulo the frame count (a non-negative remainder: -1 of 3
    // frames is frame 2) of a cached picture; the fallback for any picture
    // that is not cached. Never loads.
    const toolkit::Image& get(std::string_view kind, std::string_view id,
                              std::int64_t frame = 0) const;
    const toolkit::Image& sprite(std::string_view id, std::int64_t frame = 0) const {
        return get("sprites", id, frame);
    }
    // Whether any place has a file for a dungeon picture of that id.
    bool exists(std::string_view id) const;
    // The frame art of the screen frame: the first frame of ui/frame when it
    // is cached and is not the fallback; else none (the font draws the frame).
    const toolkit::Image* loaded() const;

    const toolkit::Image& fallback() const;
    // How many frames a cached picture has; 0 when it is not cached.
    std::size_t frameCount(std::string_view kind, std::string_view id) const;
    // Decoded pixels reserved so far against the budget.
    std::int64_t pixelsReserved() const { return reserved_; }

    // The ids of one folder among the paths: each <prefix><rest>.png whose
    // rest holds no "/", with one trailing "_" and digits taken off the rest;
    // in first-seen order, each once.
    static std::vector<std::string> _ids(const std::vector<std::string>& paths,
                                         std::string_view prefix);
    // The ids of a kind in every place: base, theme, then module.
    std::vector<std::string> _kindIds(std::string_view kind) const;

    // A file that makes one frame of a picture.
    struct Candidate {
        std::string path;  // in the module's files, or an asset name
        bool fromModule = false;
        friend bool operator==(const Candidate&, const Candidate&) = default;
    };
    // The files of a picture: every candidate of the first place that has any.
    std::vector<Candidate> _candidates(std::string_view kind, std::string_view id) const;

  private:
    struct Picture {
        // The fallback, shared, when no file decoded.
        std::vector<std::shared_ptr<const toolkit::Image>> frames;
    };
    struct Pair {
        std::size_t kind = 0;  // index into kKinds
        std::string id;
    };

    // Loads the pictures that are not cached yet and caches them.
    void loadPairs(const std::vector<Pair>& pairs);
    const Picture* find(std::string_view kind, std::string_view id) const;
    std::string themeRoot() const;

    int artSize_;
    std::shared_ptr<const ModuleSource> source_;
    std::optional<std::string> theme_;
    std::shared_ptr<const toolkit::AssetBundle> assets_;
    ImageStoreLimits limits_;

    std::vector<std::string> moduleFiles_;
    std::shared_ptr<const toolkit::Image> fallback_;
    // One table per kind, by id.
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const {
            return std::hash<std::string_view>{}(s);
        }
    };
    std::array<std::unordered_map<std::string, Picture, Hash, std::equal_to<>>, kKinds.size()>
        cache_;
    std::int64_t reserved_ = 0;
    bool warned_ = false;
    bool warnedOversized_ = false;
};

}  // namespace quillmoor
