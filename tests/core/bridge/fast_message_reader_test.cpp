/*
 * Checks that FastMessageReader agrees with the general path, which is json::parse followed by
 * ExtensionMessage::fromJson. For each payload, general() records what that path yields, and
 * expectSameAsGeneral compares both the quick reader and ExtensionMessage::read against it.
 * Ordinary cases must also be read by the quick reader itself. Tricky cases, fuzz seeds and
 * generated trees only have to agree with the general path. The last test passes the string's
 * capacity so the reader may parse in place.
 */
#include "core/bridge/fast_message_reader.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bench/support/realistic_tree.h"

namespace quendral {
namespace {

// What the general reader makes of a payload: the message, or its error.
struct GeneralRead {
    // Set only when both parse and fromJson succeed; in that case both error fields stay empty.
    std::optional<ExtensionMessage> message;
    // Kind of the JsonReadError thrown by either parse or fromJson; the text beside it is compared
    // byte for byte, so messages must match exactly.
    std::optional<json::JsonReadError::Kind> error;
    std::string errorText;
};

// Only JsonReadError is caught here, so any other exception from either step escapes and fails the
// calling test.
GeneralRead general(const std::string& payload) {
    try {
        return {ExtensionMessage::fromJson(json::parse(payload)), std::nullopt, {}};
    } catch (const json::JsonReadError& error) {
        return {std::nullopt, error.kind, error.what()};
    }
}

// The quick reader never reads what the general one refuses, reads the same
// message where both read, and ExtensionMessage::read answers as the general
// reader does, error for error.
void expectSameAsGeneral(const std::string& payload) {
    GeneralRead expected = general(payload);
    // An empty result is not a failure in this helper: the quick reader may decline a payload it
    // leaves to the general path, and only a value it does return is checked.
    std::optional<ExtensionMessage> fast = FastMessageReader::read(payload);
    if (fast) {
        ASSERT_TRUE(expected.message.has_value()) << "read what the general reader refuses: " << expected.errorText;
        EXPECT_EQ(*fast, *expected.message);
    }
    try {
        // Whether read succeeds or throws, its outcome must match the general reader's. A success
        // must meet a general success, and a throw must meet a general error of the same kind and
        // text.
        ExtensionMessage read = ExtensionMessage::read(payload);
        ASSERT_TRUE(expected.message.has_value()) << "read what the general reader refuses: " << expected.errorText;
        EXPECT_EQ(read, *expected.message);
    } catch (const json::JsonReadError& error) {
        ASSERT_TRUE(expected.error.has_value()) << "refused what the general reader reads: " << error.what();
        EXPECT_EQ(error.kind, *expected.error);
        EXPECT_EQ(std::string(error.what()), expected.errorText);
    }
}

struct Case {
    const char* name;
    std::string payload;
};

// Nests depth empty arrays as the value of "x" in a pong message. For example, depth 2 gives
// {"type":"pong","x":[[]]}, so the outer object adds one nesting level to depth.
std::string deepArray(int depth) {
    return R"({"type":"pong","x":)" + std::string(static_cast<std::size_t>(depth), '[') +
           std::string(static_cast<std::size_t>(depth), ']') + "}";
}

// Builds a tree reply whose single root chain is depth nodes deep, each node an object holding a
// children array. Depth 2 gives
// {"type":"tree","tree":{"roots":[{"id":"n","children":[{"id":"n","children":[]}]}]}}, so each
// node adds two nesting levels.
std::string nestedTree(int depth) {
    std::string text = R"({"type":"tree","tree":{"roots":[)";
    for (int i = 0; i < depth; ++i) text += R"({"id":"n","children":[)";
    for (int i = 0; i < depth; ++i) text += "]}";
    return text + "]}}";
}

// Payloads the quick reader must read itself.
std::vector<Case> ordinaryCases() {
    // These cover unknown keys of any shape, explicit nulls, escaped characters in keys and
    // values, whitespace, deep nesting, the int minimum -2147483648 for completed, and decimals
    // with more digits than a double holds. The ordinary test also requires the quick reader to
    // return a value for each of them.
    return {
        {"OnlyType", R"({"type":"pong"})"},
        {"Hello", R"({"profile":"P1","type":"hello","version":"0.8.1","renewedFrom":"P0"})"},
        {"Pong", R"({"type":"pong","id":"X","bookmarks":12,"folders":3,
             "roots":[{"title":"Bar","bookmarks":10,"folderType":"bookmarks-bar","syncing":false},
                      {"title":"Other","bookmarks":2,"folderType":null}]})"},
        {"UnknownKeys", R"({"type":"pong","colour":[1,{"a":2}],"bookmarks":1,"roots":null})"},
        {"Nulls", R"({"type":"applied","id":null,"created":null,"completed":null,"found":null})"},
        {"TreeHoldingNull", R"({"type":"tree","id":"T","tree":null})"},
        {"Tree", R"({"type":"tree","id":"T","tree":{"roots":[
             {"id":"1","title":"Bookmarks bar","folderType":"bookmarks-bar","syncing":true,"index":0,
              "children":[{"id":"5","title":"A","url":"https://a.example/","dateAdded":1700000000000},
                          {"id":"6","title":null,"url":"x","dateAdded":1.5,"children":null},
                          {"id":"7","children":[{"id":"8","title":"Caf\u00e9 e\u0301","dateAdded":-0}]}]},
             {"id":"2","title":"Other bookmarks","folderType":"other","syncing":null,"children":[]}]}})"},
        {"Canonical", R"({"type":"canonical","id":"C","urls":{"http://a/":"https://a/","x:y":null,"":""}})"},
        {"Applied", R"({"type":"applied","id":"A","created":{"r1":"101"},"completed":4,"skipped":["7"],
             "written":{"101":{"title":"T","url":"https://t/","dateAdded":1700000000000.5},"9":{"title":"F"}},
             "failure":"stopped"})"},
        {"ApplyResult", R"({"type":"applyResult","id":"G","found":true,"completed":-2147483648})"},
        {"Error", R"({"type":"error","id":"E","message":"no such node"})"},
        {"Escapes", R"({"type":"error","message":"a\"b\\c\/d\u0000e\ud83d\ude00\n","\u0069d":"x"})"},
        {"Whitespace", " \t\r\n{\"type\" : \"pong\" } \n"},
        {"DeepButAllowed", deepArray(500)},
        {"DeepTree", nestedTree(200)},
        // Long decimals: the parser's own value of these can be wrong.
        {"LongDecimalDates", R"({"type":"tree","tree":{"roots":[{"id":"1","dateAdded":1700000000123.50000000,
            "children":[{"id":"2","url":"u","dateAdded":3.14159265358979323846e2}]}]}})"},
        {"LongDecimalWrittenDate", R"({"type":"applied","written":{"1":{"title":"t","dateAdded":0.1000000000000000055511151231257827}}})"},
    };
}

