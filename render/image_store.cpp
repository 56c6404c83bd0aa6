#include "render/image_store.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <set>
#include <thread>

#include "data/int_math.h"
#include "toolkit/png.h"

namespace quillmoor {

using toolkit::Color;
using toolkit::Image;

namespace {

constexpr std::string_view kPng = ".png";

std::optional<std::size_t> kindIndex(std::string_view kind) {
    for (std::size_t i = 0; i < ImageStore::kKinds.size(); ++i) {
        if (ImageStore::kKinds[i] == kind) return i;
    }
    return std::nullopt;
}

// The sides a PNG file declares in its header, when the decoder would take
// it: a PNG signature, an IHDR chunk first, and sides of 1 to kMaxImageSide.
// None for anything else, which cannot decode.
struct Sides {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::int64_t pixels() const { return std::int64_t{width} * std::int64_t{height}; }
};
constexpr std::size_t kHeaderBytes = 24;
std::optional<Sides> declaredSides(const std::vector<std::uint8_t>& bytes) {
    static constexpr std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (bytes.size() < kHeaderBytes ||
        !std::equal(std::begin(kSignature), std::end(kSignature), bytes.begin()))
        return std::nullopt;
    if (bytes[12] != 'I' || bytes[13] != 'H' || bytes[14] != 'D' || bytes[15] != 'R')
        return std::nullopt;
    auto big = [&](std::size_t at) {
        return std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 |
               std::uint32_t{bytes[at + 2]} << 8 | std::uint32_t{bytes[at + 3]};
    };
    const Sides sides{big(16), big(20)};
    constexpr auto side = std::uint32_t(toolkit::kMaxImageSide);
    if (sides.width < 1 || sides.height < 1 || sides.width > side || sides.height > side)
        return std::nullopt;
    return sides;
}

// The most bytes a PNG file of those sides holds as anybody writes one: its
// rows at the widest pixels (16-bit RGBA) with a filter byte each (twice that
// interlaced), stored without compression, with a sixty-fourth more for the
// stored blocks and chunk headers, and ImageStoreLimits::pictureExtraBytes
// for the chunks beside the picture (a colour profile, text).
std::uint64_t largestPngBytes(Sides sides, std::uint64_t extra) {
    const std::uint64_t rows = (std::uint64_t{sides.width} * 8 + 2) * sides.height + 7;
    return rows + rows / 64 + extra;
}

// The ids of a folder put into one list, each once, in first-seen order.
void addIds(std::vector<std::string>& ids, std::set<std::string, std::less<>>& seen,
            const std::vector<std::string>& found) {
    for (const std::string& id : found) {
        if (seen.insert(id).second) ids.push_back(id);
    }
}

}  // namespace

ImageStore::ImageStore(int artSize, std::shared_ptr<const ModuleSource> source,
                       std::optional<std::string> theme,
                       std::shared_ptr<const toolkit::AssetBundle> assets, ImageStoreLimits limits)
    : artSize_(artSize),
      source_(std::move(source)),
      theme_(std::move(theme)),
      assets_(std::move(assets)),
      limits_(limits) {}

ImageStore::~ImageStore() = default;

void ImageStore::init() {
    moduleFiles_ = source_ ? source_->files() : std::vector<std::string>{};
    // A checkerboard of 4 by 4 squares, the top-left one magenta. The side
    // comes from the layout, which keeps it within 1 to 1024.
    const int side = int(std::clamp(artSize_, 1, toolkit::kMaxImageSide));
    auto fallback = std::make_shared<Image>(side, side);
    const Color magenta = Color::rgb(255, 0, 255);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            const int column = 4 * x / side, row = 4 * y / side;
            fallback->setColor(x, y, (row + column) % 2 == 0 ? magenta : Color::black());
        }
    }
    fallback_ = std::move(fallback);
}

std::vector<std::string> ImageStore::_ids(const std::vector<std::string>& paths,
                                          std::string_view prefix) {
    std::vector<std::string> ids;
    std::set<std::string, std::less<>> seen;
    for (const std::string& path : paths) {
        if (path.size() < prefix.size() + kPng.size() || !path.starts_with(prefix) ||
            !path.ends_with(kPng))
            continue;
        std::string_view rest(path);
        rest = rest.substr(prefix.size(), rest.size() - prefix.size() - kPng.size());
        if (rest.find('/') != std::string_view::npos) continue;
        // One trailing "_" and digits: the frame number.
        std::size_t digitsFrom = rest.size();
        while (digitsFrom > 0 && rest[digitsFrom - 1] >= '0' && rest[digitsFrom - 1] <= '9')
            --digitsFrom;
        if (digitsFrom < rest.size() && digitsFrom > 0 && rest[digitsFrom - 1] == '_')
            rest = rest.substr(0, digitsFrom - 1);
        if (seen.insert(std::string(rest)).second) ids.emplace_back(rest);
    }
    return ids;
}

