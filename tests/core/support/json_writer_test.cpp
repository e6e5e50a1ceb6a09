#include "core/support/json_writer.h"

#include <gtest/gtest.h>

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
    EXPECT_EQ(write(value), "{\"t\":\"a\xEF\xBF\xBDz\"}");
}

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
            PrettyStream sunk = pretty ? PrettyStream(escapeSlashes, sink, 16) : PrettyStream::compact(escapeSlashes, sink, 16);
            writeSample(sunk);
            sunk.finish();
            EXPECT_GT(pieces.size(), 2u);
            std::string joined;
            for (const std::string& piece : pieces) joined += piece;
            EXPECT_EQ(joined, write(tree, {.pretty = pretty, .escapeSlashes = escapeSlashes}));
        }
    }
    PrettyStream scalar(false);
    scalar.integer(3);
    EXPECT_EQ(scalar.take(), "3");
}

}  // namespace
}  // namespace quendral::json
