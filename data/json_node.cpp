/*
 * Resolves keys and indexes against one parsed document and converts what it finds to C++ types. A
 * node pairs a raw pointer into the document with a chain of links leading back to the file's
 * root; that root holds the document, file name and report, so a node keeps its value alive by
 * holding its link. Keyed readers go through lookup, then check the type, and report a mismatch
 * through errorAt; readers of the node's own value start from value() and report through error.
 * The chain is walked into path text only when a path is asked for or a line is recorded.
 */
#include "data/json_node.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quillmoor {

// One step of a node's path. Nodes keep the chain of steps rather than the
// path text, because building text on every child access would cost more than
// the reading itself on large modules; the text is made only for a report line.
struct JsonNode::Link {
    // Holding the document here is what keeps the raw value pointers of nodes valid: each link
    // shares this record, so the document lives as long as any node or link of the file.
    struct Root {
        std::shared_ptr<const Json> document;
        std::string file;
        ValidationReport* report;
    };

    std::shared_ptr<const Link> parent;
    std::shared_ptr<const Root> root;  // shared by every link of one file
    // isIndex tells which of key and index names the step; the other keeps its default. The root
    // link uses neither.
    std::string key;
    std::size_t index = 0;
    bool isIndex = false;
    bool isRoot = false;

    // Recurses to the root first, so the steps come out in reading order. For a name inside the
    // third element of npcs, the calls append "npcs", then "[2]", then ".name".
    void appendPath(std::string& out) const {
        if (isRoot) return;
        parent->appendPath(out);
        if (isIndex) {
            out += '[';
            out += std::to_string(index);
            out += ']';
        } else {
            // The first key after the root takes no dot, while a key after an index does: a list
            // at the root gives "[0].name".
            if (!out.empty()) out += '.';
            out += key;
        }
    }
};

namespace {

// A static object, so that map() can return a reference that outlives the call.
const Json& emptyObject() {
    static const Json kEmpty = Json::object();
    return kEmpty;
}

std::string joinKey(std::string path, std::string_view key) {
    if (!path.empty()) path += '.';
    path.append(key);
    return path;
}

}  // namespace

// The unsigned case must come first: nlohmann's is_number_integer is also true for unsigned
// values, and 9223372036854775808 read as an int64_t there would turn negative instead of being
// refused.
std::optional<int64_t> jsonToInt64(const Json& value, bool acceptWholeReals) {
    if (value.is_number_unsigned()) {
        auto u = value.get<uint64_t>();
        if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
        return static_cast<int64_t>(u);
    }
    if (value.is_number_integer()) return value.get<int64_t>();
    if (acceptWholeReals && value.is_number_float()) {
        double d = value.get<double>();
        // 2^63 is exactly representable; anything at or above it does not fit.
        constexpr double kLimit = 9223372036854775808.0;
        // The range is checked before the cast because converting a double that does not fit is
        // undefined behaviour. The lower end is inclusive, since -2^63 is itself an int64_t. So
        // 3.0 gives 3, while 3.5 and 1e19 give nothing.
        if (std::isfinite(d) && d == std::trunc(d) && d >= -kLimit && d < kLimit) {
            return static_cast<int64_t>(d);
        }
    }
    return std::nullopt;
}

JsonNode::JsonNode(std::shared_ptr<const Json> document, std::string file,
                   ValidationReport& report) {
    auto root =
        std::make_shared<Link::Root>(Link::Root{std::move(document), std::move(file), &report});
    // Read from the root record, because the document parameter has already been moved from.
    value_ = root->document.get();
    auto link = std::make_shared<Link>();
    link->root = std::move(root);
    link->isRoot = true;
    link_ = std::move(link);
}

const std::string& JsonNode::file() const {
    return link_->root->file;
}

ValidationReport& JsonNode::report() const {
    return *link_->root->report;
}

// An element of a list has only its list's link and an index, so a link for its step is made here,
// when a child needs a parent. Other nodes already own their link and return it as it is.
std::shared_ptr<const JsonNode::Link> JsonNode::ownLink() const {
    if (index_ == kNoIndex) return link_;
    auto link = std::make_shared<Link>();
    link->parent = link_;
    link->root = link_->root;
    link->index = index_;
    link->isIndex = true;
    return link;
}

std::string JsonNode::path() const {
    std::string out;
    link_->appendPath(out);
    if (index_ != kNoIndex) {
        out += '[';
        out += std::to_string(index_);
        out += ']';
    }
    return out;
}

std::string JsonNode::pathOf(std::string_view key) const {
    return joinKey(path(), key);
}

// Folds a node that is no object, a missing key and a null value into nullptr, so the typed
// readers need only one test for "not there".
const Json* JsonNode::lookup(std::string_view key) const {
    const Json* v = value();
    if (!v || !v->is_object()) return nullptr;
    auto found = v->find(key);
    if (found == v->end() || found->is_null()) return nullptr;
    return &*found;
}

