/*
 * Checks the JSON written and read by ChromeOperation and ChromeNodeRef. Each operation is built
 * through its factory, written with json::write and compared as text, which fixes both the key
 * order and which optional keys appear. ChromeNodeRef is checked for equality, for use in an
 * unordered set, for a write-then-parse round trip, and for the errors fromJson raises.
 */
#include "core/model/chrome_operation.h"

#include <unordered_set>

#include <gtest/gtest.h>

#include "core/support/json_reader.h"
#include "core/support/json_writer.h"

namespace quendral {
namespace {

TEST(ChromeOperation, WritesOneFlatObjectInFixedKeyOrder) {
    // Keys come out as op, then id or ref, then the parent, index, title, url, tree and expect. A
    // create always writes title, even an empty one, but writes url only when given. An update
    // drops absent fields. A remove writes expect only when tree is true: the {"9"} given with
    // tree false disappears, while tree true with nothing writes an empty list.
    const std::pair<ChromeOperation, std::string> cases[] = {
        {ChromeOperation::create("r1", ChromeNodeRef::existing("1"), 0, "F"),
         R"({"op":"create","ref":"r1","parentId":"1","index":0,"title":"F"})"},
        {ChromeOperation::create("r2", ChromeNodeRef::created("r1"), 3, "", "https://a.example/"),
         R"({"op":"create","ref":"r2","parentRef":"r1","index":3,"title":"","url":"https://a.example/"})"},
        {ChromeOperation::update("7", std::nullopt, "u"), R"({"op":"update","id":"7","url":"u"})"},
        {ChromeOperation::update("7", std::nullopt, std::nullopt), R"({"op":"update","id":"7"})"},
        {ChromeOperation::update("7", "T", "u"), R"({"op":"update","id":"7","title":"T","url":"u"})"},
        {ChromeOperation::move("7", ChromeNodeRef::created("r1"), 2),
         R"({"op":"move","id":"7","parentRef":"r1","index":2})"},
        {ChromeOperation::remove("8", false, {"9"}), R"({"op":"remove","id":"8","tree":false})"},
        {ChromeOperation::remove("8", true), R"({"op":"remove","id":"8","tree":true,"expect":[]})"},
        {ChromeOperation::remove("8", true, {"9", "10"}),
         R"({"op":"remove","id":"8","tree":true,"expect":["9","10"]})"},
    };
    for (const auto& [operation, text] : cases) EXPECT_EQ(json::write(operation.toJson()), text);
}

TEST(ChromeNodeRef, CasesWithTheSameTextDiffer) {
    EXPECT_NE(ChromeNodeRef::existing("x"), ChromeNodeRef::created("x"));
    // The set keeps both because they compare unequal, so a ref is told apart by its case and not
    // only by its text.
    std::unordered_set<ChromeNodeRef> set{ChromeNodeRef::existing("x"), ChromeNodeRef::created("x")};
    EXPECT_EQ(set.size(), 2u);
    // A precomposed letter and the same letter spelled as base plus combining mark count as one
    // existing ref, so equality goes beyond comparing bytes.
    EXPECT_EQ(ChromeNodeRef::existing("Caf\xC3\xA9"), ChromeNodeRef::existing("Cafe\xCC\x81"));
}

TEST(ChromeNodeRef, JsonForm) {
    for (auto ref : {ChromeNodeRef::existing("12"), ChromeNodeRef::created("r1")}) {
        EXPECT_EQ(ChromeNodeRef::fromJson(json::parse(json::write(ref.toJson()))), ref);
    }
    EXPECT_EQ(json::write(ChromeNodeRef::created("r1").toJson()), R"({"created":{"_0":"r1"}})");
    // Only the case keys are counted: the unknown key other is ignored rather than rejected.
    EXPECT_EQ(ChromeNodeRef::fromJson(json::parse(R"({"existing":{"_0":"1"},"other":2})")),
              ChromeNodeRef::existing("1"));
    // Both case keys at once and no key at all fail with the same message.
    for (const char* text : {R"({"existing":{"_0":"1"},"created":{"_0":"2"}})", R"({})"}) {
        try {
            ChromeNodeRef::fromJson(json::parse(text));
            FAIL() << text;
        } catch (const json::JsonReadError& error) {
            EXPECT_STREQ(error.what(), "Invalid number of keys found, expected one.");
        }
    }
    // An inner object without _0, an _0 that is not a string, and a case that is not an object all
    // throw.
    for (const char* text : {R"({"existing":{}})", R"({"created":{"_0":5}})", R"({"created":"r"})"}) {
        EXPECT_THROW(ChromeNodeRef::fromJson(json::parse(text)), json::JsonReadError) << text;
    }
}

}  // namespace
}  // namespace quendral
