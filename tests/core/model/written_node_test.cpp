/*
 * Checks WrittenNode's JSON form: reading skips unknown keys and takes a null url as absent,
 * writing leaves out an absent url and dateAdded, and a missing or null title or a wrongly typed
 * field throws JsonReadError.
 */
#include "core/model/written_node.h"

#include <gtest/gtest.h>

#include "core/support/json_reader.h"
#include "core/support/json_writer.h"

namespace quendral {
namespace {

TEST(WrittenNode, JsonForm) {
    EXPECT_EQ(WrittenNode::fromJson(json::parse(R"({"title":"T","url":null,"dateAdded":5,"x":1})")),
              (WrittenNode{"T", std::nullopt, 5.0}));
    EXPECT_EQ(json::write(WrittenNode{"T", std::nullopt, std::nullopt}.toJson()), R"({"title":"T"})");
    EXPECT_EQ(json::write(WrittenNode{"T", "u", 1.5}.toJson()), R"({"title":"T","url":"u","dateAdded":1.5})");
    for (const char* text : {R"({})", R"({"title":null})", R"({"title":"T","url":3})",
                             R"({"title":"T","dateAdded":"1"})"}) {
        EXPECT_THROW(WrittenNode::fromJson(json::parse(text)), json::JsonReadError) << text;
    }
}

}  // namespace
}  // namespace quendral