// Payloads where the two readers could part, judged as the general reader judges them.
std::vector<Case> trickyCases() {
    // Each entry sits on a boundary the two readers could judge differently. These include
    // trailing or missing input, duplicate keys at several levels, surrogate and UTF-8 faults,
    // integers at and just past the int64 and int bounds, numbers past double range, wrong value
    // shapes, and depths on either side of the limit.
    return {
        {"Empty", ""},
        {"Blank", "  "},
        {"TwoObjects", R"({"type":"pong"}{"type":"pong"})"},
        {"TrailingText", R"({"type":"pong"} x)"},
        {"AnArray", R"([{"type":"pong"}])"},
        {"ByteOrderMark", "\xEF\xBB\xBF{\"type\":\"pong\"}"},
        {"TypeTwice", R"({"type":"pong","type":"hello"})"},
        {"TypeFirstWrong", R"({"type":3,"type":"pong"})"},
        {"BookmarksTwice", R"({"type":"pong","bookmarks":"x","bookmarks":2})"},
        {"NodeIdTwice", R"({"type":"tree","tree":{"roots":[{"id":"1","id":"2"}]}})"},
        {"RootsTwice", R"({"type":"tree","tree":{"roots":[],"roots":[{"id":"1"}]}})"},
        {"UrlTwice", R"({"type":"canonical","urls":{"a":"b","a":null}})"},
        {"WrittenTitleTwice", R"({"type":"applied","written":{"1":{"title":"a","title":"b"}}})"},
        {"UnknownKeyTwice", R"({"type":"pong","x":1,"x":"y"})"},
        {"NullType", R"({"type":null})"},
        {"TypeInOtherCase", R"({"type":"Pong"})"},
        {"LoneLowSurrogate", R"({"type":"pong","id":"\udc00"})"},
        {"LoneHighSurrogate", R"({"type":"pong","id":"\ud800"})"},
        {"HighSurrogateThenLetter", R"({"type":"pong","id":"\ud800\u0041"})"},
        {"LoneSurrogateInUnknownKey", R"({"type":"pong","x":"\udfff"})"},
        {"RawControlCharacter", "{\"type\":\"pong\",\"id\":\"a\x01" "b\"}"},
        {"InvalidUTF8", "{\"type\":\"pong\",\"id\":\"\xC3\x28\"}"},
        {"InvalidUTF8InUnknownKey", "{\"type\":\"pong\",\"x\":\"\xED\xA0\x80\"}"},
        {"OverlongUTF8", "{\"type\":\"pong\",\"id\":\"\xC0\xAF\"}"},
        {"NegativeZero", R"({"type":"pong","bookmarks":-0})"},
        {"IntegerWithExponent", R"({"type":"pong","bookmarks":1E2})"},
        {"IntegerAsFloat", R"({"type":"pong","bookmarks":1.0})"},
        {"LargestInteger", R"({"type":"pong","bookmarks":9223372036854775807})"},
        {"PastInt64", R"({"type":"pong","bookmarks":9223372036854775808})"},
        {"PastUInt64", R"({"type":"pong","bookmarks":18446744073709551616})"},
        {"BelowInt64", R"({"type":"pong","bookmarks":-9223372036854775809})"},
        {"HugeIntegerInUnknownKey", R"({"type":"pong","x":123456789012345678901234567890})"},
        {"NumberPastDouble", R"({"type":"pong","x":1e400})"},
        {"TinyNumber", R"({"type":"applied","written":{"1":{"title":"t","dateAdded":1e-400}}})"},
        {"DateAsLargeInteger", R"({"type":"applied","written":{"1":{"title":"t","dateAdded":18446744073709551615}}})"},
        {"DateAsHugeInteger", R"({"type":"tree","tree":{"roots":[{"id":"1","dateAdded":1234567890123456789012}]}})"},
        {"CompletedPastInt", R"({"type":"applied","completed":2147483648})"},
        {"CompletedBelowInt", R"({"type":"applied","completed":-2147483649})"},
        {"LeadingZero", R"({"type":"pong","bookmarks":01})"},
        {"BadLiteral", R"({"type":"pong","x":tru})"},
        {"ChildNotAnObject", R"({"type":"tree","tree":{"roots":[{"id":"1","children":[3]}]}})"},
        {"NodeWithoutId", R"({"type":"tree","tree":{"roots":[{"id":"1","children":[{"title":"x"}]}]}})"},
        {"NodeIdNull", R"({"type":"tree","tree":{"roots":[{"id":null}]}})"},
        {"SyncingInAChild", R"({"type":"tree","tree":{"roots":[{"id":"1","children":[{"id":"2","syncing":"x"}]}]}})"},
        {"TreeAsString", R"({"type":"tree","tree":"x"})"},
        {"TreeWithoutRoots", R"({"type":"tree","tree":{}})"},
        {"RootsNull", R"({"type":"tree","tree":{"roots":null}})"},
        {"CreatedNullValue", R"({"type":"applied","created":{"r1":null}})"},
        {"SkippedHoldingNull", R"({"type":"applied","skipped":[null]})"},
        {"RootWithNullTitle", R"({"type":"pong","roots":[{"title":null,"bookmarks":1}]})"},
        {"RootBookmarksNull", R"({"type":"pong","roots":[{"title":"t","bookmarks":null}]})"},
        {"AtTheDepthLimit", deepArray(511)},
        {"OneDeeper", deepArray(512)},
        {"FarTooDeep", deepArray(5000)},
        {"DeepTreeAtTheLimit", nestedTree(254)},
        {"DeepTreePastTheLimit", nestedTree(255)},
    };
}

