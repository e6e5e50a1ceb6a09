/*
 * Tests ExtensionMessage, the parsed form of what the extension sends. read turns a JSON payload
 * into a message with only the keys it knows filled in. The read cases compare whole messages, so
 * every field a payload lacks must stay empty. The failure cases require read to throw
 * json::JsonReadError on malformed or mistyped input rather than return part of a message. expect
 * is checked for returning a reply of the asked kind and for turning the others into
 * ChromeRequestError, and applyResult for gathering an applied reply's fields.
 */
#include "core/bridge/extension_message.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/bridge/chrome_request_error.h"

namespace quendral {
namespace {

using Kind = ExtensionMessage::Kind;

// Only the type is set; every expected message starts from these defaults.
ExtensionMessage only(Kind kind) {
    ExtensionMessage message;
    message.type = kind;
    return message;
}

// Matches the Tree payload below: each root pairs a folder with its folder type and syncing flag.
// The second root has no syncing key, so its flag is empty.
ChromeBookmarks smallTree() {
    ChromeBookmarks tree;
    tree.roots.push_back({BookmarkNode::folder("1", "Bookmarks bar", {BookmarkNode::bookmark("5", "A", "https://a.example/")}),
                          "bookmarks-bar", true});
    tree.roots.push_back({BookmarkNode::folder("2", "Other bookmarks"), "other", std::nullopt});
    return tree;
}

struct ReadCase {
    const char* name;
    std::string payload;
    ExtensionMessage expected;
};

// The lambda edits a fresh copy, so each case sets just the fields its payload carries.
ExtensionMessage with(Kind kind, auto&& change) {
    ExtensionMessage message = only(kind);
    change(message);
    return message;
}

std::vector<ReadCase> readCases() {
    // Key order in a payload does not matter, unknown keys are skipped whatever they hold, and a
    // null reads the same as a missing key.
    return {
        {"OnlyType", R"({"type":"pong"})", only(Kind::pong)},
        {"Changed", R"({"type":"changed"})", only(Kind::changed)},
        {"Hello", R"({"profile":"P1","type":"hello","version":"0.8.1","renewedFrom":"P0"})",
         with(Kind::hello, [](auto& m) {
             m.profile = "P1";
             m.version = "0.8.1";
             m.renewedFrom = "P0";
         })},
        {"Pong",
         R"({"type":"pong","id":"X","bookmarks":12,"folders":3,
             "roots":[{"title":"Bar","bookmarks":10,"folderType":"bookmarks-bar","syncing":false},
                      {"title":"Other","bookmarks":2}]})",
         with(Kind::pong, [](auto& m) {
             m.id = "X";
             m.bookmarks = 12;
             m.folders = 3;
             // RootFolder takes title, folderType, syncing, then bookmarks; the second root omits
             // the middle two, so they stay empty.
             m.roots = std::vector<ExtensionMessage::RootFolder>{{"Bar", "bookmarks-bar", false, 10},
                                                                 {"Other", std::nullopt, std::nullopt, 2}};
         })},
        {"PongWithAnUnknownKey", R"({"type":"pong","colour":[1,{"a":2}],"bookmarks":1})",
         with(Kind::pong, [](auto& m) { m.bookmarks = 1; })},
        {"NullsReadAsAbsent", R"({"type":"applied","id":null,"created":null,"completed":null,"found":null})",
         only(Kind::applied)},
        {"TreeHoldingNull", R"({"type":"tree","id":"T","tree":null})",
         with(Kind::tree, [](auto& m) { m.id = "T"; })},
        {"Tree",
         R"({"type":"tree","id":"T","tree":{"roots":[
             {"id":"1","title":"Bookmarks bar","folderType":"bookmarks-bar","syncing":true,
              "children":[{"id":"5","title":"A","url":"https://a.example/"}]},
             {"id":"2","title":"Other bookmarks","folderType":"other","children":[]}]}})",
         with(Kind::tree, [](auto& m) {
             m.id = "T";
             m.tree = smallTree();
         })},
        {"CanonicalWithNull", R"({"type":"canonical","id":"C","urls":{"http://a/":"https://a/","x:y":null}})",
         with(Kind::canonical, [](auto& m) {
             m.id = "C";
             // Inside the urls map a null value keeps its key, unlike a top-level null, which
             // leaves the field absent.
             m.urls = std::map<std::string, std::optional<std::string>>{{"http://a/", "https://a/"},
                                                                        {"x:y", std::nullopt}};
         })},
        {"Applied",
         R"({"type":"applied","id":"A","created":{"r1":"101"},"completed":4,"skipped":["7"],
             "written":{"101":{"title":"T","url":"https://t/","dateAdded":1700000000000.5},"9":{"title":"F"}},
             "failure":"stopped"})",
         with(Kind::applied, [](auto& m) {
             m.id = "A";
             m.created = std::map<std::string, std::string>{{"r1", "101"}};
             m.completed = 4;
             m.skipped = std::vector<std::string>{"7"};
             // Node 9 reports only a title, so its url and dateAdded stay empty; dateAdded keeps
             // its fraction.
             m.written = std::map<std::string, WrittenNode>{
                 {"101", {"T", "https://t/", 1700000000000.5}}, {"9", {"F", std::nullopt, std::nullopt}}};
             m.failure = "stopped";
         })},
        {"ApplyResult", R"({"type":"applyResult","id":"G","found":true,"completed":0})",
         with(Kind::applyResult, [](auto& m) {
             m.id = "G";
             m.found = true;
             // A zero completed count is present, not absent.
             m.completed = 0;
         })},
        {"Error", R"({"type":"error","id":"E","message":"no such node"})",
         with(Kind::error, [](auto& m) {
             m.id = "E";
             m.message = "no such node";
         })},
    };
}

