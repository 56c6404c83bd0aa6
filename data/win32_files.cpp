#include "data/win32_files.h"

#include <windows.h>
#include <winternl.h>

#include <algorithm>
#include <optional>

#include "data/text.h"

namespace quillmoor::win32 {

namespace {

// From the driver kit's headers, which MinGW's winternl.h leaves out.
constexpr ULONG kFileOpen = 0x00000001;
constexpr ULONG kDirectoryFile = 0x00000001;
constexpr ULONG kSynchronousIo = 0x00000020;
constexpr ULONG kNonDirectoryFile = 0x00000040;
constexpr ULONG kOpenReparsePoint = 0x00200000;

struct HandleCloser {
    void operator()(void* handle) const {
        if (handle && handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    }
};
using Handle = std::unique_ptr<void, HandleCloser>;

bool isReparsePoint(HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION info{};
    return !GetFileInformationByHandle(handle, &info) ||
           (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// One name below an open folder, the link itself rather than what it leads
// to, refused when it is a link. Others may read and write it meanwhile, but
// not rename or remove it.
Handle openBelow(HANDLE folder, const std::wstring& name, bool directory) {
    if (name.empty() || name.size() > 32767) return nullptr;
    UNICODE_STRING text;
    text.Buffer = const_cast<wchar_t*>(name.c_str());
    text.Length = USHORT(name.size() * sizeof(wchar_t));
    text.MaximumLength = text.Length;
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &text, OBJ_CASE_INSENSITIVE, folder, nullptr);
    IO_STATUS_BLOCK status{};
    HANDLE handle = nullptr;
    const ACCESS_MASK access =
        SYNCHRONIZE | FILE_READ_ATTRIBUTES | (directory ? FILE_LIST_DIRECTORY : FILE_READ_DATA);
    const ULONG options = kSynchronousIo | kOpenReparsePoint |
                          (directory ? kDirectoryFile : kNonDirectoryFile);
    if (!NT_SUCCESS(NtCreateFile(&handle, access, &attributes, &status, nullptr, 0,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE, kFileOpen, options, nullptr,
                                 0)))
        return nullptr;
    Handle opened(handle);
    if (isReparsePoint(handle)) return nullptr;
    return opened;
}

std::wstring wide(const std::string& utf8) {
    return pathFromUtf8(utf8).wstring();
}

// The size of an open file; none for anything but a regular file on a disk.
std::optional<std::uint64_t> regularSize(HANDLE file) {
    if (GetFileType(file) != FILE_TYPE_DISK) return std::nullopt;
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file, &size) || size.QuadPart < 0) return std::nullopt;
    return std::uint64_t(size.QuadPart);
}

// At most limit bytes of an open regular file of the given size, from its
// start: read into a buffer of the size it has now (and a byte more, to see
// it grow), grown only if it grows while it is read.
bool readOpen(HANDLE file, std::uint64_t size, std::uint64_t limit, Bytes& bytes) {
    bytes.assign(std::size_t(std::min(size + 1, limit)), 0);
    std::size_t filled = 0;
    for (;;) {
        if (filled == bytes.size()) {
            if (bytes.size() >= limit) break;
            bytes.resize(std::size_t(
                std::min<std::uint64_t>(std::max<std::size_t>(bytes.size(), 1) * 2, limit)));
        }
        const DWORD chunk = DWORD(std::min<std::size_t>(bytes.size() - filled, 1u << 30));
        DWORD got = 0;
        if (!ReadFile(file, bytes.data() + filled, chunk, &got, nullptr)) return false;
        if (got == 0) break;
        filled += got;
    }
    bytes.resize(filled);
    return true;
}

// A listed file below the folder, opened one real name at a time and refusing
// a link at every step.
Handle openFileBelow(const FolderHandle& folder, const std::vector<std::string>& names) {
    if (!folder || names.empty()) return nullptr;
    HANDLE at = folder.get();
    Handle held;
    for (std::size_t i = 0; i + 1 < names.size(); ++i) {
        Handle next = openBelow(at, wide(names[i]), true);
        if (!next) return nullptr;
        held = std::move(next);
        at = held.get();
    }
    return openBelow(at, wide(names.back()), false);
}

}  // namespace

FolderHandle openFolder(const std::filesystem::path& folder) {
    HANDLE handle = CreateFileW(folder.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    return FolderHandle(handle, HandleCloser());
}

bool isLink(const std::filesystem::path& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

std::optional<std::uint64_t> sizeBelow(const FolderHandle& folder,
                                       const std::vector<std::string>& names) {
    Handle file = openFileBelow(folder, names);
    return file ? regularSize(file.get()) : std::nullopt;
}

SharedBytes readBelow(const FolderHandle& folder, const std::vector<std::string>& names,
                      std::uint64_t maxBytes) {
    Handle file = openFileBelow(folder, names);
    if (!file) return nullptr;
    const std::optional<std::uint64_t> size = regularSize(file.get());
    if (!size || *size > maxBytes) return nullptr;
    auto bytes = std::make_shared<Bytes>();
    if (!readOpen(file.get(), *size, maxBytes + 1, *bytes) || bytes->size() > maxBytes)
        return nullptr;
    return bytes;
}

SharedBytes readBelowAtMost(const FolderHandle& folder, const std::vector<std::string>& names,
                            std::uint64_t limit) {
    Handle file = openFileBelow(folder, names);
    if (!file) return nullptr;
    const std::optional<std::uint64_t> size = regularSize(file.get());
    if (!size) return nullptr;
    auto bytes = std::make_shared<Bytes>();
    if (!readOpen(file.get(), *size, limit, *bytes)) return nullptr;
    return bytes;
}

FileRead readFile(const std::filesystem::path& path, std::uint64_t maxBytes, Bytes& bytes,
                  std::error_code& error) {
    Handle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (file.get() == INVALID_HANDLE_VALUE) {
        error = std::error_code(int(GetLastError()), std::system_category());
        return FileRead::failed;
    }
    const std::optional<std::uint64_t> size = regularSize(file.get());
    if (size && *size > maxBytes) return FileRead::tooLarge;
    if (!size || !readOpen(file.get(), *size, maxBytes + 1, bytes)) {
        error = std::make_error_code(std::errc::invalid_argument);
        return FileRead::failed;
    }
    return bytes.size() > maxBytes ? FileRead::tooLarge : FileRead::done;
}

}  // namespace quillmoor::win32