class FastMessageReaderOrdinaryTest : public testing::TestWithParam<Case> {};

// Unlike the tricky cases, a declined read fails here, because these payloads must stay on the
// quick path.
TEST_P(FastMessageReaderOrdinaryTest, ReadsWhatTheGeneralReaderReads) {
    EXPECT_TRUE(FastMessageReader::read(GetParam().payload).has_value());
    expectSameAsGeneral(GetParam().payload);
}

// The name generator uses Case::name, so every name in a list must be unique and usable as a test
// name.
INSTANTIATE_TEST_SUITE_P(Cases, FastMessageReaderOrdinaryTest, testing::ValuesIn(ordinaryCases()),
                         [](const auto& info) { return info.param.name; });

class FastMessageReaderTrickyTest : public testing::TestWithParam<Case> {};

TEST_P(FastMessageReaderTrickyTest, AnswersAsTheGeneralReader) {
    expectSameAsGeneral(GetParam().payload);
}

INSTANTIATE_TEST_SUITE_P(Cases, FastMessageReaderTrickyTest, testing::ValuesIn(trickyCases()),
                         [](const auto& info) { return info.param.name; });

TEST(FastMessageReaderTest, AnswersTheFuzzSeedsAsTheGeneralReader) {
    // Seeds are found relative to the compiled-in fixtures folder. directory_iterator throws if
    // the folder is missing, which fails the test.
    std::filesystem::path seeds = std::filesystem::path(QUENDRAL_FIXTURES) / ".." / "fuzz" / "seeds" / "extension_message";
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(seeds)) {
        // Binary mode keeps every byte as stored, so seeds with odd bytes or line endings reach
        // the readers unchanged.
        std::ifstream file(entry.path(), std::ios::binary);
        std::string payload((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        SCOPED_TRACE(entry.path().filename().string());
        expectSameAsGeneral(payload);
        ++count;
    }
    // Guards against an empty seed folder, which would otherwise let the loop pass without
    // checking anything.
    EXPECT_GT(count, 0);
}

TEST(FastMessageReaderTest, ReadsARealisticTreeReplyAsTheGeneralReader) {
    bench::RealisticTree tree = bench::RealisticTree::generate(3000, 5);
    std::string payload = bench::treeReply(tree.target, "R");
    std::optional<ExtensionMessage> fast = FastMessageReader::read(payload);
    ASSERT_TRUE(fast.has_value());
    EXPECT_EQ(*fast, ExtensionMessage::fromJson(json::parse(payload)));
    // Besides matching the general path, the tree read back must equal the generated target it was
    // written from.
    EXPECT_EQ(fast->tree, tree.target);
}

// With room past its end (as the framer leaves it) the payload is read in
// place, whatever that room holds.
TEST(FastMessageReaderTest, ReadsAPayloadWithRoomInPlaceAsTheGeneralReader) {
    bench::RealisticTree tree = bench::RealisticTree::generate(300, 5);
    // Each payload is copied into the loop variable, so the append and resize below change only
    // that copy.
    for (std::string payload : {bench::treeReply(tree.target, "R"), std::string(R"({"type":"pong","bookmarks":12})")}) {
        std::size_t size = payload.size();
        // Appending and then shrinking back keeps the capacity at least 100 bytes past the size.
        // The spare room keeps leftover '7' bytes rather than zeros, so the reader must stop at
        // size and not at a zero byte.
        payload.append(100, '7');
        payload.resize(size);
        // Passing the capacity tells the reader how many bytes it may touch, which lets it parse
        // in place.
        std::optional<ExtensionMessage> fast = FastMessageReader::read(payload, payload.capacity());
        ASSERT_TRUE(fast.has_value());
        EXPECT_EQ(*fast, ExtensionMessage::fromJson(json::parse(payload)));
    }
}

}  // namespace
}  // namespace quendral