// Past the report's cap a line is only counted, so its path is not built: a
// hostile list can make millions of lines, and their paths cost more than the
// reading itself.
void JsonNode::errorAt(std::string_view key, std::string_view message) const {
    ValidationReport& out = report();
    if (out.errorsFull()) return out.error({}, {}, {});
    out.error(file(), pathOf(key), message);
}

// The link is made even when the key is missing, so lookups can be chained without checks, and a
// later error on the null child still names its full path.
JsonNode JsonNode::operator[](std::string_view key) const {
    auto link = std::make_shared<Link>();
    link->parent = ownLink();
    link->root = link_->root;
    link->key = std::string(key);
    return JsonNode(lookup(key), std::move(link));
}

// The index is kept even when it is past the end, so an error on the null node names the place
// that was asked for.
JsonNode JsonNode::at(std::size_t i) const {
    const Json* v = value();
    const Json* child = nullptr;
    if (v && v->is_array() && i < v->size()) child = &(*v)[i];
    return JsonNode(child, ownLink(), i);
}

std::string JsonNode::str(std::string_view key, std::optional<std::string_view> def) const {
    const Json* v = lookup(key);
    if (v && v->is_string()) return v->get<std::string>();
    // A value of the wrong type is reported even when there is a default; only a missing or null
    // one takes the default silently.
    if (v) {
        errorAt(key, "expected a string");
    } else if (def) {
        return std::string(*def);
    } else {
        errorAt(key, "missing string");
    }
    return def ? std::string(*def) : std::string();
}

std::optional<std::string> JsonNode::optStr(std::string_view key) const {
    const Json* v = lookup(key);
    if (!v) return std::nullopt;
    if (v->is_string()) return v->get<std::string>();
    errorAt(key, "expected a string");
    return std::nullopt;
}

int64_t JsonNode::integer(std::string_view key, IntArgs args) const {
    const Json* v = lookup(key);
    if (!v) {
        // The default is returned as given, without being checked against min and max.
        if (args.def) return *args.def;
        errorAt(key, "missing integer");
        return 0;
    }
    std::optional<int64_t> read = jsonToInt64(*v, true);
    if (!read) {
        errorAt(key, "expected an integer");
        return args.def.value_or(0);
    }
    if (args.min && *read < *args.min) {
        errorAt(key,
                "must be >= " + std::to_string(*args.min) + " (got " + std::to_string(*read) + ")");
    }
    if (args.max && *read > *args.max) {
        errorAt(key,
                "must be <= " + std::to_string(*args.max) + " (got " + std::to_string(*read) + ")");
    }
    return *read;
}

bool JsonNode::boolean(std::string_view key, bool def) const {
    const Json* v = lookup(key);
    if (!v) return def;
    if (v->is_boolean()) return v->get<bool>();
    errorAt(key, "expected true/false");
    return def;
}

std::vector<std::string> JsonNode::strList(std::string_view key, bool required) const {
    const Json* v = lookup(key);
    if (!v) {
        if (required) errorAt(key, "missing list of strings");
        return {};
    }
    if (v->is_string()) return {v->get<std::string>()};
    // One element that is not a string rejects the whole list: ["a", 1] gives an empty result and
    // one line at the list's path. An empty list passes, even when required.
    if (v->is_array() &&
        std::all_of(v->begin(), v->end(), [](const Json& e) { return e.is_string(); })) {
        std::vector<std::string> out;
        out.reserve(v->size());
        for (const auto& e : *v)
            out.push_back(e.get<std::string>());
        return out;
    }
    errorAt(key, "expected a list of strings");
    return {};
}

IntRange JsonNode::range(std::string_view key, IntRange def) const {
    const Json* v = lookup(key);
    if (!v) return def;
    if (auto n = jsonToInt64(*v, false)) return {*n, *n};
    if (v->is_array() && v->size() == 2) {
        auto a = jsonToInt64((*v)[0], false);
        auto b = jsonToInt64((*v)[1], false);
        if (a && b) {
            // Crossed bounds are reported but not swapped: [5, 2] comes back as (5, 2), so a
            // caller must cope with min above max.
            if (*b < *a) errorAt(key, "range min > max");
            return {*a, *b};
        }
    }
    errorAt(key, "expected [min, max] or an integer");
    return def;
}