std::string ImageStore::themeRoot() const {
    return "assets/themes/" + *theme_ + "/";
}

std::vector<std::string> ImageStore::_kindIds(std::string_view kind) const {
    std::vector<std::string> ids;
    std::set<std::string, std::less<>> seen;
    const std::string folder = std::string(kind) + "/";
    static const std::vector<std::string> none;
    const std::vector<std::string>& assetNames = assets_ ? assets_->names() : none;
    addIds(ids, seen, _ids(assetNames, "assets/" + folder));
    if (theme_) addIds(ids, seen, _ids(assetNames, themeRoot() + folder));
    addIds(ids, seen, _ids(moduleFiles_, folder));
    return ids;
}

std::vector<ImageStore::Candidate> ImageStore::_candidates(std::string_view kind,
                                                           std::string_view id) const {
    // The files of one folder: id.png alone, else id_0.png, id_1.png, ... to
    // the first missing number.
    auto inFolder = [&](const std::string& folder, bool fromModule) {
        auto has = [&](const std::string& path) {
            if (fromModule) return source_ != nullptr && source_->hasFile(path);
            return assets_ != nullptr && assets_->contains(path);
        };
        std::vector<Candidate> found;
        const std::string stem = folder + std::string(id);
        if (std::string still = stem + std::string(kPng); has(still)) {
            found.push_back({still, fromModule});
            return found;
        }
        for (std::size_t n = 0;; ++n) {
            std::string frame = stem + "_" + std::to_string(n) + std::string(kPng);
            if (!has(frame)) break;
            found.push_back({std::move(frame), fromModule});
        }
        return found;
    };
    const std::string folder = std::string(kind) + "/";
    std::vector<Candidate> found = inFolder(folder, true);
    if (found.empty() && theme_) found = inFolder(themeRoot() + folder, false);
    if (found.empty()) found = inFolder("assets/" + folder, false);
    return found;
}

void ImageStore::preloadAll() {
    std::vector<Pair> pairs;
    for (std::size_t kind = 0; kind < kKinds.size(); ++kind) {
        for (std::string& id : _kindIds(kKinds[kind]))
            pairs.push_back({kind, std::move(id)});
    }
    loadPairs(pairs);
}

std::size_t ImageStore::load(std::string_view kind, std::string_view id) {
    const std::optional<std::size_t> index = kindIndex(kind);
    if (!index) return 0;
    loadPairs({Pair{*index, std::string(id)}});
    return find(kind, id)->frames.size();
}

