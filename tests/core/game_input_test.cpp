/*
 * Checks that player inputs and game events behave as plain values. Two inputs are equal only when
 * both their kind and their fields match, and a visitor with one handler per kind turns an input
 * into a route name. The last two tests cover the text form of an effect frame and events that
 * hold their own copy of the settings or module request put into them.
 */
#include <gtest/gtest.h>

#include "engine/core/game_event.h"
#include "engine/core/game_input.h"
#include "engine/core/overloaded.h"

namespace quillmoor {
namespace {

// Both passes are the same kind of input and differ just in the idle flag, so code that looks at
// the kind alone can't tell them apart.
TEST(GameInput, IdlePassIsADifferentInputFromAPlayersPass) {
    EXPECT_NE(GameInput(kIdlePassInput), GameInput(kPassInput));
    EXPECT_EQ(GameInput(PassInput{.idle = true}), GameInput(kIdlePassInput));
    EXPECT_FALSE(kPassInput.idle);
    EXPECT_TRUE(kIdlePassInput.idle);
}

TEST(GameInput, KindsWithTheSameFieldAreStillTold) {
    // A typed letter and a pad command, a typed letter and pasted text: the
    // router must see which kind it got, not just the text.
    EXPECT_NE(GameInput(CharInput{"a"}), GameInput(TextInput{"a"}));
    // Comparison settles the kind before the text, so equal strings don't make these equal.
    EXPECT_NE(GameInput(CharInput{"A"}), GameInput(CommandInput{"A"}));
    EXPECT_NE(GameInput(ScrollInput{.up = true}), GameInput(ScrollInput{.up = false}));
    EXPECT_EQ(GameInput(DirectionInput{Direction::west}),
              GameInput(DirectionInput{Direction::west}));
}

TEST(GameInput, RoutesByKindThroughAVisitor) {
    // There is no catch-all handler: a new input kind without a lambda here stops the build. The
    // handlers must all return std::string, since std::visit needs one common result type.
    auto route = [](const GameInput& input) {
        return std::visit(
            Overloaded{
                [](const DirectionInput& in) { return std::string(label(in.direction)); },
                [](const PassInput& in) { return std::string(in.idle ? "idle" : "pass"); },
                [](const ConfirmInput&) { return std::string("confirm"); },
                [](const CancelInput&) { return std::string("cancel"); },
                [](const BackspaceInput&) { return std::string("backspace"); },
                [](const ScrollInput& in) { return std::string(in.up ? "up" : "down"); },
                [](const SelectInput& in) { return "select " + std::to_string(in.index); },
                [](const CharInput& in) { return "char " + in.text; },
                [](const TextInput& in) { return "text " + in.text; },
                [](const CommandInput& in) { return "command " + in.letter; },
            },
            input);
    };
    EXPECT_EQ(route(DirectionInput{Direction::east}), "East");
    EXPECT_EQ(route(kIdlePassInput), "idle");
    EXPECT_EQ(route(kBackspaceInput), "backspace");
    EXPECT_EQ(route(SelectInput{2}), "select 2");
    EXPECT_EQ(route(CommandInput{"Z"}), "command Z");
}

TEST(EffectFrame, TextFormNamesSpriteCellAndFlash) {
    // The form is sprite@x,y, with a "!" at the end only for a flashing frame.
    EXPECT_EQ((EffectFrame{.x = 5, .y = 4, .sprite = "fx_hit", .flash = true}).toString(),
              "fx_hit@5,4!");
    EXPECT_EQ((EffectFrame{.x = 0, .y = 10, .sprite = "fx_bolt"}).toString(), "fx_bolt@0,10");
}

TEST(GameEvent, CarriesRequestsAndSettingsByValue) {
    Settings settings;
    EXPECT_EQ(settings.music, 6);
    EXPECT_EQ(settings.sfx, 10);
    EXPECT_TRUE(settings.sound);
    EXPECT_FALSE(settings.idle.has_value());

    GameEvent event = SettingsEvent{settings};
    settings.sound = false;  // the queued event keeps the settings as they were
    EXPECT_TRUE(std::get<SettingsEvent>(event).settings.sound);

    // Both events hold a ModuleEvent, so the difference has to be found in the request nested
    // inside.
    GameEvent open = ModuleEvent{OpenModuleUrl{"https://example.org/m.zip"}};
    EXPECT_NE(open, GameEvent(ModuleEvent{PickModuleFile{}}));
    EXPECT_EQ(GameEvent(kQuitEvent), GameEvent(QuitEvent{}));
    EXPECT_NE(GameEvent(kQuitEvent), GameEvent(kTitleEvent));
}

}  // namespace
}  // namespace quillmoor
