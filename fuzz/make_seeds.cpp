// Writes the seed inputs of one fuzz target from the project's own fixtures:
// make_seeds TARGET FOLDER
//
//   zip_package  every fixture module packed, stored and deflated, at the top
//                of the package and one folder down
//   module_load  every fixture module in the one-input form of module_bundle.h
//   expression   every condition ("if") of the fixture modules, and a sample
//                of every operator and function
//   png_font     the built font sheets and the golden pictures of the tests
//   layout       the base layout and overlays that touch each kind of value

#include <zip.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "data/json.h"
#include "fuzz/module_bundle.h"

namespace {

namespace fs = std::filesystem;
using Files = std::vector<std::pair<std::string, std::string>>;

// Binary mode keeps line endings and picture bytes as they are on every platform. A file that
// cannot be opened gives an empty string, since the iterators meet the end at once.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Writes seeds into one folder and counts them. Opening a file for output truncates it, so a name
// given twice replaces the earlier seed while the count still goes up by one.
class Seeds {
  public:
    explicit Seeds(fs::path folder) : folder_(std::move(folder)) {
        // Makes missing parent folders as well and accepts a folder that is already there. Files
        // of an earlier run stay unless a new seed takes their name.
        fs::create_directories(folder_);
    }
    void add(const std::string& name, const std::string& bytes) {
        std::ofstream out(folder_ / name, std::ios::binary);
        out << bytes;
        ++count_;
    }
    int count() const { return count_; }

  private:
    fs::path folder_;
    int count_ = 0;
};

// Each fixture module: its name and its files by relative path, sorted.
std::vector<std::pair<std::string, Files>> fixtureModules() {
    std::vector<std::pair<std::string, Files>> modules;
    fs::path root = fs::path(QUILLMOOR_FIXTURES_DIR) / "modules";
    // Directory iteration promises no order, so the paths pass through a set first; the modules
    // and the files within them then come out sorted, the same on every run.
    std::set<fs::path> folders;
    for (const auto& entry : fs::directory_iterator(root)) {
        if (entry.is_directory()) folders.insert(entry.path());
    }
    for (const fs::path& folder : folders) {
        std::set<fs::path> paths;
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            if (entry.is_regular_file()) paths.insert(entry.path());
        }
        Files files;
        // The path is made relative to the module's folder and written with forward slashes on
        // every platform, as ZIP entry names need.
        for (const fs::path& path : paths)
            files.emplace_back(fs::relative(path, folder).generic_string(), readFile(path));
        modules.emplace_back(folder.filename().string(), std::move(files));
    }
    return modules;
}

// Packs the files into a growable memory buffer, then reads the finished archive back out of it.
// The prefix is put before each path as it stands, so it must bring its own slash: "m/" and
// "module.json" give "m/module.json".
std::string zipOf(const Files& files, const std::string& prefix, bool deflate) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    zip_error_fini(&error);
    if (!archive) throw std::runtime_error("zip_open_from_source");
    // Closing the archive gives up its hold on the buffer. This extra reference keeps the buffer
    // readable after zip_close, until zip_source_free at the end returns it.
    zip_source_keep(buffer);
    for (const auto& [path, content] : files) {
        // The final 0 means libzip does not free the data. It reads the text only when the archive
        // is closed, so the files must stay alive and unchanged until then.
        zip_source_t* data = zip_source_buffer(archive, content.data(), content.size(), 0);
        zip_int64_t index = zip_file_add(archive, (prefix + path).c_str(), data, ZIP_FL_ENC_UTF_8);
        if (index < 0) throw std::runtime_error("zip_file_add " + path);
        auto at = static_cast<zip_uint64_t>(index);
        // Level 0 asks for the default effort of the chosen method.
        zip_set_file_compression(archive, at, deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0);
        // A fixed date keeps the package the same from run to run. DOS dates hold the day in the
        // low five bits, the month in the next four and the years since 1980 above: (1 << 5) | 1
        // is 33, the first of January 1980.
        zip_file_set_dostime(archive, at, 0, (1 << 5) | 1, 0);
    }
    if (zip_close(archive) != 0) throw std::runtime_error("zip_close");
    std::string out;
    if (zip_source_open(buffer) == 0) {
        // The position at the end is the packed size, which must be known before the string can be
        // sized; the second seek goes back so that the read starts at the first byte.
        zip_source_seek(buffer, 0, SEEK_END);
        out.resize(static_cast<std::size_t>(zip_source_tell(buffer)));
        zip_source_seek(buffer, 0, SEEK_SET);
        zip_source_read(buffer, out.data(), out.size());
        zip_source_close(buffer);
    }
    zip_source_free(buffer);
    return out;
}

// Every string under an "if" key anywhere in the document.
void conditionsIn(const quillmoor::Json& value, std::set<std::string>& out) {
    if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it) {
            // An "if" holding an object or a list is not taken itself, but the call below still
            // looks inside it. Collecting into a set drops conditions that several modules repeat.
            if (it.key() == "if" && it->is_string()) out.insert(it->get<std::string>());
            conditionsIn(*it, out);
        }
    } else if (value.is_array()) {
        for (const auto& element : value)
            conditionsIn(element, out);
    }
}

