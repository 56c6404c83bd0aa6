// The help tour, the key guide and the about page.
//
// The texts are built in code with the module's own words (its command names,
// vehicles, places and money) and laid out afresh for the page size of every
// paint, so a module that renames a command sees its own name here.

#include <algorithm>

#include "data/engine_version.h"
#include "data/text.h"
#include "data/text_case.h"
#include "engine/game/game.h"

namespace quillmoor {
namespace {

using Block = std::vector<std::string>;

// The keys the guide explains besides the command letters.
struct FixedKey {
    // Printed in front of the text; its length also sets how far wrapped lines of the entry are
    // indented.
    const char* key;
    const char* text;
};
// Listed on the key page in this order, below the command letters.
constexpr FixedKey kFixedKeys[] = {
    {"Arrows", "move; answer direction questions"},
    {"Space", "pass a turn"},
    {"Enter", "finish a typed word"},
    {"Esc", "cancel a question"},
    {"Backspace", "delete a typed letter"},
    {"PgUp/PgDn", "scroll the messages"},
    {"?", "this key guide"},
    {"F2", "show or hide the touch buttons"},
    {"Ctrl+V", "paste into a typed line"},
};

// The adventures that come with the program, each a title and one line.
struct Adventure {
    const char* title;
    const char* line;
};
constexpr Adventure kAdventures[] = {
    {"Brinehollow",
     "forty days of fog on the Brine Coast, and a green light on Skerry where the lighthouse "
     "stood dark. Two fishing towns, the sea between them and a drowned stair below the light; "
     "about half an hour of play."},
};

// The libraries the engine stands on, named on the about page.
constexpr const char* kLibraries[] = {"SDL2 and SDL2_mixer", "libpng", "libzip", "libcurl",
                                      "SQLite", "nlohmann/json", "ICU"};

// One paragraph wrapped to the width and followed by an empty line.
Block paragraph(const std::string& text, int cols) {
    // The empty line added here counts toward the page limit in addSection, but is dropped when it
    // ends up last on a page.
    Block lines = MessageLog::wrap(text, cols);
    lines.emplace_back();
    return lines;
}

// A block with no lines at all counts as empty too.
bool allEmpty(const Block& block) {
    return std::all_of(block.begin(), block.end(), [](const std::string& l) { return l.empty(); });
}

// Lays out one titled section of blocks as text pages: a block stays whole
// on one page, and a page closes before a block that would take it past the
// limit. A block longer than the limit makes a longer page of its own.
void addSection(std::vector<HelpPage>& pages, const std::string& title,
                const std::vector<Block>& blocks, int rows, bool last) {
    // Four rows go to the frame around the text: the title, the line under it, the line above the
    // prompt and the prompt itself. A page of 25 rows thus leaves 21 for text. The floor of 1 also
    // keeps a tiny page from turning a negative number into a huge unsigned one.
    const std::size_t limit = static_cast<std::size_t>(std::max(rows - 4, 1));
    Block page;
    // Wraps the gathered lines in title and prompt, stores them as a page and starts an empty one.
    // The argument tells whether this is the section's final page.
    auto close = [&](bool end) {
        // Separators at the end go, so the prompt stands exactly one empty line below the text.
        while (!page.empty() && page.back().empty())
            page.pop_back();
        // The title is repeated on each page of the section.
        Block lines{title, ""};
        lines.insert(lines.end(), page.begin(), page.end());
        lines.emplace_back();
        // Only the final page of the final section announces closing, which matches _helpInput: a
        // key there ends the help instead of turning the page.
        lines.emplace_back(end && last ? "Press any key to close." : "Press any key to continue.");
        pages.push_back(HelpPage{.lines = std::move(lines)});
        page.clear();
    };
    for (const Block& block : blocks) {
        // A separator has nothing to separate at the top of a page, so it is dropped there.
        if (page.empty() && allEmpty(block)) continue;
        // With a limit of 21, a page holding 19 lines closes before a block of 3, since 22 is too
        // many, but still takes a block of 2. The check for an empty page keeps an overlong block
        // from producing a page with no text before it.
        if (!page.empty() && page.size() + block.size() > limit) close(false);
        page.insert(page.end(), block.begin(), block.end());
    }
    // Runs even when there were no blocks, so a section adds at least one page.
    close(true);
}

}  // namespace

// Replaces any help already open and starts at its first page. The reference points into the help
// member, so it must not be used once the help has been closed.
Help& Game::_openHelp(bool keysOnly, bool about) {
    help = Help{.keysOnly = keysOnly, .about = about, .page = 0};
    return *help;
}

void Game::_helpInput(const GameInput& input) {
    if (!help) return;
    // A turn that passes by itself must not turn the page while the player is still reading;
    // Space, a pass that is not idle, does turn it.
    if (const auto* pass = std::get_if<PassInput>(&input); pass != nullptr && pass->idle) return;
    if (std::holds_alternative<CancelInput>(input)) {
        help.reset();
        return;
    }
    // Null for input that is not a direction, hence the check before it is read below.
    const auto* direction = std::get_if<DirectionInput>(&input);
    // Backspace and west go back one page. On the first page they do nothing, but still return
    // here so that they don't count as "any key" and go forward.
    if (std::holds_alternative<BackspaceInput>(input) ||
        (direction != nullptr && direction->direction == Direction::west)) {
        if (help->page > 0) --help->page;
        return;
    }
    // The pages are counted afresh because their number depends on the page size. With 9 pages,
    // page 8 is the last and 8 + 1 >= 9 closes the help; a page number left past the end by a
    // resize closes it too.
    if (static_cast<std::size_t>(help->page) + 1 >= _helpPages().size()) {
        help.reset();
    } else {
        ++help->page;
    }
}

// Builds the pages in reading order: the about page alone, the key guide alone, or the full tour
// of overlays, talk help and key guide. The result is empty only when no help is open.
std::vector<HelpPage> Game::_helpPages() {
    std::vector<HelpPage> pages;
    if (!help) return pages;
    if (help->about) {
        addSection(pages, "Quillmoor Engine", _aboutBlocks(pageCols), pageRows, true);
        return pages;
    }
    if (!help->keysOnly) {
        // The overlays come from a temporary list that lives as long as the loop, so each can be
        // moved out of it.
        for (HelpOverlay& overlay : _helpOverlays())
            pages.push_back(HelpPage{.overlay = std::move(overlay)});
        // Not the last section: the key guide follows, so its pages all ask to continue.
        addSection(pages, "Talking to people", _talkHelp(pageCols), pageRows, false);
    }
    addSection(pages, "Keys", _keyGuide(pageCols), pageRows, true);
    return pages;
}

// Gives the page to show now, and may correct the stored page number on the way.
HelpPage Game::_helpPage() {
    std::vector<HelpPage> pages = _helpPages();
    // The lines are set, though empty, so the page still keeps to the rule that one of lines and
    // overlay is present.
    if (pages.empty()) return HelpPage{.lines = std::vector<std::string>{}};
    // A larger page size can leave fewer pages than before. The number is written back, so that
    // page 9 of what are now 8 pages becomes 7 and the next step back goes to 6.
    if (help && static_cast<std::size_t>(help->page) >= pages.size())
        help->page = static_cast<int>(pages.size()) - 1;
    return std::move(pages[help ? static_cast<std::size_t>(help->page) : 0]);
}

// ----------------------------------------------------------------------
// The tour over the play view

std::vector<HelpOverlay> Game::_helpOverlays() const {
    const Terms& words = module->info.terms;
    // Zero means that no turn passes by itself, and the text on waiting changes to suit.
    const std::int64_t idle = _autoPassSeconds();
    const std::string waiting =
        idle == 0 ? "Space passes a turn. The world waits for you."
                  : "Space passes a turn. Wait " + std::to_string(idle) +
                        " seconds and a turn passes by itself.";
    // Stays null while there is a party and the log has lines, as then the real messages can
    // illustrate the tour.
    std::shared_ptr<MessageLog> sample;
    if (party.members.empty() || log.lines().empty()) sample = _sampleLog();

    // Each entry gives region, title and paragraphs in the field order of HelpOverlay; the sample
    // is filled in below.
    std::vector<HelpOverlay> overlays = {
        {std::nullopt,
         "How to play",
         {"This is the play screen. The next pages show what each part of it does.",
          "On a touch screen, buttons appear around the screen (F2 or a right-click shows or "
          "hides them)."}},
        {"map",
         "The map",
         {"Your party stands in the middle. Arrow keys, or a tap beside the party, move one step.",
          waiting}},
        {"frame",
         "The frame",
         {"Below the map: the place you are in. Above it: your X and Y position, and outdoors an "
          "arrow showing which way the wind blows.",
          "In a " + words("place.dungeon") + ": the level, and the way you face."}},
        {"roster",
         "Your party",
         {"Number, name, hit points and condition: G good, P poisoned, S asleep, D dead.",
          "Tap a line (or Z and a number) to see a member; Z then 0 shows the party's items. "
          "Lists to choose from show here too."}},
        {"status",
         "Supplies",
         {"F: food, eaten as you travel.", "G: " + words("word.gold") + " to spend in shops."}},
        {"messages",
         "Messages",
         {"What happens is written here. The " + std::string(MessageLog::kPromptGlyph) +
              " prompt waits for a command key.",
          "Page Up and Page Down (the PG buttons) scroll back to older lines.",
          "[MORE]: press any key to read on.", "Scenes: any key goes on; Esc skips."}},
    };
    // All overlays share the one sample log, so the example stays the same from page to page.
    for (HelpOverlay& overlay : overlays)
        overlay.sample = sample;
    return overlays;
}

std::shared_ptr<MessageLog> Game::_sampleLog() const {
    // Takes width, rows and capitals from the real log, so that the example is laid out as the
    // player's own messages would be.
    auto sample = std::make_shared<MessageLog>(
        log.width(), MessageLogOptions{.rows = log.rows(), .uppercase = log.uppercase()});
    sample->commandPrompt();
    sample->append("North");
    sample->gap();
    sample->commandPrompt();
    // Uses the module's term as it stands, with any hyphen at its end, which _cmdName would cut
    // off.
    sample->append(module->info.terms("cmd.T"), true);
    sample->append("East");
    sample->add("You meet a cheerful baker.");
    sample->gap();
    sample->add("Your interest:");
    sample->prompt("?");
    sample->append("JOB");
    sample->gap();
    sample->add("I bake the best bread in town!");
    sample->gap();
    // Ends on an open prompt, the state the messages page describes as waiting for a command key.
    sample->commandPrompt();
    return sample;
}

// ----------------------------------------------------------------------
// Text pages

std::vector<std::vector<std::string>> Game::_talkHelp(int cols) const {
    // Each text becomes a block of its own, so a page break falls between two hints and not inside
    // one.
    const std::string texts[] = {
        "Stand next to someone, press T (" + _cmdName("T") +
            ") and the direction they are in. Across a shop counter you can talk to the one "
            "behind it.",
        "Then type a word and press Enter. Only the first four letters count.",
        "Try NAME, JOB, LOOK and HEALTH. Words in their answers are often worth asking about "
        "too.",
        "When someone asks you a question, answer Y or N.",
        "Some offer goods or a place in your party. Shopkeepers show what they sell.",
        "BYE, an empty Enter or Esc ends the talk. Attacking townsfolk turns the town against "
        "you.",
    };
    std::vector<Block> blocks;
    for (const std::string& text : texts)
        blocks.push_back(paragraph(text, cols));
    return blocks;
}

// Cuts one hyphen from the end of the command's term, so a term "Talk-" reads "Talk" in running
// text. The check for an empty name must come first, as back() on an empty string is undefined.
std::string Game::_cmdName(const std::string& letter) const {
    std::string name = module->info.terms("cmd." + letter);
    if (!name.empty() && name.back() == '-') name.pop_back();
    return name;
}

// Wraps with a hanging indent: the first line has the full width, the rest is joined again and
// wrapped to the width less the indent. If "A Attack: fight someone or something" breaks after
// "fight" at width 20, "someone or something" is wrapped anew to 18 and each of its lines gets 2
// blanks in front.
std::vector<std::string> Game::_hanging(const std::string& text, int width, int indent) {
    std::vector<std::string> lines = MessageLog::wrap(text, width);
    if (lines.size() <= 1) return lines;
    // Cuts the text where the first line ended, counted in UTF-16 units and not bytes. This relies
    // on wrap leaving that line an unchanged start of the text.
    const std::string after = utf16Slice(text, utf16Length(lines.front()));
    // Without the trim, the blank at the break would lead the next line and add to its margin.
    const std::string rest(trimAsciiBlanks(after));
    // A negative indent would become a huge count when cast, so it is held at 0.
    const std::string margin(static_cast<std::size_t>(std::max(indent, 0)), ' ');
    // The first line may be moved out only now, after its length was used for the cut.
    std::vector<std::string> result{std::move(lines.front())};
    for (std::string& line : MessageLog::wrap(rest, width - indent))
        result.push_back(margin + line);
    return result;
}

// Pairs of command letter and explanation, in the order shown. The command's name is not part of
// the text; _keyGuide puts it in between.
std::vector<std::pair<std::string, std::string>> Game::_commandHelp() const {
    const Terms& words = module->info.terms;
    const std::string ship = words("vehicle.ship");
    const std::string horse = words("vehicle.horse");
    const std::string balloon = words("vehicle.balloon");
    const std::string town = words("place.town");
    const std::string dungeon = words("place.dungeon");
    // These terms are lowered because they stand in the middle of sentences below.
    const std::string mixtures = toLowerCase(words("page.mixtures"));
    const std::string reagents = toLowerCase(words("page.reagents"));
    const std::string armour = toLowerCase(words("page.armour"));
    // A module without spells gets no C and M entries, just as _mix refuses to work there.
    const bool spells = !module->spells.empty();

    std::vector<std::pair<std::string, std::string>> commands;
    commands.emplace_back("A", "fight someone or something beside you");
    commands.emplace_back("B", "board the " + ship + ", " + horse + " or " + balloon +
                                   " you stand on");
    if (spells) commands.emplace_back("C", "use one of your " + mixtures);
    commands.emplace_back("D", "go down a ladder; land the " + balloon);
    commands.emplace_back("E", "enter the " + town + " or " + dungeon + " you stand on");
    commands.emplace_back("F", "fire the " + ship + "'s cannons");
    commands.emplace_back("G", "open a chest you stand on");
    commands.emplace_back("I", "make light in a " + dungeon);
    commands.emplace_back("J", "unlock a door with a key");
    commands.emplace_back("K", "climb a ladder up; lift the " + balloon);
    commands.emplace_back("L", "look at or read something beside you");
    if (spells) commands.emplace_back("M", "make " + mixtures + " from " + reagents);
    commands.emplace_back("N", "change the order of the party");
    commands.emplace_back("O", "open a door");
    // Follows _peerGem: in a dungeon the view always costs an item, elsewhere only if the module's
    // rules say so.
    commands.emplace_back("P", module->rules.peerNeedsItem
                                   ? "see a map of the area (uses up an item)"
                                   : "see a map of the area (in a " + toLowerCase(dungeon) +
                                         " it uses up an item)");
    commands.emplace_back("Q", "save the game");
    commands.emplace_back("R", "choose a weapon for a member");
    commands.emplace_back("S", "search where you stand");
    commands.emplace_back("T", "talk to someone beside you");
    commands.emplace_back("U", "use an item");
    commands.emplace_back("V", "sound on or off");
    commands.emplace_back("W", "choose " + armour + " for a member");
    commands.emplace_back("X", "get off the " + ship + ", " + horse + " or " + balloon);
    commands.emplace_back("Y", "shout a word");
    commands.emplace_back(
        "Z", "show a member: stats and gear; 0 shows the party's items, PG jumps between them");
    return commands;
}

std::vector<std::vector<std::string>> Game::_keyGuide(int cols) const {
    std::vector<Block> blocks;
    // The entries carry no empty line after them, so the commands stand directly below each other;
    // wrapped lines go in by 2.
    for (const auto& [letter, text] : _commandHelp())
        blocks.push_back(_hanging(letter + " " + _cmdName(letter) + ": " + text, cols, 2));
    // Sets the fixed keys apart from the commands. If a page break falls here, addSection drops
    // it.
    blocks.push_back({""});
    for (const FixedKey& fixed : kFixedKeys) {
        const std::string key = fixed.key;
        // The indent is the key and the blank after it, so wrapped text lines up under its own
        // start: 4 for "Esc", 10 for "PgUp/PgDn".
        blocks.push_back(_hanging(key + " " + fixed.text, cols,
                                  static_cast<int>(utf16Length(key)) + 1));
    }
    return blocks;
}

// ----------------------------------------------------------------------
// The about page

std::vector<std::vector<std::string>> Game::_aboutBlocks(int cols) const {
    const std::string paragraphs[] = {
        "Version " + std::string(EngineVersion::current),
        "Made by the developers of Quillmoor Engine.",
        "Quillmoor Engine plays adventures for a party of heroes on a map of tiles: walk the "
        "world and its towns, talk to people, trade, fight on small battlefields, explore "
        "dungeons in first person and mix magic from reagents.",
        "It follows the role-playing games of the 8-bit home computers: one key for each "
        "command, a log of what happens, and a screen of 40 by 25 character cells.",
        "Every picture is pixel art, drawn without smoothing, so the screen stays sharp at any "
        "size.",
        "Each game is a module: data files holding its maps, towns, dungeons, people, items and "
        "quests. M) Modules on the title screen opens another one.",
        "It runs as a desktop program on Linux and Windows, by keyboard, mouse or touch.",
    };
    std::vector<Block> blocks;
    for (const std::string& text : paragraphs)
        blocks.push_back(paragraph(text, cols));

    blocks.push_back({"Adventures included", ""});
    for (const Adventure& adventure : kAdventures)
        blocks.push_back(_hanging(std::string(adventure.title) + " - " + adventure.line, cols, 2));
    // _hanging adds no empty line at the end as paragraph does, so the gap before the next heading
    // is made here.
    blocks.push_back({""});

    // Heading, sentence and list form one block, which keeps the libraries together on one page.
    Block thanks{"Built with", ""};
    for (std::string& line :
         MessageLog::wrap("The engine stands on these free libraries:", cols))
        thanks.push_back(std::move(line));
    // Added as they are, without wrapping, so a name has to fit the page width with its two
    // blanks.
    for (const char* library : kLibraries)
        thanks.push_back("  " + std::string(library));
    blocks.push_back(std::move(thanks));
    return blocks;
}

}  // namespace quillmoor
