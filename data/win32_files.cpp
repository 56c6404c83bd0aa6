#include "data/win32_files.h"

#include <windows.h>
#include <winternl.h>

#include <algorithm>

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

// The whole of an open regular file, in a buffer of the size it has now,
// grown only if it grows while it is read.
FileRead readOpen(HANDLE file, std::uint64_t maxBytes, Bytes& bytes) {
    if (GetFileType(file) != FILE_TYPE_DISK) return FileRead::failed;
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file, &size) || size.QuadPart < 0) return FileRead::failed;
    if (std::uint64_t(size.QuadPart) > maxBytes) return FileRead::tooLarge;
    bytes.assign(std::size_t(size.QuadPart) + 1, 0);
    std::size_t filled = 0;
    for (;;) {
        if (filled == bytes.size()) {
            if (bytes.size() > maxBytes) return FileRead::tooLarge;
            bytes.resize(std::size_t(std::min<std::uint64_t>(bytes.size() * 2, maxBytes + 1)));
        }
        const DWORD chunk = DWORD(std::min<std::size_t>(bytes.size() - filled, 1u << 30));
        DWORD got = 0;
        if (!ReadFile(file, bytes.data() + filled, chunk, &got, nullptr)) return FileRead::failed;
        if (got == 0) break;
        filled += got;
    }
    if (filled > maxBytes) return FileRead::tooLarge;
    bytes.resize(filled);
    return FileRead::done;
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

SharedBytes readBelow(const FolderHandle& folder, const std::vector<std::string>& names,
                      std::uint64_t maxBytes) {
    if (!folder || names.empty()) return nullptr;
    HANDLE at = folder.get();
    Handle held;
    for (std::size_t i = 0; i + 1 < names.size(); ++i) {
        Handle next = openBelow(at, wide(names[i]), true);
        if (!next) return nullptr;
        held = std::move(next);
        at = held.get();
    }
    Handle file = openBelow(at, wide(names.back()), false);
    if (!file) return nullptr;
    auto bytes = std::make_shared<Bytes>();
    if (readOpen(file.get(), maxBytes, *bytes) != FileRead::done) return nullptr;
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
    const FileRead read = readOpen(file.get(), maxBytes, bytes);
    if (read == FileRead::failed)
        error = std::make_error_code(std::errc::invalid_argument);
    return read;
}

}  // namespace quillmoor::win32