void zipSeeds(Seeds& seeds) {
    for (const auto& [name, files] : fixtureModules()) {
        seeds.add(name + "-stored.zip", zipOf(files, "", false));
        seeds.add(name + "-deflated.zip", zipOf(files, "", true));
        seeds.add(name + "-in-folder.zip", zipOf(files, name + "/", true));
    }
}

void moduleSeeds(Seeds& seeds) {
    for (const auto& [name, files] : fixtureModules())
        seeds.add(name + ".txt", quillmoor::fuzz::joinModuleFiles(files));
}

void expressionSeeds(Seeds& seeds) {
    std::set<std::string> conditions = {
        "gold >= 100 && food < 5 || party_size == 1",
        "!(turn % 7) && level > 2 - -1",
        "map == 'vale' && x != 3 || y <= 4",
        "var('gold') + visited(\"old_mine\") * 2 / 3",
        "has_item('key') || count_item(k) > 1",
        "class_of(1) == 'Fighter' && in_party('ayla')",
        "stat(1, 'hp') < stat(1, 'maxhp') / 2 && status(2) == 'P'",
        "moon(0) == 4 && moon(1) > moon(2)",
        "rand(6) + rand(0) + rand(-5) == 3",
        "'it''s' == 12abc",
        "true == 'TRUE' && false != unset",
        "((((1))))",
        "-'3' < '10' && '10' < '9'",
    };
    for (const auto& [name, files] : fixtureModules()) {
        for (const auto& [path, content] : files) {
            if (!path.ends_with(".json")) continue;
            quillmoor::JsonParseResult parsed = quillmoor::parseJson(content);
            // A fixture that does not parse adds nothing and does not stop the others.
            if (parsed.value) conditionsIn(*parsed.value, conditions);
        }
    }
    // Numbers follow the sorted order of the texts, not the order of the list above, so a new
    // condition shifts the number of each one that sorts after it.
    int i = 0;
    for (const std::string& condition : conditions)
        seeds.add("condition-" + std::to_string(i++) + ".txt", condition);
}

void pngSeeds(Seeds& seeds) {
    for (const fs::path& folder : {fs::path(QUILLMOOR_BUNDLE_DIR) / "assets" / "fonts",
                                   fs::path(QUILLMOOR_FIXTURES_DIR) / "golden"}) {
        // Iterating a folder that does not exist would throw, so one that is absent simply gives
        // no seeds.
        if (!fs::is_directory(folder)) continue;
        for (const auto& entry : fs::directory_iterator(folder)) {
            // Only the folder's own entries are looked at, not its subfolders, and the extension
            // must match in lower case.
            if (entry.path().extension() == ".png")
                seeds.add(entry.path().filename().string(), readFile(entry.path()));
        }
    }
}

void layoutSeeds(Seeds& seeds) {
    seeds.add("base.json", readFile(QUILLMOOR_BASE_LAYOUT));
    // Beside plain replacements these hold an emptied list, a null, empty objects, a number where
    // a slot is expected, a colour without its "#" and one with five digits, a column written as
    // 3.0, and intervals of 0 and -1.
    const char* overlays[] = {
        R"({"map": {"tilesWide": 13}})",
        R"({"boxes": []})",
        R"({"location": null})",
        R"({"title": {"scene": {}}, "creation": {"text": {}}})",
        R"({"coordX": 5, "coordY": {"col": 30, "row": 24, "align": "right"}})",
        R"({"colors": {"text": "#80ff00", "frame": "80FF00", "dim": "#80FF0"}})",
        R"({"rosterTitle": {"col": 3.0, "row": 4}, "dungeon": {"fade": 1}})",
        R"({"screen": {"width": 640, "height": 400}, "text": {"cursorBlinkMs": 0}})",
        R"({"hlines": [{"col": 1, "row": 2, "cols": 3}], "animation": {"tileFrameMs": -1}})",
    };
    int i = 0;
    for (const char* overlay : overlays)
        seeds.add("overlay-" + std::to_string(i++) + ".json", overlay);
}

}  // namespace

// Gives 2 for a wrong number of arguments or an unknown target, and 0 once the seeds are written.
// Exceptions from the seed writers are not caught here.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s TARGET FOLDER\n", argv[0]);
        return 2;
    }
    const std::string target = argv[1];
    Seeds seeds(argv[2]);
    if (target == "zip_package") {
        zipSeeds(seeds);
    } else if (target == "module_load") {
        moduleSeeds(seeds);
    } else if (target == "expression") {
        expressionSeeds(seeds);
    } else if (target == "png_font") {
        pngSeeds(seeds);
    } else if (target == "layout") {
        layoutSeeds(seeds);
    } else {
        std::fprintf(stderr, "unknown target %s\n", target.c_str());
        return 2;
    }
    std::printf("%d seeds for %s\n", seeds.count(), target.c_str());
    return 0;
}
