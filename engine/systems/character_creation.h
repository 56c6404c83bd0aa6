#pragma once

// Making the player's own character for a new game, as the module's creation
// settings describe it: introduction pages, the name, the sex, then either a
// questionnaire whose answers vote for a class and add to the stats, or a
// pick from the offered classes, and last a confirmation that shows the
// character. Each step is one full-screen page of text lines; the game routes
// every input here until the player confirms, then takes the finished member.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/game_module.h"
#include "engine/core/game_input.h"
#include "engine/model/party.h"

namespace quillmoor {

// The steps, in the order a creation walks them.
enum class CreationStep : std::uint8_t { intro, name, sex, question, pickClass, confirm };

class CharacterCreation {
  public:
    // The steps: intro when the module has intro paragraphs; name; sex when
    // asked; one question step per question when the questionnaire applies,
    // else one pick of the class; confirm.
    explicit CharacterCreation(std::shared_ptr<const GameModule> module);

    std::shared_ptr<const GameModule> module;
    int stepIndex = 0;   // 0 on the first step
    int introPage = 0;   // 0 on the first intro page
    int introPages = 1;  // intro pages at the last layout
    std::string name;    // typed so far
    std::string sex = "male";
    // For each question answered so far, the index of the chosen option (-1
    // for a question that offers none).
    std::vector<int> answers;
    std::optional<std::string> pickedClass;
    // The finished character once the player has confirmed it; creation then
    // takes no more input.
    std::optional<PartyMember> member;
    // On a question or the pick of a class whose options are more than the
    // page holds: the first option shown, and how many showed at the last
    // layout (a page's worth for Page Up and Page Down). Each step starts at
    // its first option.
    int optionScroll = 0;
    int optionsShown = 1;

    // One input of the player. Cancel goes back a page or a step. On a page
    // of options that does not hold them all, the up and down arrows move
    // them by one and Page Up and Page Down by a page; page-scroll inputs do
    // nothing anywhere else.
    void handle(const GameInput& input);
    // The lines of the step now shown, for a page of cols by rows: the intro
    // as pages (the page count and the page shown follow the layout). A
    // question or a pick whose options do not fit keeps its head and its foot
    // and shows the options from optionScroll on, between a line that counts
    // those above and one that counts those below, as the modules page does;
    // otherwise, and on every other step, the last rows lines.
    std::vector<std::string> lines(int cols, int rows);

    CreationStep step() const { return steps_[static_cast<std::size_t>(stepIndex)]; }
    const std::vector<CreationStep>& steps() const { return steps_; }
    // The questionnaire applies: its mode, and at least one question.
    bool questionnaire() const;
    // The ids of the creation's classes when it lists any, else every class
    // of the module in file order; only classes the module defines.
    std::vector<std::string> offeredClasses() const;
    // The class the character gets: the answers' vote (most votes first, a
    // tie to the class voted for by the later question; the first offered
    // class without any vote), else the picked class, else the first offered
    // one. Empty only for a module without classes.
    std::string chosenClass() const;
    // The stats of the chosen options, summed per stat; none without the
    // questionnaire.
    Counts bonus() const;

    // The option an input picks among count options: A to Z the first 26,
    // the digits 1 to 9 the first nine; none for another key or one past the
    // count.
    static std::optional<std::size_t> letterIndex(const GameInput& input, std::size_t count);

  private:
    // The options of the step shown, or none on a step without options.
    std::optional<std::size_t> _optionCount() const;
    void _scrollOptions(const GameInput& input);
    // The page of a question or a pick: the head, the options (each its
    // wrapped lines) and the foot, with only the options that fit when they
    // do not all fit.
    std::vector<std::string> _optionPage(std::vector<std::string> head,
                                         const std::vector<std::vector<std::string>>& options,
                                         int cols, int rows);
    void _next();
    void _back();
    // N on the confirmation: the answers and the pick are dropped and the
    // name step comes again with the name and the sex kept.
    void _restart();
    void _typeName(const GameInput& input);
    PartyMember _build() const;
    // The question of the current step.
    const CreationQuestion& _question() const;
    std::size_t _questionNumber() const;
    std::string _t(std::string_view key, const std::vector<TermArg>& args = {}) const;

    std::vector<CreationStep> steps_;
};

}  // namespace quillmoor
