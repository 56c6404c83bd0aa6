#include "input/soft_keyboard_field.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "toolkit/manual_services.h"

namespace quillmoor {
namespace {

using Edit = toolkit::TextEdit;

class SoftKeyboardFieldTest : public ::testing::Test {
  protected:
    std::shared_ptr<toolkit::RecordingTextInput> platform =
        std::make_shared<toolkit::RecordingTextInput>();
    std::vector<GameInput> sent;
    SoftKeyboardField field{platform, [this](const GameInput& input) { sent.push_back(input); }};
};

TEST_F(SoftKeyboardFieldTest, EachUnitAfterTheMarkerIsOneInputAndTheFieldGoesBackToIt) {
    struct Case {
        std::string text;
        std::vector<GameInput> inputs;
    } const cases[] = {
        {">a", {CharInput{"a"}}},
        {">", {}},
        {"", {kBackspaceInput}},          // a backspace on the bare marker
        {"replaced", {kBackspaceInput}},  // the marker gone another way
        {"a>", {kBackspaceInput}},
        {"> ", {kPassInput}},
        {">\n", {kConfirmInput}},
        {">Hi 7?", {CharInput{"H"}, CharInput{"i"}, kPassInput, CharInput{"7"}, CharInput{"?"}}},
        {">!~", {CharInput{"!"}, CharInput{"~"}}},
        // Outside codes 33 to 126 nothing: a tab, an accented letter, both
        // units of an emoji, a delete.
        {">\t\xC3\xA9\xF0\x9F\x98\x80\x7F", {}},
        {">>", {CharInput{">"}}},
    };
    for (const Case& c : cases) {
        sent.clear();
        field.changed(c.text);
        EXPECT_EQ(sent, c.inputs) << c.text;
        EXPECT_EQ(field.text(), ">") << c.text;
    }
}

TEST_F(SoftKeyboardFieldTest, ThePlatformsEditsChangeTheText) {
    field.edit({.kind = Edit::Kind::insert, .text = "ab"});
    field.edit({.kind = Edit::Kind::insert, .text = " "});
    field.edit({.kind = Edit::Kind::deleteBackward});
    EXPECT_EQ(sent, (std::vector<GameInput>{CharInput{"a"}, CharInput{"b"}, kPassInput,
                                            kBackspaceInput}));
    // The action key confirms and keeps the field where it is.
    field.toggle(false);
    sent.clear();
    field.edit({.kind = Edit::Kind::submit});
    EXPECT_EQ(sent, std::vector<GameInput>{kConfirmInput});
    EXPECT_TRUE(field.active());
    EXPECT_TRUE(platform->started);
}

TEST_F(SoftKeyboardFieldTest, TheKeyboardButtonGivesAndTakesTheFocus) {
    EXPECT_FALSE(field.active());
    EXPECT_FALSE(platform->started);
    // Closed, without the focus: the field takes it, back at its marker.
    field.toggle(false);
    EXPECT_TRUE(field.active());
    EXPECT_TRUE(platform->started);
    EXPECT_EQ(platform->starts, 1);
    // Closed, with the focus (the user put the keyboard away): asked again.
    field.toggle(false);
    EXPECT_TRUE(field.active());
    EXPECT_EQ(platform->starts, 2);
    // Open: the focus goes, and the keyboard with it.
    field.toggle(true);
    EXPECT_FALSE(field.active());
    EXPECT_FALSE(platform->started);
    EXPECT_EQ(platform->stops, 1);
    EXPECT_TRUE(sent.empty());

    // A field that goes away with the focus lets the platform's entry go.
    {
        SoftKeyboardField held(platform, [](const GameInput&) {});
        held.toggle(false);
        ASSERT_TRUE(platform->started);
    }
    EXPECT_FALSE(platform->started);
    EXPECT_EQ(platform->stops, 2);
    {
        SoftKeyboardField idle(platform, [](const GameInput&) {});
    }
    EXPECT_EQ(platform->stops, 2);
}

}  // namespace
}  // namespace quillmoor
