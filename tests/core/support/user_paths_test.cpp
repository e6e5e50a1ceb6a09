/*
 * Tests UserPaths. underHome fills every folder with its default under a given home.
 * fromEnvironment reads HOME and the XDG variables, using a value only when it is absolute and
 * otherwise falling back. A HOME that is not absolute gives the password database's home instead.
 * ScopedEnvironment sets or unsets one variable within a scope.
 */
#include "core/support/user_paths.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/support/common/temporary_folder.h"

namespace quendral {
namespace {

using Paths = std::vector<std::filesystem::path>;
using testing::ScopedEnvironment;

TEST(UserPaths, UnderAHomeEveryFolderIsAtItsDefault) {
    EXPECT_EQ(UserPaths::underHome("/home/u"), (UserPaths{.home = "/home/u",
                                                           .data = "/home/u/.local/share",
                                                           .config = "/home/u/.config",
                                                           .runtime = {},
                                                           .systemData = {"/usr/local/share", "/usr/share"}}));
}

TEST(UserPaths, FromTheEnvironmentAbsoluteValuesCountAndOthersFallBack) {
    struct Case {
        const char* name;
        std::optional<std::string> value;  // of every variable but HOME
        bool counts;
    };
    std::vector<Case> cases{{"absolute", "/set", true}, {"relative", "relative/set", false},
                            {"empty", "", false},      {"unset", std::nullopt, false}};
    ScopedEnvironment home("HOME", "/home/u");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each variable gets the case's value plus its own suffix, e.g. "/set" becomes "/set/data"
        // for XDG_DATA_HOME; an empty value stays empty and an unset one stays unset.
        auto valueFor = [&](const char* suffix) -> std::optional<std::string> {
            if (!c.value) return std::nullopt;
            return c.value->empty() ? std::string() : *c.value + suffix;
        };
        ScopedEnvironment data("XDG_DATA_HOME", valueFor("/data"));
        ScopedEnvironment config("XDG_CONFIG_HOME", valueFor("/config"));
        ScopedEnvironment runtime("XDG_RUNTIME_DIR", valueFor("/runtime"));
        UserPaths paths = UserPaths::fromEnvironment();
        EXPECT_EQ(paths.home, "/home/u");
        EXPECT_EQ(paths.data, c.counts ? "/set/data" : "/home/u/.local/share");
        EXPECT_EQ(paths.config, c.counts ? "/set/config" : "/home/u/.config");
        // runtime has no default: without an absolute XDG_RUNTIME_DIR it stays empty.
        EXPECT_EQ(paths.runtime, c.counts ? "/set/runtime" : "");
    }
}

TEST(UserPaths, SystemDataFoldersKeepOnlyAbsoluteEntriesInOrder) {
    struct Case {
        std::optional<std::string> value;
        Paths expected;
    };
    // Entries are split on ':', with empty and relative entries dropped. A set value that leaves
    // no entries gives an empty list rather than the defaults. An unset or empty value falls back
    // to the defaults.
    std::vector<Case> cases{
        {std::nullopt, {"/usr/local/share", "/usr/share"}},
        {"", {"/usr/local/share", "/usr/share"}},
        {"relative/ignored:/one::/two", {"/one", "/two"}},
        {"relative", {}},
    };
    for (const Case& c : cases) {
        ScopedEnvironment dirs("XDG_DATA_DIRS", c.value);
        EXPECT_EQ(UserPaths::fromEnvironment().systemData, c.expected) << c.value.value_or("(unset)");
    }
}

TEST(UserPaths, AHomeThatIsNotAbsoluteGivesThePasswordDatabasesFolder) {
    std::filesystem::path fromDatabase;
    {
        // With HOME unset the home comes from the password database, and that answer is the
        // reference for the empty and relative HOME cases below.
        ScopedEnvironment home("HOME", std::nullopt);
        fromDatabase = UserPaths::fromEnvironment().home;
    }
    EXPECT_TRUE(fromDatabase.is_absolute());
    ScopedEnvironment config("XDG_CONFIG_HOME", std::nullopt);
    for (const char* value : {"", "relative/home"}) {
        ScopedEnvironment home("HOME", std::string(value));
        UserPaths paths = UserPaths::fromEnvironment();
        EXPECT_EQ(paths.home, fromDatabase) << value;
        EXPECT_EQ(paths.config, fromDatabase / ".config") << value;
    }
}

}  // namespace
}  // namespace quendral
