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

}  // namespace
}  // namespace quendral::json
