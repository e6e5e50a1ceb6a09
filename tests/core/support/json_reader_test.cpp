/*
 * Tests the JSON reader's accessors and parser. A null value and an absent key read alike. Each
 * typed reader throws typeMismatch for other types. The required readers throw missingKey or
 * invalidValue. parse reports bad text as syntax and excessive nesting as tooDeep, each as a
 * JsonReadError kind.
 */
#include "core/support/json_reader.h"

#include <gtest/gtest.h>

namespace quendral::json {
namespace {

using Kind = JsonReadError::Kind;

TEST(JsonReader, AbsentAndNullReadTheSame) {
    Value object = parse(R"({"a": null, "b": "x"})");
    EXPECT_EQ(optionalString(object, "a"), std::nullopt);
    EXPECT_EQ(optionalString(object, "missing"), std::nullopt);
    EXPECT_EQ(optionalString(object, "b"), "x");
    EXPECT_EQ(field(object, "a"), nullptr);
}

// One JSON text per case, plus a flag for each typed reader saying whether reading key must throw.
struct TypedCase {
    const char* text;
    const char* key;
    bool integerFails;
    bool numberFails;
    bool boolFails;
    bool stringFails;
};

TEST(JsonReader, WrongTypesFailAndIntegersMustBeIntegers) {
    // A value written as 3.0 fails the integer reader even though it is whole, while 3 passes both
    // numeric readers.
    const TypedCase cases[] = {
        {R"({"k": 3})", "k", false, false, true, true},
        {R"({"k": 3.0})", "k", true, false, true, true},
        {R"({"k": 3.5})", "k", true, false, true, true},
        {R"({"k": true})", "k", true, true, false, true},
        {R"({"k": "3"})", "k", true, true, true, false},
        {R"({"k": [3]})", "k", true, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Value object = parse(c.text);
        // fails runs one read and reports whether it threw; any JsonReadError thrown must be
        // typeMismatch, and other exception types propagate out of the test.
        auto fails = [](auto read) {
            try {
                read();
                return false;
            } catch (const JsonReadError& error) {
                EXPECT_EQ(error.kind, Kind::typeMismatch);
                return true;
            }
        };
        EXPECT_EQ(fails([&] { optionalInteger(object, c.key); }), c.integerFails);
        EXPECT_EQ(fails([&] { optionalNumber(object, c.key); }), c.numberFails);
        EXPECT_EQ(fails([&] { optionalBool(object, c.key); }), c.boolFails);
        EXPECT_EQ(fails([&] { optionalString(object, c.key); }), c.stringFails);
    }
}

TEST(JsonReader, RequiredKeysAndRanges) {
    // 18446744073709551615 is 2^64-1, beyond a signed 64-bit integer, so reading it as an integer
    // gives invalidValue rather than a type error; an explicit null on a required key counts as
    // missingKey.
    Value object = parse(R"({"big": 18446744073709551615, "n": -4, "s": null})");
    EXPECT_EQ(requiredInteger(object, "n"), -4);
    try {
        requiredString(object, "s");
        FAIL();
    } catch (const JsonReadError& error) {
        EXPECT_EQ(error.kind, Kind::missingKey);
    }
    try {
        requiredInteger(object, "big");
        FAIL();
    } catch (const JsonReadError& error) {
        EXPECT_EQ(error.kind, Kind::invalidValue);
    }
    EXPECT_THROW(field(parse("[1]"), "a"), JsonReadError);
}

TEST(JsonReader, MalformedTextAndDeepNestingFailWithoutCrashing) {
    for (const char* text : {"", "{", R"({"a": })", "[1,]", "\"\xFF\""}) {
        SCOPED_TRACE(text);
        try {
            parse(text);
            FAIL();
        } catch (const JsonReadError& error) {
            EXPECT_EQ(error.kind, Kind::syntax);
        }
    }
    // 100000 opening brackets must fail as tooDeep, while exactly maxDepth levels still parse,
    // which pins the limit from both sides.
    std::string deep = std::string(100000, '[') + std::string(100000, ']');
    try {
        parse(deep);
        FAIL();
    } catch (const JsonReadError& error) {
        EXPECT_EQ(error.kind, Kind::tooDeep);
    }
    std::string allowed = std::string(maxDepth, '[') + std::string(maxDepth, ']');
    EXPECT_NO_THROW(parse(allowed));
}

}  // namespace
}  // namespace quendral::json
