#include "data/module_loader.h"

#include <array>
#include <exception>
#include <new>
#include <stdexcept>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "data/engine_version.h"
#include "data/json.h"
#include "data/json_node.h"
#include "data/module_validator.h"
#include "data/text.h"

namespace quillmoor {

ModuleLoader ModuleSource::loader(const ModuleLanguage& language) const {
    return ModuleLoader(*this, language);
}

namespace {

using PendingRead = Future<SharedBytes>;

// A file asked for: its size when the source could tell it, and its read
// once started, with the most bytes that read may give.
struct Fetched {
    std::optional<std::uint64_t> size;
    PendingRead read;
    std::uint64_t limit = 0;
};

constexpr const char* kModuleFile = "module.json";
constexpr const char* kRulesFile = "rules.json";

// A list file: the path, the key under which an object form holds the list,
// and whether its absence is an error.
struct ListFile {
    const char* path;
    const char* key;
    bool required;
};

// In the order they are consumed; the report's lines follow it.
constexpr ListFile kClasses{"classes.json", "classes", true};
constexpr ListFile kTiles{"tiles.json", "tiles", true};
constexpr ListFile kItems{"items.json", "items", true};
constexpr ListFile kSpells{"spells.json", "spells", false};
constexpr ListFile kMonsters{"monsters.json", "monsters", true};
constexpr ListFile kArenas{"arenas.json", "arenas", true};
constexpr ListFile kVariables{"variables.json", "variables", false};
constexpr ListFile kShops{"shops.json", "shops", false};
constexpr ListFile kCutscenes{"cutscenes.json", "cutscenes", false};
constexpr std::array<ListFile, 9> kListFiles{kClasses, kTiles,     kItems, kSpells,   kMonsters,
                                             kArenas,  kVariables, kShops, kCutscenes};

std::string mapPath(const std::string& id) {
    return "maps/" + id + ".json";
}

std::string dungeonPath(const std::string& id) {
    return "dungeons/" + id + ".json";
}

// One call of load(): its report and its cache of pending reads.
class Load {
  public:
    Load(const ModuleSource& source, const ModuleLanguage& language, std::size_t maxJsonBytes)
        : source_(source), language_(language), maxJsonBytes_(maxJsonBytes) {}

    ModuleLoadResult run();
    // Ends a load that ran out of memory: what it built is gone already.
    ModuleLoadResult outOfMemory();

  private:
    // Asks for a path's size unless it was asked already, and starts its
    // read when the files asked for so far still fit in the cap together
    // (or the source cannot tell the size).
    void fetch(const std::string& path);
    // Starts a read of at most `limit` bytes; a read that cannot even start
    // counts as a missing file.
    PendingRead startRead(const std::string& path, std::uint64_t limit);
    // The root of a file, or none when it is missing or is not JSON (both
    // reported, the missing one only when required). The file's text is
    // dropped before this returns; the document lives as long as its nodes.
    std::optional<JsonNode> file(const std::string& path, bool required = true);
    // The list of a list file: a bare list, or the list under the key; none
    // when there is no list (reported as the shape requires). Its elements are
    // taken one at a time, since a hostile list may hold millions of them.
    std::optional<JsonNode> listFile(const ListFile& list);
    template <typename Record>
    void byId(const ListFile& list, OrderedMap<Record>& out);
    template <typename Record>
    void places(const std::vector<std::string>& ids, std::string (*pathOf)(const std::string&),
                OrderedMap<Record>& out);
    void checkEngineVersion(const ModuleInfo& info);