void ImageStore::loadPairs(const std::vector<Pair>& pairs) {
    // Every file of every picture not cached yet, as one list of jobs: a
    // picture's frames are its jobs in candidate order.
    struct Job {
        std::size_t pair = 0;
        Candidate candidate;
    };
    std::vector<Job> jobs;
    std::vector<bool> wanted(pairs.size(), false);
    std::set<std::pair<std::size_t, std::string_view>> listed;
    for (std::size_t p = 0; p < pairs.size(); ++p) {
        const Pair& pair = pairs[p];
        if (cache_[pair.kind].contains(pair.id) || !listed.emplace(pair.kind, pair.id).second)
            continue;
        wanted[p] = true;
        for (Candidate& candidate : _candidates(kKinds[pair.kind], pair.id))
            jobs.push_back({p, std::move(candidate)});
    }

    std::vector<std::optional<Image>> decoded(jobs.size());
    std::atomic<std::size_t> next{0};
    std::mutex mutex;
    std::condition_variable turnTaken;
    std::size_t turn = 0;  // the job whose reservation is due
    std::optional<std::size_t> firstRefused;
    std::optional<std::size_t> firstOversized;

    auto work = [&] {
        for (;;) {
            const std::size_t i = next.fetch_add(1);
            if (i >= jobs.size()) return;
            const Candidate& candidate = jobs[i].candidate;
            std::shared_ptr<const std::vector<std::uint8_t>> bytes;
            std::optional<Sides> sides;
            // A module file whose size the source tells is judged by its size
            // and its header before it is read: a file larger than a picture
            // of its sides could be is never read whole.
            std::optional<std::uint64_t> largest;
            bool tooLarge = false;
            try {
                std::optional<std::uint64_t> size;
                if (candidate.fromModule) size = source_->sizeOf(candidate.path);
                if (size) {
                    bytes = source_->readAtMost(candidate.path, kHeaderBytes).get();
                    if (bytes) sides = declaredSides(*bytes);
                    if (sides) {
                        largest = largestPngBytes(*sides, limits_.pictureExtraBytes);
                        tooLarge = *size > *largest;
                    }
                    bytes = nullptr;
                } else {
                    bytes = candidate.fromModule ? source_->readBytes(candidate.path).get()
                                                 : assets_->read(candidate.path);
                    if (bytes) sides = declaredSides(*bytes);
                }
            } catch (...) {
                // An unreadable file is dropped like any other.
                bytes = nullptr;
                sides.reset();
            }

            // Reservations are made in job order, whatever the order in which
            // the reads finish: the outcome is that of a one-at-a-time load.
            bool go = false;
            {
                std::unique_lock lock(mutex);
                turnTaken.wait(lock, [&] { return turn == i; });
                if (sides && tooLarge) {
                    if (!firstOversized) firstOversized = i;
                } else if (sides) {
                    if (sides->pixels() <= limits_.pixelBudget - reserved_) {
                        reserved_ += sides->pixels();
                        go = true;
                    } else if (!firstRefused) {
                        firstRefused = i;
                    }
                }
                ++turn;
            }
            turnTaken.notify_all();
            if (!go) continue;
            if (largest) {
                // Read now, no further than the largest such picture and a
                // byte, which tells a file that grew since its size was taken.
                try {
                    bytes = source_->readAtMost(candidate.path, *largest + 1).get();
                } catch (...) {
                    bytes = nullptr;
                }
                if (!bytes || bytes->size() > *largest) continue;
            }
            try {
                toolkit::PngDecodeResult result = toolkit::decodePng(*bytes);
                if (result.image) decoded[i] = std::move(*result.image);
            } catch (...) {
                // Out of memory for one picture: it shows the fallback.
            }
        }
    };

    int workers = limits_.workers > 0 ? limits_.workers
                                      : int(std::max(1u, std::thread::hardware_concurrency()));
    workers = int(std::min<std::size_t>(std::size_t(std::clamp(workers, 1, kMaxInFlight)),
                                        std::max<std::size_t>(jobs.size(), 1)));
    if (workers <= 1) {
        work();
    } else {
        std::vector<std::jthread> threads;
        threads.reserve(std::size_t(workers));
        for (int w = 0; w < workers; ++w)
            threads.emplace_back(work);
    }

    if (firstRefused && !warned_) {
        warned_ = true;
        std::fprintf(stderr,
                     "image store: pictures past %lld decoded pixels show the fallback picture, "
                     "from %s on\n",
                     static_cast<long long>(limits_.pixelBudget),
                     jobs[*firstRefused].candidate.path.c_str());
    }
    if (firstOversized && !warnedOversized_) {
        warnedOversized_ = true;
        std::fprintf(stderr,
                     "image store: %s is larger than any picture of its size and is not read; "
                     "such files show the fallback picture\n",
                     jobs[*firstOversized].candidate.path.c_str());
    }

    std::vector<Picture> pictures(pairs.size());
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        if (decoded[i])
            pictures[jobs[i].pair].frames.push_back(
                std::make_shared<const Image>(std::move(*decoded[i])));
    }
    for (std::size_t p = 0; p < pairs.size(); ++p) {
        if (!wanted[p]) continue;
        if (pictures[p].frames.empty()) pictures[p].frames.push_back(fallback_);
        cache_[pairs[p].kind].emplace(pairs[p].id, std::move(pictures[p]));
    }
}

const ImageStore::Picture* ImageStore::find(std::string_view kind, std::string_view id) const {
    const std::optional<std::size_t> index = kindIndex(kind);
    if (!index) return nullptr;
    const auto& table = cache_[*index];
    auto found = table.find(id);
    return found == table.end() ? nullptr : &found->second;
}

const Image& ImageStore::fallback() const {
    static const Image none;
    return fallback_ ? *fallback_ : none;
}

const Image& ImageStore::get(std::string_view kind, std::string_view id, std::int64_t frame) const {
    const Picture* picture = find(kind, id);
    if (picture == nullptr || picture->frames.empty()) return fallback();
    const auto count = std::int64_t(picture->frames.size());
    return *picture->frames[std::size_t(floorMod(frame, count))];
}

std::size_t ImageStore::frameCount(std::string_view kind, std::string_view id) const {
    const Picture* picture = find(kind, id);
    return picture == nullptr ? 0 : picture->frames.size();
}

bool ImageStore::exists(std::string_view id) const {
    return !_candidates("dungeon", id).empty();
}

const Image* ImageStore::loaded() const {
    const Picture* frame = find("ui", "frame");
    if (frame == nullptr || frame->frames.empty() || frame->frames.front() == fallback_)
        return nullptr;
    return frame->frames.front().get();
}

}  // namespace quillmoor