class ExtensionMessageReadTest : public testing::TestWithParam<ReadCase> {};

TEST_P(ExtensionMessageReadTest, ReadsTheKeysItKnows) {
    // Equality covers every field, so an extra field filled by read fails the case as surely as a
    // missing one.
    EXPECT_EQ(ExtensionMessage::read(GetParam().payload), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ExtensionMessageReadTest, testing::ValuesIn(readCases()),
                         [](const auto& info) { return info.param.name; });

struct FailureCase {
    const char* name;
    std::string payload;
};

// Builds depth nested folders, each the only child of the one above. With depth 1 the text is
// {"type":"tree","tree":{"roots":[{"id":"n","title":"","children":[]}]}}, with one ]} closing each
// level and a final ]}}.
std::string nested(int depth) {
    std::string node = R"({"id":"n","title":"","children":[)";
    std::string text = R"({"type":"tree","tree":{"roots":[)";
    for (int i = 0; i < depth; ++i) text += node;
    for (int i = 0; i < depth; ++i) text += "]}";
    return text + "]}}";
}

class ExtensionMessageFailureTest : public testing::TestWithParam<FailureCase> {};

TEST_P(ExtensionMessageFailureTest, FailsAsAWhole) {
    // Each payload must end in the exception, never in a partly read message.
    EXPECT_THROW(ExtensionMessage::read(GetParam().payload), json::JsonReadError);
}

// Types must match exactly. The type name is case-sensitive, counts must be whole numbers that fit
// their field, and ids and url values must be strings. Nulls are refused as the type, as a root
// title and inside skipped, and 4294967296 is past the largest 32-bit unsigned value.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExtensionMessageFailureTest,
    testing::Values(FailureCase{"Empty", ""},
                    FailureCase{"NotJSON", "{type:pong}"},
                    FailureCase{"AnArray", R"([{"type":"pong"}])"},
                    FailureCase{"AString", R"("pong")"},
                    FailureCase{"TwoObjects", R"({"type":"pong"}{"type":"pong"})"},
                    FailureCase{"TypeInOtherCase", R"({"type":"Pong"})"},
                    FailureCase{"UnknownType", R"({"type":"pongs"})"},
                    FailureCase{"MissingType", R"({"id":"X"})"},
                    FailureCase{"NullType", R"({"type":null})"},
                    FailureCase{"NumericType", R"({"type":3})"},
                    FailureCase{"BookmarksAsString", R"({"type":"pong","bookmarks":"3"})"},
                    FailureCase{"BookmarksAsFloat", R"({"type":"pong","bookmarks":3.5})"},
                    FailureCase{"BookmarksAsBool", R"({"type":"pong","bookmarks":true})"},
                    FailureCase{"NumberPastDouble", R"({"type":"pong","bookmarks":1e400})"},
                    FailureCase{"CompletedPastInt", R"({"type":"applied","completed":4294967296})"},
                    FailureCase{"RootWithoutBookmarks", R"({"type":"pong","roots":[{"title":"Bar"}]})"},
                    FailureCase{"RootWithNullTitle", R"({"type":"pong","roots":[{"title":null,"bookmarks":1}]})"},
                    FailureCase{"RootSyncingAsString", R"({"type":"pong","roots":[{"title":"B","bookmarks":1,"syncing":"yes"}]})"},
                    FailureCase{"RootsAsObject", R"({"type":"pong","roots":{"title":"B","bookmarks":1}})"},
                    FailureCase{"FoundAsString", R"({"type":"applyResult","found":"true"})"},
                    FailureCase{"IdAsNumber", R"({"type":"pong","id":7})"},
                    FailureCase{"CanonicalValueAsNumber", R"({"type":"canonical","urls":{"a":1}})"},
                    FailureCase{"UrlsAsList", R"({"type":"canonical","urls":["a"]})"},
                    FailureCase{"CreatedValueAsNumber", R"({"type":"applied","created":{"r1":101}})"},
                    FailureCase{"SkippedHoldingNull", R"({"type":"applied","skipped":[null]})"},
                    FailureCase{"WrittenWithoutTitle", R"({"type":"applied","written":{"1":{"url":"u"}}})"},
                    FailureCase{"WrittenDateAsString", R"({"type":"applied","written":{"1":{"title":"t","dateAdded":"1"}}})"},
                    FailureCase{"TreeAsString", R"({"type":"tree","tree":"x"})"},
                    FailureCase{"TreeWithoutRoots", R"({"type":"tree","tree":{}})"},
                    FailureCase{"NodeWithoutId", R"({"type":"tree","tree":{"roots":[{"title":"x"}]}})"},
                    FailureCase{"InvalidUTF8", "{\"type\":\"pong\",\"id\":\"\xC3\x28\"}"},
                    FailureCase{"DeeplyNestedTree", nested(10000)}),
    [](const auto& info) { return info.param.name; });

