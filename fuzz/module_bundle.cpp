/*
 * Splits one text into a module's files at its marker lines, and joins files back into such a
 * text. Splitting steps from marker to marker: the rest of a marker's line is the path, and what
 * follows, up to the next marker, is the content.
 */
#include "fuzz/module_bundle.h"

#include <string_view>

namespace quillmoor::fuzz {
namespace {

constexpr std::string_view kMarker = "@@ ";

// Where the next file's marker line begins, from `from` on, or npos.
std::size_t nextMarker(std::string_view text, std::size_t from) {
    if (from == 0 && text.starts_with(kMarker)) return 0;
    // Starting one byte early lets the line feed that ends a marker line also introduce the next
    // marker. In "@@ a\n@@ b" the content would start at 5, so the search starts at 4 and gives 5.
    std::size_t at = text.find("\n@@ ", from == 0 ? 0 : from - 1);
    return at == std::string_view::npos ? at : at + 1;
}

}  // namespace

std::vector<std::pair<std::string, SharedBytes>> splitModuleFiles(Input input) {
    std::string_view text(reinterpret_cast<const char*>(input.data()), input.size());
    std::vector<std::pair<std::string, SharedBytes>> files;
    std::size_t marker = nextMarker(text, 0);
    while (marker != std::string_view::npos) {
        std::size_t nameStart = marker + kMarker.size();
        std::size_t lineEnd = text.find('\n', nameStart);
        std::string path(text.substr(nameStart, lineEnd == std::string_view::npos
                                                    ? std::string_view::npos
                                                    : lineEnd - nameStart));
        // A marker line that ends the input without a line feed still gives a file, with empty
        // content.
        std::size_t contentStart = lineEnd == std::string_view::npos ? text.size() : lineEnd + 1;
        std::size_t next = nextMarker(text, contentStart);
        // The line feed before the next marker belongs to the marker.
        std::size_t contentEnd = next == std::string_view::npos ? text.size() : next - 1;
        // When one marker directly follows another, next - 1 is the line feed before contentStart
        // (4 against 5 in the example above); without this the unsigned subtraction below would
        // wrap.
        if (contentEnd < contentStart) contentEnd = contentStart;
        std::string_view content = text.substr(contentStart, contentEnd - contentStart);
        files.emplace_back(std::move(path),
                           std::make_shared<const Bytes>(content.begin(), content.end()));
        marker = next;
    }
    return files;
}

std::string joinModuleFiles(const std::vector<std::pair<std::string, std::string>>& files) {
    std::string out;
    for (const auto& [path, content] : files) {
        if (!out.empty()) out += '\n';
        out.append(kMarker).append(path).append("\n").append(content);
    }
    return out;
}

}  // namespace quillmoor::fuzz
