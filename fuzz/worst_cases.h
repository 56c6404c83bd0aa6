#pragma once

// The hostile inputs that once took a load's memory or time away, made on
// demand. The packages are small but unpack to hundreds of megabytes; the
// ones kept under fuzz/worst_cases/ were written by make_worst_cases. They are
// kept apart from fuzz/regressions/ because each takes seconds by design:
// the tests replay both folders, but only regressions/ seeds the fuzzers,
// which would otherwise spend their time unpacking variants of them.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data/module_source.h"

namespace quillmoor::fuzz {

// How a package's large entry is packed: bzip2 packs a run of one pattern
// into almost nothing but packs slowly; deflate is quick but only packs about
// a thousand to one.
enum class Packing { bzip2, deflate };

// A package with a small module.json and an items.json that is a list of
// `count` copies of one element, "[e,e,...,e]": with "0" every element is a
// bad item that makes four report lines. Its text is
// count * (element length + 1) + 1 bytes long.
Bytes listPackage(std::string_view element, std::size_t count, Packing packing);

// A package of one module.json of declared + 1 zero bytes whose headers
// declare only `declared`. With the whole package budget declared, a decoder
// that reads past the declared size to catch the lie must not grow its
// buffer for that one byte.
Bytes lyingEntryPackage(std::uint32_t declared, Packing packing);

// A package of the given files, stored unpacked in this order.
Bytes packageOf(const std::vector<std::pair<std::string, std::string>>& files);

// A condition of `count` distinct identifiers and as many distinct calls, one
// call a name, as the arguments of one more call (so that the tree stays
// shallow): "all(f0(n0), f1(n1), ...)".
std::string manyNamesCondition(std::size_t count);

// The module.json of the packages above.
inline constexpr const char* kSmallModuleJson = R"({"id": "hostile", "title": "Hostile"})";

}  // namespace quillmoor::fuzz
