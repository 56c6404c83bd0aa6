/*
 * Leads the player through creating one character, as a walk over a list of steps that the
 * constructor fixes from the module's settings. handle gives an input to the current step and
 * moves along the list, while lines lays out the same step as text. The layout also writes back
 * the number of intro pages and the options in view, which handle uses for paging, so the two take
 * turns. Only the raw choices are stored; class and bonus are worked out from them when needed,
 * until a yes at the confirmation stores the finished member.
 */
#include "engine/systems/character_creation.h"

#include <algorithm>
#include <utility>

#include "data/int_math.h"
#include "data/text.h"
#include "engine/core/message_log.h"
#include "engine/core/text_pages.h"

namespace quillmoor {
namespace {

// Plain comparisons do not depend on the locale and are also defined for negative chars, so the
// bytes of a multi-byte UTF-8 character are refused.
bool isAsciiAlnum(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// The text's lines wrapped to the page, appended.
void addWrapped(std::vector<std::string>& out, std::string_view text, int cols) {
    for (std::string& line : MessageLog::wrap(text, cols))
        out.push_back(std::move(line));
}

// An option's lines: its letter and ") " before the first line of its text,
// the further lines indented under it. An option past Z has no key to pick
// it, so it shows without a letter.
std::vector<std::string> optionLines(std::size_t index, std::string_view text, int cols) {
    // Both forms are three columns wide, "A) " for index 0 or three blanks, which is why the text
    // is wrapped to cols - 3.
    const std::string label = index < kCreationOptionLetters
                                  ? std::string(1, char('A' + index)) + ") "
                                  : std::string(3, ' ');
    std::vector<std::string> lines = MessageLog::wrap(text, std::max(cols - 3, 1));
    for (std::size_t k = 0; k < lines.size(); ++k)
        lines[k].insert(0, k == 0 ? label : std::string(3, ' '));
    return lines;
}

}  // namespace

CharacterCreation::CharacterCreation(std::shared_ptr<const GameModule> moduleArg)
    : module(std::move(moduleArg)) {
    // module is already set by the initializer list, so questionnaire() can be asked further down.
    const CreationSpec& spec = module->info.creation;
    if (!spec.intro.empty()) steps_.push_back(CreationStep::intro);
    steps_.push_back(CreationStep::name);
    if (spec.askSex) steps_.push_back(CreationStep::sex);
    if (questionnaire()) {
        // One equal step per question, side by side: with intro and sex asked, three questions
        // take positions 3 to 5 and confirm is 6. _questionNumber relies on their being adjacent.
        steps_.insert(steps_.end(), spec.questions.size(), CreationStep::question);
    } else {
        steps_.push_back(CreationStep::pickClass);
    }
    steps_.push_back(CreationStep::confirm);
}

bool CharacterCreation::questionnaire() const {
    const CreationSpec& spec = module->info.creation;
    // Questionnaire mode with an empty list counts as no questionnaire, so the player picks a
    // class instead.
    return spec.mode == "questionnaire" && !spec.questions.empty();
}

// ----------------------------------------------------------------------------
// Input

void CharacterCreation::handle(const GameInput& input) {
    // Once the member is built the choices are frozen; later input changes nothing.
    if (member) return;
    if (std::holds_alternative<CancelInput>(input)) {
        _back();
        return;
    }
    if (std::holds_alternative<ScrollInput>(input)) {
        _scrollOptions(input);
        return;
    }
    // Arrows scroll only while there are options to scroll. Elsewhere they go on to the step
    // itself, so on the intro an arrow turns the page like another key.
    if (const auto* arrow = std::get_if<DirectionInput>(&input);
        arrow != nullptr && _optionCount().value_or(0) > 0) {
        _scrollOptions(input);
        return;
    }
    switch (step()) {
        case CreationStep::intro: {
            const auto* pass = std::get_if<PassInput>(&input);
            // An idle pass is not a key press; without this test the intro would turn its pages by
            // itself.
            if (pass != nullptr && pass->idle) return;
            // introPages is the count from the latest layout, so the last page depends on the
            // screen size in use.
            if (introPage + 1 < introPages) {
                ++introPage;
            } else {
                _next();
            }
            return;
        }
        case CreationStep::name:
            _typeName(input);
            return;
        case CreationStep::sex: {
            const std::optional<std::string> key = inputKey(input);
            if (key == "M" || key == "F") {
                sex = key == "M" ? "male" : "female";
                _next();
            }
            return;
        }
        case CreationStep::question: {
            const std::size_t options = _question().options.size();
            if (options == 0) {
                // Nothing to choose would hold the player here for good: any
                // key but an idle pass goes on, with an answer that names no
                // option, so that going back still drops one answer a step.
                const auto* pass = std::get_if<PassInput>(&input);
                if (pass != nullptr && pass->idle) return;
                answers.push_back(-1);
                _next();
            } else if (const std::optional<std::size_t> i = letterIndex(input, options)) {
                // Answers are appended in question order, so answers[i] belongs to question i;
                // chosenClass and bonus depend on that.
                answers.push_back(int(*i));
                _next();
            }
            return;
        }
        case CreationStep::pickClass: {
            // The list is built by the same call that lines uses for its letters, so the letter on
            // screen and the index here mean the same class.
            const std::vector<std::string> offered = offeredClasses();
            if (const std::optional<std::size_t> i = letterIndex(input, offered.size())) {
                pickedClass = offered[*i];
                _next();
            }
            return;
        }
        case CreationStep::confirm: {
            const std::optional<std::string> key = inputKey(input);
            if (key == "Y") {
                member = _build();
            } else if (key == "N") {
                // A no starts again from the name; another key leaves the confirmation standing.
                _restart();
            }
            return;
        }
    }
}

// Letters count from A and digits from 1, so "C" and "3" both give 2. An index at or past count
// gives none: with two options, "C" is ignored. So are "0" and keys longer than one character.
std::optional<std::size_t> CharacterCreation::letterIndex(const GameInput& input,
                                                          std::size_t count) {
    const std::optional<std::string> key = inputKey(input);
    if (!key || key->size() != 1) return std::nullopt;
    const char c = (*key)[0];
    std::optional<std::size_t> index;
    if (c >= 'A' && c <= 'Z') index = std::size_t(c - 'A');
    if (c >= '1' && c <= '9') index = std::size_t(c - '1');
    if (index && *index < count) return index;
    return std::nullopt;
}

void CharacterCreation::_typeName(const GameInput& input) {
    // The bounds are applied before the cast, since a negative length would otherwise become a
    // huge unsigned limit. A length of 0 leaves no room, and the step cannot be confirmed.
    const auto limit = static_cast<std::size_t>(
        std::max<std::int64_t>(0, std::min<std::int64_t>(module->info.creation.nameLength, 1'000)));
    // The name holds only ASCII letters, digits and blanks, so its bytes are
    // its characters.
    const bool room = utf16Length(name) < limit;
    if (const auto* typed = std::get_if<CharInput>(&input)) {
        if (room && typed->text.size() == 1 && isAsciiAlnum(typed->text[0])) name += typed->text;
    } else if (const auto* command = std::get_if<CommandInput>(&input)) {
        // A key that arrives as a command counts here as the letter it carries.
        if (room && command->letter.size() == 1 && isAsciiAlnum(command->letter[0]))
            name += command->letter;
    } else if (const auto* pass = std::get_if<PassInput>(&input)) {
        // A pass types a blank, but not at the start of the name nor after another blank.
        if (!pass->idle && room && !name.empty() && name.back() != ' ') name += ' ';
    } else if (const auto* pasted = std::get_if<TextInput>(&input)) {
        std::string kept;
        for (char c : pasted->text)
            if (isAsciiAlnum(c) || c == ' ') kept += c;
        // Pasted text replaces the name rather than adding to it, and is cut after the other
        // characters are filtered out, so those do not use up the limit.
        name = kept.substr(0, limit);
    } else if (std::holds_alternative<BackspaceInput>(input)) {
        if (!name.empty()) name.pop_back();
    } else if (std::holds_alternative<ConfirmInput>(input)) {
        const std::size_t first = name.find_first_not_of(' ');
        // Trims both ends: in "  Ann " the first letter is at 2 and the last at 4, so 4 + 1 - 2 =
        // 3 characters are kept. A name of blanks alone becomes empty and stays on this step.
        name = first == std::string::npos
                   ? std::string()
                   : name.substr(first, name.find_last_not_of(' ') + 1 - first);
        if (!name.empty()) _next();
    }
}

// None marks a step without an option list, while 0 is a list that is empty; callers here treat
// both as nothing to scroll.
std::optional<std::size_t> CharacterCreation::_optionCount() const {
    if (step() == CreationStep::question) return _question().options.size();
    if (step() == CreationStep::pickClass) return offeredClasses().size();
    return std::nullopt;
}

void CharacterCreation::_scrollOptions(const GameInput& input) {
    const std::size_t count = _optionCount().value_or(0);
    if (count == 0) return;
    // A scroll input moves by as many options as the last layout showed, an arrow by one. East and
    // west leave the step at 0.
    std::int64_t by = 0;
    if (const auto* scroll = std::get_if<ScrollInput>(&input)) {
        by = scroll->up ? -std::int64_t{optionsShown} : std::int64_t{optionsShown};
    } else if (const auto* arrow = std::get_if<DirectionInput>(&input)) {
        if (arrow->direction == Direction::north) by = -1;
        if (arrow->direction == Direction::south) by = 1;
    }
    // The layout holds it further to the last page that is full.
    optionScroll = int(clampInt(saturatingAdd(optionScroll, by), 0, std::int64_t(count) - 1));
}

// ----------------------------------------------------------------------------
// Moving between the steps

void CharacterCreation::_next() {
    // On the last step this does nothing; confirm is left through its own yes or no, or by going
    // back.
    if (stepIndex + 1 < int(steps_.size())) {
        ++stepIndex;
        optionScroll = 0;
    }
}

void CharacterCreation::_back() {
    // Cancel leafs back through the intro first. introPage is kept when the intro is left, so
    // coming back from the name shows its last page again.
    if (step() == CreationStep::intro && introPage > 0) {
        --introPage;
        return;
    }
    if (stepIndex == 0) return;
    --stepIndex;
    optionScroll = 0;
    // The step just returned to is asked anew, so its own answer goes. Back from confirm to the
    // third question leaves two answers, and back to the second leaves one; the count thus equals
    // the number of the question on screen.
    if (step() == CreationStep::question && !answers.empty()) answers.pop_back();
    if (step() == CreationStep::pickClass) pickedClass.reset();
}

// Name and sex stay as they were, so the name step shows the old name for editing. The constructor
// adds that step unconditionally, so the search finds it.
void CharacterCreation::_restart() {
    answers.clear();
    pickedClass.reset();
    const auto nameStep = std::find(steps_.begin(), steps_.end(), CreationStep::name);
    stepIndex = int(nameStep - steps_.begin());
    optionScroll = 0;
}

// ----------------------------------------------------------------------------
// The character

std::vector<std::string> CharacterCreation::offeredClasses() const {
    std::vector<std::string> offered;
    const std::vector<std::string>& listed = module->info.creation.classes;
    if (!listed.empty()) {
        // Listed ids that the module does not define are left out, which lets lines dereference
        // the class lookup without a test.
        for (const std::string& id : listed)
            if (module->classes.find(id) != nullptr) offered.push_back(id);
    } else {
        for (const auto& [id, cls] : module->classes)
            offered.push_back(id);
    }
    return offered;
}

std::string CharacterCreation::chosenClass() const {
    std::string first;
    // The first offered class stands in when nothing decides; it is empty if no class is offered
    // at all.
    if (const std::vector<std::string> offered = offeredClasses(); !offered.empty())
        first = offered.front();
    if (!questionnaire()) return pickedClass.value_or(first);

    struct Vote {
        std::string classId;
        int votes = 0;
        std::size_t latest = 0;  // the question of its latest vote
    };
    std::vector<Vote> tally;
    const std::vector<CreationQuestion>& questions = module->info.creation.questions;
    for (std::size_t i = 0; i < answers.size() && i < questions.size(); ++i) {
        const std::vector<CreationQuestionOption>& options = questions[i].options;
        const auto answer = static_cast<std::size_t>(answers[i]);
        // The -1 of a question without options becomes the largest size_t in the cast and is
        // skipped here. An option without a class gives no vote, though its stats still count in
        // bonus.
        if (answer >= options.size() || !options[answer].classId) continue;
        const std::string& classId = *options[answer].classId;
        auto found = std::find_if(tally.begin(), tally.end(),
                                  [&](const Vote& vote) { return vote.classId == classId; });
        if (found == tally.end()) found = tally.insert(tally.end(), Vote{classId});
        ++found->votes;
        found->latest = i;
    }
    if (tally.empty()) return first;
    const auto best =
        std::max_element(tally.begin(), tally.end(), [](const Vote& a, const Vote& b) {
            // More votes win, and on a tie the class voted for last. With votes for a fighter at
            // questions 0 and 3 and for a mage at 1 and 2, both have two and the fighter wins, 3
            // against 2. A question casts at most one vote, so two classes cannot share the same
            // latest question.
            return std::pair(a.votes, a.latest) < std::pair(b.votes, b.latest);
        });
    return best->classId;
}

Counts CharacterCreation::bonus() const {
    Counts total;
    // A class picked directly brings no bonus; only answers give points.
    if (!questionnaire()) return total;
    const std::vector<CreationQuestion>& questions = module->info.creation.questions;
    for (std::size_t i = 0; i < answers.size() && i < questions.size(); ++i) {
        const auto answer = static_cast<std::size_t>(answers[i]);
        if (answer >= questions[i].options.size()) continue;
        for (const auto& [stat, points] : questions[i].options[answer].stats) {
            std::int64_t& sum = total[stat];
            // Points that several answers give to the same stat add up.
            sum = saturatingAdd(sum, points);
        }
    }
    return total;
}

// Serves both the preview on the confirm page and the final yes, so both start from the same
// choices.
PartyMember CharacterCreation::_build() const {
    return PartyMember::create(*module, chosenClass(), name, sex, {.bonus = bonus()});
}

// Valid only on a question step; elsewhere the index would not name a question.
const CreationQuestion& CharacterCreation::_question() const {
    return module->info.creation.questions[_questionNumber()];
}

std::size_t CharacterCreation::_questionNumber() const {
    // The distance from the first question step: with that step at 3 and stepIndex 5 this gives 2,
    // the third question.
    const auto first = std::find(steps_.begin(), steps_.end(), CreationStep::question);
    return std::size_t(stepIndex - int(first - steps_.begin()));
}

std::string CharacterCreation::_t(std::string_view key, const std::vector<TermArg>& args) const {
    return module->info.terms.call(key, args);
}

// ----------------------------------------------------------------------------
// The pages

std::vector<std::string> CharacterCreation::lines(int cols, int rows) {
    std::vector<std::string> out;
    switch (step()) {
        case CreationStep::intro: {
            for (const std::string& paragraph : module->info.creation.intro) {
                addWrapped(out, paragraph, cols);
                out.emplace_back();
            }
            out.emplace_back("Press any key.");
            std::vector<std::vector<std::string>> pages = textPages(out, rows);
            introPages = int(pages.size());
            // A larger screen may need fewer pages than before, so the page reached earlier is
            // pulled back into range.
            introPage = std::clamp(introPage, 0, introPages - 1);
            return std::move(pages[std::size_t(introPage)]);
        }
        case CreationStep::name:
            addWrapped(out, _t("create.name"), cols);
            out.emplace_back();
            addWrapped(out, "?" + name, cols);
            break;
        case CreationStep::sex:
            addWrapped(out, _t("create.sex", {{"name", name}}), cols);
            out.emplace_back();
            addWrapped(out, "(M/F)?", cols);
            break;
        case CreationStep::question: {
            const CreationQuestion& question = _question();
            std::vector<std::string> head;
            addWrapped(head,
                       std::to_string(_questionNumber() + 1) + " of " +
                           std::to_string(module->info.creation.questions.size()),
                       cols);
            head.emplace_back();
            addWrapped(head, question.text, cols);
            head.emplace_back();
            std::vector<std::vector<std::string>> options;
            for (std::size_t i = 0; i < question.options.size(); ++i)
                options.push_back(optionLines(i, question.options[i].text, cols));
            out = _optionPage(std::move(head), options, cols, rows);
            break;
        }
        case CreationStep::pickClass: {
            std::vector<std::string> head;
            addWrapped(head, _t("create.pickClass"), cols);
            head.emplace_back();
            const std::vector<std::string> offered = offeredClasses();
            std::vector<std::vector<std::string>> options;
            for (std::size_t i = 0; i < offered.size(); ++i)
                options.push_back(optionLines(i, module->classes.find(offered[i])->name, cols));
            out = _optionPage(std::move(head), options, cols, rows);
            break;
        }
        case CreationStep::confirm: {
            // Built only to show its figures; member stays unset until the player says yes.
            const PartyMember character = _build();
            const ClassDef* cls = module->classes.find(character.classId);
            addWrapped(
                out,
                _t("create.confirm", {{"name", name},
                                      {"sex", sex == "female" ? "female" : "male"},
                                      {"class", cls != nullptr ? cls->name : character.classId}}),
                cols);
            out.emplace_back();
            std::string stats;
            for (const StatDef& stat : module->rules.stats) {
                if (!stats.empty()) stats += "  ";
                stats += stat.name + ":" + std::to_string(character.stat(stat.id));
            }
            addWrapped(out, stats, cols);
            addWrapped(
                out,
                "HP:" + std::to_string(character.maxHp) + "  MP:" + std::to_string(character.mp),
                cols);
            out.emplace_back();
            addWrapped(out, _t("create.begin"), cols);
            break;
        }
    }
    const std::size_t keep = std::size_t(std::max(rows, 0));
    // Lines are dropped from the top so that the prompt at the bottom stays in view: 12 lines on
    // 10 rows lose the first two. Negative rows count as 0 and leave nothing.
    if (out.size() > keep) out.erase(out.begin(), out.end() - std::ptrdiff_t(keep));
    return out;
}

// Puts the question, the options that fit and the prompt on one page, with a marker line on each
// side of the options when they are paged. It also corrects optionScroll and sets optionsShown for
// the next scroll.
std::vector<std::string> CharacterCreation::_optionPage(
    std::vector<std::string> head, const std::vector<std::vector<std::string>>& options, int cols,
    int rows) {
    std::vector<std::string> foot{""};
    addWrapped(foot, "Your choice?", cols);

    const std::size_t n = options.size();
    std::int64_t total = 0;
    for (const std::vector<std::string>& option : options)
        total = saturatingAdd(total, std::int64_t(option.size()));
    // With 20 rows, a head of 4 lines and a foot of 2, 14 lines remain for the options, or 12 once
    // the two markers are taken off.
    const std::int64_t avail =
        std::int64_t{rows} - std::int64_t(head.size()) - std::int64_t(foot.size());
    // The options go by pages only where a page holds two marker lines and at
    // least one option beside the question; a smaller page shows its last
    // lines, as every page does.
    const bool paged = total > avail && avail - 2 >= 1;
    std::size_t first = 0, end = n;
    // Paging implies more than three option lines in total, so there is at least one option and n
    // - 1 below cannot wrap around.
    if (paged) {
        const std::int64_t room = avail - 2;
        // The last page is a full one: it starts where the rest just fits.
        std::size_t lastFirst = n - 1;
        std::int64_t used = std::int64_t(options[lastFirst].size());
        while (lastFirst > 0 && used + std::int64_t(options[lastFirst - 1].size()) <= room)
            used += std::int64_t(options[--lastFirst].size());
        // With ten one-line options and room for 4, the last page starts at 6; a scroll to 8 is
        // pulled back to 6 and shows 6 to 9.
        first = std::size_t(std::clamp<std::int64_t>(optionScroll, 0, std::int64_t(lastFirst)));
        end = first;
        used = 0;
        // The first option is taken even if it is taller than the room, so that a page is not left
        // without options; lines then cuts the excess from the top.
        while (end < n && (end == first || used + std::int64_t(options[end].size()) <= room))
            used += std::int64_t(options[end++].size());
    }
    // Storing the corrected start makes the next scroll count from what is on screen. Without
    // paging it goes back to 0.
    optionScroll = int(first);
    // At least 1, so a scroll input has a distance to move.
    optionsShown = int(std::max<std::size_t>(end - first, 1));

    std::vector<std::string> out = std::move(head);
    // Both markers appear on a paged layout even when nothing is hidden on that side, matching the
    // two lines already taken from the room.
    if (paged) out.push_back(moreAbove(std::int64_t(first)));
    for (std::size_t i = first; i < end; ++i)
        out.insert(out.end(), options[i].begin(), options[i].end());
    if (paged) out.push_back(moreBelow(std::int64_t(n - end)));
    out.insert(out.end(), foot.begin(), foot.end());
    return out;
}

}  // namespace quillmoor