    const ModuleSource& source_;
    const ModuleLanguage& language_;
    const std::size_t maxJsonBytes_;
    ValidationReport report_;
    std::unordered_map<std::string, Fetched> pending_;
    // What the files parsed so far hold together.
    std::size_t jsonBytes_ = 0;
    // What the reads started ahead of their turn will hold together at most.
    std::uint64_t aheadBytes_ = 0;
    // The file being read, or module.json while the module is checked: where a
    // lack of memory is reported.
    std::string current_ = kModuleFile;
};

// Out of memory is the one failure that ends a load rather than a file.
bool isOutOfMemory(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::bad_alloc&) {
        return true;
    } catch (const std::length_error&) {
        return true;
    } catch (...) {
        return false;
    }
}

PendingRead Load::startRead(const std::string& path, std::uint64_t limit) {
    PendingRead read;
    try {
        read = source_.readAtMost(path, limit);
    } catch (...) {
        // A read that cannot even start counts as a missing file.
        if (isOutOfMemory(std::current_exception())) {
            current_ = path;
            throw;
        }
    }
    if (!read.valid()) read = readyFuture<SharedBytes>(nullptr);
    return read;
}

void Load::fetch(const std::string& path) {
    if (pending_.count(path)) return;
    Fetched fetched;
    try {
        fetched.size = source_.sizeOf(path);
    } catch (...) {
        // A size that cannot be told is not known; the read will tell.
        if (isOutOfMemory(std::current_exception())) {
            current_ = path;
            throw;
        }
    }
    // Room for the texts of every file started ahead so far: past it a file
    // waits for its turn, when the room left is known for certain.
    const std::uint64_t room = maxJsonBytes_ - jsonBytes_;
    if (!fetched.size) {
        fetched.limit = std::uint64_t{room} + 1;
        fetched.read = startRead(path, fetched.limit);
    } else if (*fetched.size <= room && aheadBytes_ <= room - *fetched.size) {
        aheadBytes_ += *fetched.size;
        // A byte more tells a file that grew since its size was taken.
        fetched.limit = *fetched.size + 1;
        fetched.read = startRead(path, fetched.limit);
    }
    pending_.emplace(path, std::move(fetched));
}

std::optional<JsonNode> Load::file(const std::string& path, bool required) {
    current_ = path;
    fetch(path);
    // Every path is consumed once, so the read leaves the cache here and its
    // bytes go as soon as they are parsed.
    auto found = pending_.find(path);
    Fetched fetched = std::move(found->second);
    pending_.erase(found);

    const std::size_t left = maxJsonBytes_ - jsonBytes_;
    auto tooLarge = [&] {
        constexpr std::size_t kMiB = 1024 * 1024;
        std::string cap = maxJsonBytes_ % kMiB == 0 ? std::to_string(maxJsonBytes_ / kMiB) + " MiB"
                                                    : std::to_string(maxJsonBytes_) + " bytes";
        report_.error(path, "",
                      "file too large: a module's JSON files may hold " + cap + " together");
        return std::nullopt;
    };
    // A file known to be larger than the room left is not read at all.
    if (fetched.size && *fetched.size > left) return tooLarge();

    auto await = [&](PendingRead& read) {
        SharedBytes bytes;
        try {
            bytes = read.get();
        } catch (...) {
            // Whatever went wrong with the read, the module just lacks the file.
            if (isOutOfMemory(std::current_exception())) throw;
        }
        read = PendingRead();
        return bytes;
    };
    // Read now what was not read ahead: the room left and a byte, which
    // tells a file too large.
    const std::uint64_t limit = std::uint64_t{left} + 1;
    if (!fetched.read.valid()) {
        fetched.limit = limit;
        fetched.read = startRead(path, limit);
    }
    SharedBytes bytes = await(fetched.read);
    // A file read ahead that grew since: its read may have stopped short.
    if (bytes && bytes->size() >= fetched.limit && fetched.limit < limit) {
        bytes.reset();
        fetched.read = startRead(path, limit);
        bytes = await(fetched.read);
    }
    if (!bytes) {
        if (required) report_.error(path, "", "file not found");
        return std::nullopt;
    }

    // The size is checked before the text is decoded, and the text again
    // before it is parsed, since malformed bytes decode to longer text.
    if (bytes->size() > left) return tooLarge();
    std::string text = decodeUtf8Text(
        std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    bytes.reset();
    if (text.size() > left) return tooLarge();
    jsonBytes_ += text.size();

    JsonParseResult parsed = parseJson(text);
    text = std::string();
    if (parsed.outOfMemory) throw std::bad_alloc();
    if (!parsed.value) {
        report_.error(
            path, "",
            "invalid JSON: " + parsed.error + " (offset " + std::to_string(parsed.offset) + ")");
        return std::nullopt;
    }
    return JsonNode(shareJson(std::move(*parsed.value)), path, report_);
}

std::optional<JsonNode> Load::listFile(const ListFile& list) {
    std::optional<JsonNode> root = file(list.path, list.required);
    if (!root) return std::nullopt;
    const Json* value = root->value();
    if (value && value->is_array()) return root;
    if (value && value->is_object() && root->has(list.key)) {
        // A null under the key is an empty list; anything else but a list
        // there is reported at the key.
        JsonNode child = (*root)[list.key];
        const Json* under = child.value();
        if (under && under->is_array()) return child;
        if (under) child.error("expected a list");
        return std::nullopt;
    }
    root->error(std::string("expected a list or an object with \"") + list.key + "\"");
    return std::nullopt;
}

template <typename Record>
void Load::byId(const ListFile& list, OrderedMap<Record>& out) {
    std::optional<JsonNode> elements = listFile(list);
    if (!elements) return;
    const Json& values = *elements->value();
    // Once the report keeps no more text, an element that holds no keys (any
    // value that is not an object, or an empty object) changes nothing but the
    // report's counts, and by as much as every other such element: a reader
    // sees each as an empty object, so it says the same of each, at each one's
    // own path, and drops the record for its missing id. So a hostile list of
    // millions of them is counted after the first rather than read.
    struct {
        bool known = false;
        std::size_t errors = 0;
        std::size_t warnings = 0;
    } keyless;
    for (std::size_t i = 0; i < values.size(); ++i) {
        const bool hasKeys = values[i].is_object() && !values[i].empty();
        if (!hasKeys && keyless.known && (keyless.errors == 0 || report_.errorsFull()) &&
            (keyless.warnings == 0 || report_.warningsFull())) {
            for (std::size_t n = 0; n < keyless.errors; ++n)
                report_.error({}, {}, {});
            for (std::size_t n = 0; n < keyless.warnings; ++n)
                report_.warn({}, {}, {});
            continue;
        }
        const std::size_t errorsBefore = report_.errorCount();
        const std::size_t warningsBefore = report_.warningCount();
        const JsonNode node = elements->at(i);
        Record record = Record::fromJson(node);
        // A record without an id cannot be referred to; its reader has said so.
        if (record.id.empty()) {
            if (!hasKeys && !keyless.known) {
                keyless = {true, report_.errorCount() - errorsBefore,
                           report_.warningCount() - warningsBefore};
            }
            continue;
        }
        std::string id = record.id;
        if (!out.put(id, std::move(record))) node.error("duplicate id \"" + id + "\"");
    }
}

template <typename Record>
void Load::places(const std::vector<std::string>& ids, std::string (*pathOf)(const std::string&),
                  OrderedMap<Record>& out) {
    // An id listed twice names the same file: it is read, decoded and reported
    // once, and its record already stands at the first place.
    std::unordered_set<std::string> done;
    for (const std::string& id : ids) {
        if (!done.insert(id).second) continue;
        const std::string path = pathOf(id);
        std::optional<JsonNode> root = file(path);
        if (!root) continue;
        Record record = Record::fromJson(*root);
        if (record.id != id) {
            report_.error(path, "id",
                          "id \"" + record.id + "\" does not match file name \"" + id + "\"");
        }
        out.put(id, std::move(record));
    }
}

void Load::checkEngineVersion(const ModuleInfo& info) {
    if (!info.minEngineVersion) return;
    const std::string& version = *info.minEngineVersion;
    if (!EngineVersion::isValid(version)) {
        report_.error(kModuleFile, "minEngineVersion",
                      "expected dotted numbers like \"" + std::string(EngineVersion::current) +
                          "\", got \"" + version + "\"");
    } else if (!EngineVersion::supports(version)) {
        // First of all errors: it is the one a player must see.
        report_.errorFirst(kModuleFile, "minEngineVersion", tooNewMessage(version));
    }
}

ModuleLoadResult Load::run() {
    auto module = std::make_shared<GameModule>();
    {
        std::optional<JsonNode> header = file(kModuleFile);
        if (!header) return {nullptr, std::move(report_)};
        module->info = ModuleInfo::fromJson(*header);
    }
    const ModuleInfo& info = module->info;

    // Every read starts before the first is awaited, so slow sources overlap
    // them; the files are still consumed one at a time in a fixed order.
    fetch(kRulesFile);
    for (const ListFile& list : kListFiles)
        fetch(list.path);
    for (const std::string& id : info.maps)
        fetch(mapPath(id));
    for (const std::string& id : info.dungeons)
        fetch(dungeonPath(id));

    checkEngineVersion(info);

    {
        std::optional<JsonNode> rules = file(kRulesFile);
        if (!rules)
            rules.emplace(std::make_shared<const Json>(Json::object()), kRulesFile, report_);
        module->rules = Rules::fromJson(*rules);
    }

    byId(kClasses, module->classes);
    byId(kTiles, module->tiles);
    byId(kItems, module->items);
    byId(kSpells, module->spells);
    byId(kMonsters, module->monsters);
    byId(kArenas, module->arenas);
    byId(kVariables, module->variables);
    byId(kShops, module->shops);
    byId(kCutscenes, module->cutscenes);

    places(info.maps, &mapPath, module->maps);
    places(info.dungeons, &dungeonPath, module->dungeons);

    current_ = kModuleFile;
    ModuleValidator(*module, report_, language_).run();
    return {std::move(module), std::move(report_)};
}

ModuleLoadResult Load::outOfMemory() {
    pending_.clear();
    report_.errorFirst(current_, "", "not enough memory to load the module");
    return {nullptr, std::move(report_)};
}

}  // namespace

ModuleLoadResult ModuleLoader::load() const {
    Load load(*source_, *language_, maxJsonBytes_);
    // Whatever a module holds, the process must go on: a load that runs out
    // of memory (a huge document, a huge report) becomes a failed load.
    try {
        return load.run();
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    return load.outOfMemory();
}

}  // namespace quillmoor
