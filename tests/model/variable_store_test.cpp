/*
 * Checks that a VariableStore keeps each variable in its declared type, whatever type a caller, an
 * addition or loaded JSON hands it. Every test starts from a fresh store over the same three
 * declarations, one each of int, bool and string.
 */
#include "engine/model/variable_store.h"

#include <gtest/gtest.h>

#include "tests/support/test_module.h"

namespace quillmoor {
namespace {

using testing::json;

// The flag has no initial value and so starts as false. The word is a string of digits, which lets
// add read it as 7.
std::shared_ptr<const GameModule> moduleWithVariables() {
    testing::TestModule m;
    m.variables = json(R"([
        {"id": "count", "type": "int", "initial": 3},
        {"id": "flag", "type": "bool"},
        {"id": "word", "type": "string", "initial": "7"}
    ])");
    return m.build();
}

class VariableStoreTest : public ::testing::Test {
  protected:
    // Declared before store, whose initialiser uses it; members are initialised in this order.
    std::shared_ptr<const GameModule> module = moduleWithVariables();
    // The pointer aims at the variables but shares ownership of the module, so holding it keeps
    // the whole module alive.
    VariableStore store{std::shared_ptr<const VariableStore::Defs>(module, &module->variables)};
};

TEST_F(VariableStoreTest, StartsAtTheInitialValuesInDeclarationOrder) {
    EXPECT_EQ(store.toJson().dump(), R"({"count":3,"flag":false,"word":"7"})");
    EXPECT_EQ(store["nothing"], Value(Null{}));
}

TEST_F(VariableStoreTest, SetConvertsToTheDeclaredType) {
    struct Case {
        const char* id;
        Value given;
        Value stored;
    } const cases[] = {
        {"count", Value(std::string("12")), Value(std::int64_t{12})},
        {"count", Value(std::string("twelve")), Value(std::int64_t{0})},
        {"count", Value(true), Value(std::int64_t{1})},
        {"flag", Value(std::int64_t{0}), Value(false)},
        {"flag", Value(std::string("0")), Value(true)},
        {"word", Value(true), Value(std::string("true"))},
        {"word", Value(std::int64_t{12}), Value(std::string("12"))},
    };
    for (const Case& c : cases) {
        store.set(c.id, c.given);
        EXPECT_EQ(store[c.id], c.stored) << c.id;
    }
    // An undeclared name is dropped without an error and leaves no entry.
    store.set("undeclared", Value(std::int64_t{1}));
    EXPECT_FALSE(store.values().contains("undeclared"));
}

TEST_F(VariableStoreTest, AddWorksThroughTheIntegerReading) {
    store.add("flag", 2);
    // 0 + 2 is stored as true, not as 2. True then reads as 1, so adding -1 gives 0 and false; a
    // kept 2 would have left 1.
    EXPECT_EQ(store["flag"], Value(true));
    store.add("flag", -1);
    EXPECT_EQ(store["flag"], Value(false));
    store.add("word", 5);
    EXPECT_EQ(store["word"], Value(std::string("12")));
    store.set("count", Value(INT64_MAX));
    store.add("count", 1);
    // The sum stops at the largest value instead of wrapping to a negative one.
    EXPECT_EQ(store["count"], Value(INT64_MAX));
}

TEST_F(VariableStoreTest, LoadJsonSkipsNullsAndUndeclaredNamesAndResetRestores) {
    // The null leaves count at 3, the number 5 becomes the string "5", and "gone" is not declared.
    store.loadJson(json(R"({"word": 5, "gone": 1, "count": null, "flag": "yes"})"));
    EXPECT_EQ(store.toJson().dump(), R"({"count":3,"flag":true,"word":"5"})");
    store.reset();
    EXPECT_EQ(store.toJson().dump(), R"({"count":3,"flag":false,"word":"7"})");
}

}  // namespace
}  // namespace quillmoor