// The same shape 100 levels deep reads, so whatever refuses 10000 levels leaves ordinary trees
// alone.
TEST(ExtensionMessageTest, ATreeOfOrdinaryDepthReads) {
    ExtensionMessage message = ExtensionMessage::read(nested(100));
    ASSERT_TRUE(message.tree.has_value());
    EXPECT_EQ(message.tree->roots.size(), 1u);
}

// rawValue and kindFromRawValue must round-trip all eight kinds, and lookup is exact, with no case
// folding or trimming.
TEST(ExtensionMessageTest, KindNamesMatchExactly) {
    for (Kind kind : {Kind::hello, Kind::changed, Kind::pong, Kind::tree, Kind::canonical, Kind::applied,
                      Kind::applyResult, Kind::error}) {
        EXPECT_EQ(ExtensionMessage::kindFromRawValue(ExtensionMessage::rawValue(kind)), kind);
    }
    EXPECT_EQ(ExtensionMessage::kindFromRawValue("applyresult"), std::nullopt);
    EXPECT_EQ(ExtensionMessage::kindFromRawValue("hello "), std::nullopt);
}

struct ExpectCase {
    const char* name;
    ExtensionMessage reply;
    Kind expected;
    std::optional<ChromeRequestError> error;  // absent: the reply comes back
};

class ExtensionMessageExpectTest : public testing::TestWithParam<ExpectCase> {};

TEST_P(ExtensionMessageExpectTest, JudgesTheReplysKind) {
    const ExpectCase& c = GetParam();
    if (!c.error) {
        // On success, expect hands back the reply unchanged.
        EXPECT_EQ(ExtensionMessage::expect(c.reply, c.expected), c.reply);
        return;
    }
    // A try block rather than EXPECT_THROW lets the caught error be compared by value.
    try {
        ExtensionMessage::expect(c.reply, c.expected);
        ADD_FAILURE() << "no error";
    } catch (const ChromeRequestError& error) {
        EXPECT_EQ(error, *c.error);
    }
}

// An error reply always becomes extensionFailed carrying its message, which is empty when it has
// none, even when error is the expected kind. Any other wrong kind becomes unexpectedReply.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExtensionMessageExpectTest,
    testing::Values(
        ExpectCase{"ExpectedKind", with(Kind::tree, [](auto& m) { m.id = "T"; }), Kind::tree, std::nullopt},
        ExpectCase{"ErrorWithMessage", with(Kind::error, [](auto& m) { m.message = "gone"; }), Kind::applyResult,
                   ChromeRequestError::extensionFailed("gone")},
        ExpectCase{"ErrorWithoutMessage", only(Kind::error), Kind::tree, ChromeRequestError::extensionFailed("")},
        ExpectCase{"ErrorEvenWhenErrorIsExpected", only(Kind::error), Kind::error,
                   ChromeRequestError::extensionFailed("")},
        ExpectCase{"OtherKind", only(Kind::pong), Kind::tree,
                   ChromeRequestError(ChromeRequestError::Kind::unexpectedReply)}),
    [](const auto& info) { return info.param.name; });

TEST(ExtensionMessageTest, AnApplyResultOfAnEmptyReplyIsEmpty) {
    // ApplyResult holds created, completed, failure, skipped and written in that order. A reply
    // with none of them gives empty maps and lists, zero completed and no failure.
    EXPECT_EQ(only(Kind::applyResult).applyResult(), (ApplyResult{{}, 0, std::nullopt, {}, {}}));
}

TEST(ExtensionMessageTest, AnApplyResultCarriesEveryReportedField) {
    // Every field applyResult copies is set here, so a dropped one would show.
    ExtensionMessage reply = ExtensionMessage::read(
        R"({"type":"applied","id":"A","created":{"r1":"101"},"completed":2,"skipped":["7"],
            "written":{"101":{"title":"T"}},"failure":"stopped"})");
    EXPECT_EQ(reply.applyResult(), (ApplyResult{{{"r1", "101"}}, 2, "stopped", {"7"},
                                                {{"101", WrittenNode{"T", std::nullopt, std::nullopt}}}}));
}

}  // namespace
}  // namespace quendral
