/*
 * Tests the JSON tree writer and PrettyStream. The tree writer keeps insertion order unless asked
 * to sort, escapes slashes only on request, and replaces ill-formed UTF-8. The stream is fed the
 * same value through writeSample. Its output must match the tree writer's byte for byte, pretty or
 * compact, whether taken whole or handed to a sink in pieces.
 */
#include "core/support/json_writer.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace quendral::json {
namespace {

TEST(JsonWriter, KeepsOrderSortsAndEscapesSlashesOnRequest) {
    Ordered value{{"b", "a/b"}, {"a", 1}, {"c", Ordered::object({{"z", 1}, {"y", 2}})}};
    EXPECT_EQ(write(value), R"({"b":"a/b","a":1,"c":{"z":1,"y":2}})");
    EXPECT_EQ(write(value, {.sortedKeys = true}), R"({"a":1,"b":"a/b","c":{"y":2,"z":1}})");
    EXPECT_EQ(write(value, {.escapeSlashes = true}), R"({"b":"a\/b","a":1,"c":{"z":1,"y":2}})");
    EXPECT_EQ(write(Ordered{{"a", 1}}, {.pretty = true}), "{\n  \"a\": 1\n}");
}

TEST(JsonWriter, IllFormedUTF8IsReplacedInsteadOfThrowing) {
    Ordered value{{"t", std::string("a\xFFz")}};
    // The stray 0xFF becomes U+FFFD, written as its three UTF-8 bytes EF BF BD.
    EXPECT_EQ(write(value), "{\"t\":\"a\xEF\xBF\xBDz\"}");
}

// Emits one value that covers every event kind: an empty object and an empty array, an integer,
// whole and fractional numbers, a bool, null, a string with each escape class, and nested keys. It
// must stay in step with the tree built in the test below.
void writeSample(PrettyStream& out) {
    out.beginObject();
    out.key("a/b");
    out.beginArray();
    out.beginObject();
    out.endObject();
    out.beginArray();
    out.endArray();
    out.integer(-7);
    out.number(2.0);
    out.number(0.1);
    out.boolean(false);
    out.null();
    out.string("x/\"\\\b\f\n\r\t\x01\x7F\xC3\xA9 \xFF");
    out.endArray();
    out.key("empty");
    out.beginObject();
    out.endObject();
    out.key("nested");
    out.beginObject();
    out.key("k");
    out.string("");
    out.endObject();
    out.endObject();
}

// What the stream writes is what the tree writer writes for the same value,
// whole or handed on in pieces.
TEST(JsonPrettyStream, WritesTheTreeWritersPrettyText) {
    for (bool escapeSlashes : {false, true}) {
        Ordered tree{{"a/b", Ordered::array({Ordered::object(), Ordered::array(), -7, 2.0, 0.1, false, nullptr,
                                              "x/\"\\\b\f\n\r\t\x01\x7F\xC3\xA9 \xFF"})},
                     {"empty", Ordered::object()},
                     {"nested", {{"k", ""}}}};
        std::string expected = write(tree, {.pretty = true, .escapeSlashes = escapeSlashes});
        PrettyStream out(escapeSlashes);
        writeSample(out);
        EXPECT_EQ(out.take(), expected);

        PrettyStream compact = PrettyStream::compact(escapeSlashes);
        writeSample(compact);
        EXPECT_EQ(compact.take(), write(tree, {.escapeSlashes = escapeSlashes}));

        for (bool pretty : {true, false}) {
            std::vector<std::string> pieces;
            auto sink = [&](std::string_view piece) { pieces.emplace_back(piece); };
            // With a sink and 16 given, the stream hands out pieces as it writes; finish flushes
            // the remainder, and more than two pieces must arrive.
            PrettyStream sunk = pretty ? PrettyStream(escapeSlashes, sink, 16) : PrettyStream::compact(escapeSlashes, sink, 16);
            writeSample(sunk);
            sunk.finish();
            EXPECT_GT(pieces.size(), 2u);
            std::string joined;
            for (const std::string& piece : pieces) joined += piece;
            EXPECT_EQ(joined, write(tree, {.pretty = pretty, .escapeSlashes = escapeSlashes}));
        }
    }
    // A stream may also hold a lone scalar with no enclosing container.
    PrettyStream scalar(false);
    scalar.integer(3);
    EXPECT_EQ(scalar.take(), "3");
}

// Plain texts are copied whole; any byte that needs escaping or checking,
// wherever it stands among eight-byte words and the tail, still gets it.
TEST(JsonPrettyStream, EscapesEveryByteThatNeedsItWhereverItStands) {
    const std::string special[] = {"\"", "\\", "/", "\x1F", "\n", std::string(1, '\0'), "\xC3\xA9", "\xFF", "\x7F", " "};
    for (bool escapeSlashes : {false, true}) {
        for (const std::string& byte : special) {
            // at runs from 0 to 17, placing the special bytes at each offset among 17 filler
            // bytes, so they fall across both eight-byte words and the tail; at = 8 puts them
            // first in the second word.
            for (std::size_t at = 0; at <= 17; ++at) {
                std::string text = std::string(at, 'a') + byte + std::string(17 - at, 'z');
                PrettyStream out = PrettyStream::compact(escapeSlashes);
                out.string(text);
                EXPECT_EQ(out.take(), write(Ordered(text), {.escapeSlashes = escapeSlashes})) << at << " " << text;
            }
        }
    }
}

TEST(JsonPrettyStream, WritesNumbersAsTheTreeWriterDoes) {
    // For each of these values, including negative zero, NaN and infinity, the stream must print
    // exactly what the tree writer prints.
    for (double number : {0.0, -0.0, 1.0, -2.5, 0.1, 1.75e12, 1765432109876.5, 1e21, 1.5e-7, 123456789012345680.0,
                          std::numeric_limits<double>::max(), std::numeric_limits<double>::denorm_min(),
                          std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        PrettyStream out(false);
        out.number(number);
        EXPECT_EQ(out.take(), write(Ordered(number))) << number;
    }
}

}  // namespace
}  // namespace quendral::json
