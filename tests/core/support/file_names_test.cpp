/*
 * Tests three groups of file-name helpers. isPlainName is checked over a table of accepted and
 * refused names. readExecutableLink is checked on symlinks made in a temporary folder.
 * executableOf is checked reading a process's exe link from a given process table folder or from
 * the default one.
 */
#include "core/support/file_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <unistd.h>

#include "tests/support/common/temporary_folder.h"

namespace quendral {
namespace {

TEST(FileNames, OnlyAPlainNameMayBecomeOnePathComponent) {
    struct Case {
        std::string name;
        bool plain;
    };
    // The last case is built with an explicit length of 3 so that its embedded NUL byte stays in
    // the name; a plain literal would stop at the NUL.
    std::vector<Case> cases{{"Default", true},     {"Profile 2", true},       {"..hidden", true}, {"a.b", true},
                            {"", false},           {".", false},              {"..", false},      {"a/b", false},
                            {"/etc", false},       {std::string("a\0b", 3), false}};
    for (const Case& c : cases) EXPECT_EQ(files::isPlainName(c.name), c.plain) << c.name;
}

TEST(FileNames, AnExecutableLinkLosesTheMarkOfAReplacedFile) {
    testing::TemporaryFolder folder;
    struct Case {
        std::string target;
        std::filesystem::path expected;
    };
    // Only a trailing " (deleted)" is dropped: the third case has those words mid-name and must
    // come back unchanged.
    std::vector<Case> cases{{"/opt/google/chrome/chrome", "/opt/google/chrome/chrome"},
                            {"/opt/google/chrome/chrome (deleted)", "/opt/google/chrome/chrome"},
                            {"/usr/bin/odd (deleted) name", "/usr/bin/odd (deleted) name"}};
    for (std::size_t i = 0; i < cases.size(); ++i) {
        std::filesystem::path link = folder / ("exe" + std::to_string(i));
        std::filesystem::create_symlink(cases[i].target, link);
        EXPECT_EQ(files::readExecutableLink(link), cases[i].expected) << cases[i].target;
    }
    EXPECT_EQ(files::readExecutableLink(folder / "missing"), std::nullopt);
    EXPECT_TRUE(files::readExecutableLink("/proc/self/exe").has_value());
}

TEST(FileNames, AProcessExecutableIsReadFromItsEntryInTheProcTable) {
    testing::TemporaryFolder table;
    std::filesystem::create_directories(table / "345");
    // The link target need not exist, since only the link's text is read and then stripped of its
    // suffix.
    std::filesystem::create_symlink("/opt/google/chrome/chrome (deleted)", table / "345" / "exe");
    std::filesystem::create_directories(table / "77");  // no exe: ended, or another user's
    EXPECT_EQ(files::executableOf(345, table.path()), std::filesystem::path("/opt/google/chrome/chrome"));
    EXPECT_EQ(files::executableOf(77, table.path()), std::nullopt);
    // Without a table argument the live process table is used, as the getpid check against
    // /proc/self/exe shows; ids 0 and -1 must give nullopt there.
    EXPECT_EQ(files::executableOf(0), std::nullopt);
    EXPECT_EQ(files::executableOf(-1), std::nullopt);
    EXPECT_EQ(files::executableOf(::getpid()), std::filesystem::read_symlink("/proc/self/exe"));
}

}  // namespace
}  // namespace quendral