std::vector<int64_t> JsonNode::intList(std::string_view key, std::vector<int64_t> def) const {
    const Json* v = lookup(key);
    if (!v) return def;
    if (v->is_array()) {
        std::vector<int64_t> out;
        out.reserve(v->size());
        for (const auto& e : *v) {
            auto n = jsonToInt64(e, false);
            if (!n) break;
            out.push_back(*n);
        }
        // A shorter result means the loop stopped at a bad element: [1, "x", 3] leaves one number
        // against three elements, so the line is recorded and def returned. An empty list matches
        // at 0 and is returned empty, not replaced by def.
        if (out.size() == v->size()) return out;
    }
    errorAt(key, "expected a list of integers");
    return def;
}

double JsonNode::number(std::string_view key) const {
    const Json* v = lookup(key);
    // A missing number is read as 0 without a report, unlike a missing integer without a default.
    if (!v) return 0;
    if (v->is_number()) return v->get<double>();
    errorAt(key, "expected a number");
    return 0;
}

bool JsonNode::has(std::string_view key) const {
    // Goes through value() and not lookup, which would hide a key whose value is null.
    const Json* v = value();
    return v && v->is_object() && v->contains(key);
}

std::vector<JsonNode> JsonNode::items(bool required) const {
    const Json* v = value();
    if (!v) {
        if (required) error("missing list");
        return {};
    }
    if (!v->is_array()) {
        error("expected a list");
        return {};
    }
    std::vector<JsonNode> out;
    out.reserve(v->size());
    // Made once, before the loop, and shared by every element. Null elements are kept too, so
    // positions in the result match those in the document.
    std::shared_ptr<const Link> list = ownLink();
    for (std::size_t i = 0; i < v->size(); ++i)
        out.push_back(JsonNode(&(*v)[i], list, i));
    return out;
}

std::vector<std::pair<std::string, JsonNode>> JsonNode::entries(bool required) const {
    const Json* v = value();
    if (!v) {
        if (required) error("missing object");
        return {};
    }
    if (!v->is_object()) {
        error("expected an object");
        return {};
    }
    std::vector<std::pair<std::string, JsonNode>> out;
    out.reserve(v->size());
    std::shared_ptr<const Link> object = ownLink();
    for (auto it = v->begin(); it != v->end(); ++it) {
        // Entries differ by key, so each needs a link of its own, unlike list elements.
        auto link = std::make_shared<Link>();
        link->parent = object;
        link->root = link_->root;
        link->key = it.key();
        out.emplace_back(it.key(), JsonNode(&it.value(), std::move(link)));
    }
    return out;
}

std::vector<std::pair<std::string, int64_t>> JsonNode::intMap() const {
    const Json* v = value();
    if (!v) return {};
    if (!v->is_object()) {
        error("expected an object");
        return {};
    }
    std::vector<std::pair<std::string, int64_t>> out;
    out.reserve(v->size());
    for (auto it = v->begin(); it != v->end(); ++it) {
        auto n = jsonToInt64(it.value(), false);
        if (!n) errorAt(it.key(), "expected an integer");
        // A bad entry stays in the result with 0, so {"a": 3, "b": "x"} gives (a, 3) and (b, 0),
        // and the result has as many entries as the object.
        out.emplace_back(it.key(), n.value_or(0));
    }
    return out;
}

// The reference points into the document or to the shared empty object, so it must not be used
// after the last node holding the document is gone.
const Json& JsonNode::map() const {
    const Json* v = value();
    return v && v->is_object() ? *v : emptyObject();
}

void JsonNode::error(std::string_view message) const {
    ValidationReport& out = report();
    if (out.errorsFull()) return out.error({}, {}, {});
    out.error(file(), path(), message);
}

void JsonNode::warn(std::string_view message) const {
    ValidationReport& out = report();
    if (out.warningsFull()) return out.warn({}, {}, {});
    out.warn(file(), path(), message);
}

// Searches the allowed keys linearly for each key of the object. The iterators let both public
// overloads share this code.
template <typename Iterator>
void JsonNode::allowKeysIn(Iterator first, Iterator last) const {
    const Json* v = value();
    if (!v || !v->is_object()) return;
    for (auto it = v->begin(); it != v->end(); ++it) {
        const std::string& key = it.key();
        if (!key.empty() && key.front() == '_') continue;
        if (std::find(first, last, std::string_view(key)) != last) continue;
        if (report().warningsFull()) {
            report().warn({}, {}, {});
            // Continues instead of returning, so that unknown keys past the cap are still counted.
            continue;
        }
        std::string message = "unknown key (allowed: ";
        for (auto a = first; a != last; ++a) {
            if (a != first) message += ", ";
            message.append(*a);
        }
        message += ')';
        report().warn(file(), pathOf(key), message);
    }
}

void JsonNode::allowKeys(std::initializer_list<std::string_view> allowed) const {
    allowKeysIn(allowed.begin(), allowed.end());
}

void JsonNode::allowKeys(const std::vector<std::string_view>& allowed) const {
    allowKeysIn(allowed.begin(), allowed.end());
}

}  // namespace quillmoor
