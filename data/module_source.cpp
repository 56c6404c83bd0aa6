#include "data/module_source.h"

#ifdef _WIN32
#include "data/win32_files.h"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>

#include "data/module_package.h"
#include "data/text.h"

namespace quillmoor {

namespace fs = std::filesystem;

std::string_view moduleSourceKindName(ModuleSourceKind kind) {
    switch (kind) {
        case ModuleSourceKind::bundled:
            return "bundled";
        case ModuleSourceKind::folder:
            return "folder";
        case ModuleSourceKind::file:
            return "file";
        case ModuleSourceKind::url:
            return "url";
    }
    return "bundled";
}

std::optional<ModuleSourceKind> moduleSourceKindFromName(std::string_view name) {
    for (auto kind : {ModuleSourceKind::bundled, ModuleSourceKind::folder, ModuleSourceKind::file,
                      ModuleSourceKind::url}) {
        if (moduleSourceKindName(kind) == name) return kind;
    }
    return std::nullopt;
}

Future<std::optional<std::string>> ModuleSource::readText(const std::string& path) const {
    // The read itself starts now; decoding waits until someone asks.
    Future<SharedBytes> bytes = readBytes(path);
    return std::async(std::launch::deferred,
                      [bytes]() -> std::optional<std::string> {
                          SharedBytes data = bytes.get();
                          if (!data) return std::nullopt;
                          return decodeUtf8Text(std::string_view(
                              reinterpret_cast<const char*>(data->data()), data->size()));
                      })
        .share();
}

std::optional<std::uint64_t> ModuleSource::sizeOf(const std::string&) const {
    return std::nullopt;
}

Future<SharedBytes> ModuleSource::readAtMost(const std::string& path, std::uint64_t) const {
    return readBytes(path);
}

// ---------------------------------------------------------------- memory

MemoryModuleSource::MemoryModuleSource(std::vector<std::pair<std::string, SharedBytes>> contents,
                                       ModuleSourceKind kind, std::string location)
    : kind_(kind), location_(std::move(location)) {
    files_.reserve(contents.size());
    for (auto& [path, bytes] : contents) {
        if (contents_.emplace(path, std::move(bytes)).second) files_.push_back(path);
    }
}

Future<SharedBytes> MemoryModuleSource::readBytes(const std::string& path) const {
    auto found = contents_.find(path);
    return readyFuture<SharedBytes>(found == contents_.end() ? nullptr : found->second);
}

std::optional<std::uint64_t> MemoryModuleSource::sizeOf(const std::string& path) const {
    auto found = contents_.find(path);
    if (found == contents_.end() || !found->second) return std::nullopt;
    return found->second->size();
}

// ---------------------------------------------------------------- folder

namespace {

#ifndef _WIN32
class Fd {
  public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }
    int get() const { return fd_; }
    void reset(int fd = -1) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

  private:
    int fd_;
};
#endif

std::string slashes(std::string text) {
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

bool anySegmentHidden(const std::string& path) {
    std::size_t start = 0;
    while (start <= path.size()) {
        if (start < path.size() && path[start] == '.') return true;
        std::size_t slash = path.find('/', start);
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return false;
}

#ifndef _WIN32
// Opens a listed file below the root one real name at a time, refusing links
// at every step: a link swapped in after the listing cannot redirect the read.
// Gives the open file and its size, or nothing for anything but a regular
// file.
std::optional<std::uint64_t> openBelow(int rootFd, const std::vector<std::string>& names,
                                       Fd& file) {
    if (names.empty()) return std::nullopt;
    int dir = rootFd;
    Fd held;
    for (std::size_t i = 0; i + 1 < names.size(); ++i) {
        int next = ::openat(dir, names[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) return std::nullopt;
        held.reset(next);
        dir = next;
    }
    // Non-blocking so that a FIFO swapped in cannot hang the open.
    file.reset(::openat(dir, names.back().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (file.get() < 0) return std::nullopt;
    struct stat info {};
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0)
        return std::nullopt;
    return static_cast<std::uint64_t>(info.st_size);
}

// At most `limit` bytes of an open file of the given size, from its start:
// read straight into a buffer of the size the file has now (and a byte more,
// to see it grow), growing it only if the file grows while it is read.
SharedBytes readOpen(const Fd& file, std::uint64_t size, std::uint64_t limit) {
    auto bytes = std::make_shared<Bytes>(static_cast<std::size_t>(std::min(size + 1, limit)));
    std::size_t filled = 0;
    for (;;) {
        if (filled == bytes->size()) {
            if (bytes->size() >= limit) break;
            bytes->resize(static_cast<std::size_t>(
                std::min<std::uint64_t>(std::max<std::size_t>(bytes->size(), 1) * 2, limit)));
        }
        ssize_t got = ::read(file.get(), bytes->data() + filled, bytes->size() - filled);
        if (got < 0) {
            if (errno == EINTR) continue;
            return nullptr;
        }
        if (got == 0) break;
        filled += static_cast<std::size_t>(got);
    }
    bytes->resize(filled);
    return bytes;
}

// The whole file, or null when it is larger than kMaxFileSize.
SharedBytes readBelow(int rootFd, const std::vector<std::string>& names) {
    Fd file;
    const std::optional<std::uint64_t> size = openBelow(rootFd, names, file);
    if (!size || *size > DirectoryModuleSource::kMaxFileSize) return nullptr;
    SharedBytes bytes = readOpen(file, *size, DirectoryModuleSource::kMaxFileSize + 1);
    if (bytes && bytes->size() > DirectoryModuleSource::kMaxFileSize) return nullptr;
    return bytes;
}

// At most `limit` bytes of the file.
SharedBytes readBelowAtMost(int rootFd, const std::vector<std::string>& names,
                            std::uint64_t limit) {
    Fd file;
    const std::optional<std::uint64_t> size = openBelow(rootFd, names, file);
    if (!size) return nullptr;
    return readOpen(file, *size, limit);
}
#endif

// A few threads shared by every folder source. Reads overlap without a thread
// per file: a module may start thousands of reads at once, and a thread each
// would exhaust the process long before the disk.
class ReadPool {
  public:
    static ReadPool& instance() {
        // Never destroyed: a worker may still be inside a read at exit.
        static ReadPool* pool = new ReadPool();
        return *pool;
    }

    Future<SharedBytes> submit(std::function<SharedBytes()> read) {
        std::packaged_task<SharedBytes()> task(std::move(read));
        Future<SharedBytes> result = task.get_future().share();
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(task));
        if (idle_ == 0 && workers_ < kWorkers) {
            // A worker that cannot be started leaves the read to those running;
            // with none at all, the read runs here.
            try {
                std::thread([this] { work(); }).detach();
                ++workers_;
            } catch (const std::system_error&) {
                if (workers_ == 0) {
                    std::packaged_task<SharedBytes()> here = std::move(queue_.back());
                    queue_.pop_back();
                    here();
                    return result;
                }
            }
        }
        wake_.notify_one();
        return result;
    }

  private:
    static constexpr int kWorkers = 4;

    void work() {
        std::unique_lock lock(mutex_);
        for (;;) {
            ++idle_;
            wake_.wait(lock, [this] { return !queue_.empty(); });
            --idle_;
            std::packaged_task<SharedBytes()> task = std::move(queue_.front());
            queue_.pop_front();
            lock.unlock();
            task();
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::packaged_task<SharedBytes()>> queue_;
    int workers_ = 0;
    int idle_ = 0;
};

}  // namespace

#ifdef _WIN32
struct DirectoryModuleSource::RootHandle {
    win32::FolderHandle folder;
};
#else
struct DirectoryModuleSource::RootHandle {
    Fd fd;
    explicit RootHandle(int f) : fd(f) {}
};
#endif

DirectoryModuleSource::DirectoryModuleSource(const std::string& path) : location_(path) {
    std::error_code ec;
    const fs::path folder = pathFromUtf8(path);
    if (path.empty() || !fs::is_directory(folder, ec)) {
        throw ModulePackageException("Folder not found: " + path);
    }
    fs::path absolute = fs::absolute(folder, ec);
    if (ec) throw ModulePackageException("Folder not found: " + path);
    root_ = slashes(absolute.string());
    if (root_.empty() || root_.back() != '/') root_ += '/';

#ifdef _WIN32
    win32::FolderHandle rootFolder = win32::openFolder(absolute);
    if (!rootFolder) throw ModulePackageException("Cannot read folder: " + path);
    handle_ = std::make_shared<RootHandle>(RootHandle{std::move(rootFolder)});
#else
    int rootFd = ::open(absolute.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (rootFd < 0) throw ModulePackageException("Cannot read folder: " + path);
    handle_ = std::make_shared<RootHandle>(rootFd);
#endif

    auto options = fs::directory_options::skip_permission_denied;
    fs::recursive_directory_iterator it(absolute, options, ec);
    if (ec) throw ModulePackageException("Cannot read folder: " + path);
    for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (ec) throw ModulePackageException("Cannot read folder: " + path);
        const fs::directory_entry& entry = *it;
        std::error_code statEc;
        fs::file_type type = entry.symlink_status(statEc).type();
        if (statEc) continue;
#ifdef _WIN32
        // Windows' links (symbolic links, junctions) look like what they lead
        // to: they are told by their attributes, and never entered.
        if (win32::isLink(entry.path())) {
            if (type == fs::file_type::directory) it.disable_recursion_pending();
            continue;
        }
#endif
        if (type == fs::file_type::directory) {
            // Nothing inside a hidden folder is ever taken; do not walk it.
            if (entry.path().filename().string().starts_with('.')) it.disable_recursion_pending();
            continue;
        }
        if (type != fs::file_type::regular) continue;

        fs::path relative = entry.path().lexically_relative(absolute);
        std::vector<std::string> names;
        for (const auto& part : relative)
            names.push_back(part.string());
        std::optional<std::string> normal = ModulePackage::normalizePath(relative.string());
        if (!normal || anySegmentHidden(*normal) || ModulePackage::ignored(*normal)) continue;
        // Two names can normalise alike ("a\b" and "a/b"); the first listed wins.
        if (!onDisk_.emplace(*normal, std::move(names)).second) continue;
        files_.push_back(*normal);
        if (files_.size() > kMaxFiles) throw ModulePackageException("Folder has too many files.");
    }
}

Future<SharedBytes> DirectoryModuleSource::readBytes(const std::string& path) const {
    auto found = onDisk_.find(path);
    if (found == onDisk_.end()) return readyFuture<SharedBytes>(nullptr);
    // The task holds what it needs by value: the source may go before the read ends.
#ifdef _WIN32
    return ReadPool::instance().submit([handle = handle_, names = found->second]() {
        return win32::readBelow(handle->folder, names, kMaxFileSize);
    });
#else
    return ReadPool::instance().submit(
        [handle = handle_, names = found->second]() { return readBelow(handle->fd.get(), names); });
#endif
}

std::optional<std::uint64_t> DirectoryModuleSource::sizeOf(const std::string& path) const {
    auto found = onDisk_.find(path);
    if (found == onDisk_.end()) return std::nullopt;
#ifdef _WIN32
    return win32::sizeBelow(handle_->folder, found->second);
#else
    Fd file;
    return openBelow(handle_->fd.get(), found->second, file);
#endif
}

Future<SharedBytes> DirectoryModuleSource::readAtMost(const std::string& path,
                                                      std::uint64_t limit) const {
    auto found = onDisk_.find(path);
    if (found == onDisk_.end()) return readyFuture<SharedBytes>(nullptr);
    return ReadPool::instance().submit([handle = handle_, names = found->second, limit]() {
#ifdef _WIN32
        return win32::readBelowAtMost(handle->folder, names, limit);
#else
        return readBelowAtMost(handle->fd.get(), names, limit);
#endif
    });
}

}  // namespace quillmoor
