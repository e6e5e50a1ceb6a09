/*
 * Checks how desktop entries are read: parseExec splits an Exec value into arguments by the
 * quoting rules and drops field codes, find looks through the given data folders in order for the
 * named entry under applications, and command reads Exec from that entry's main group.
 */
#include "host/desktop_entry.h"

#include <fstream>

#include <gtest/gtest.h>

#include "tests/support/common/temporary_folder.h"

namespace quendral {
namespace {

using Arguments = std::vector<std::string>;

// Each case pairs an Exec value with its arguments, or nullopt when no command is left: an
// unclosed quote, only blanks, or only a field code. Field codes such as %U and %f vanish even
// inside a word, so --file=%f gives --file=, while %% gives one percent sign. A run of spaces and
// tabs separates arguments as one.
TEST(DesktopEntryTest, SplitsExecLinesByTheQuotingRulesWithoutFieldCodes) {
    struct Case {
        const char* exec;
        std::optional<Arguments> expected;
    };
    std::vector<Case> cases{
        {"/opt/quendral/Quendral", Arguments{"/opt/quendral/Quendral"}},
        {"Quendral %U", Arguments{"Quendral"}},
        {"env  QT_SCALE=2\tQuendral --tray %f", Arguments{"env", "QT_SCALE=2", "Quendral", "--tray"}},
        {R"("/opt/My Apps/Quendral" "--name=a \"b\" \\ \$c")", Arguments{"/opt/My Apps/Quendral", R"(--name=a "b" \ $c)"}},
        {"Quendral --level=100%% --file=%f", Arguments{"Quendral", "--level=100%", "--file="}},
        {R"(Quendral "")", Arguments{"Quendral", ""}},
        {R"("/opt/unclosed)", std::nullopt},
        {"   ", std::nullopt},
        {"%U", std::nullopt},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.exec);
        EXPECT_EQ(DesktopEntry::parseExec(testCase.exec), testCase.expected);
    }
}

TEST(DesktopEntryTest, ReadsExecOfTheMainGroupFromTheFirstApplicationsFolderThatHasTheEntry) {
    testing::TemporaryFolder folder;
    UserPaths paths = UserPaths::underHome(folder / "home");
    // Both folders hold the entry, but one comes first in systemData, so find must return the file
    // in one.
    paths.systemData = {folder / "one", folder / "two"};
    std::filesystem::create_directories(folder / "one/applications");
    std::filesystem::create_directories(folder / "two/applications");
    std::ofstream(folder / "two/applications/app.quendral.mac.desktop") << "[Desktop Entry]\nExec=second\n";
    // A decoy Exec sits in an action group before the main group. There is also a localised
    // Exec[de] key, spaces around '=', and \s inside quotes, which becomes a space.
    std::ofstream(folder / "one/applications/app.quendral.mac.desktop")
        << "# comment\n[Desktop Action Quit]\nExec=wrong group\n"
           "[Desktop Entry]\nName=Quendral\nExec[de]=localised\nExec = \"/opt/Quendral\\s1/Quendral\" %U\n"
           "TryExec=x\n";

    std::optional<std::filesystem::path> entry = DesktopEntry::find("app.quendral.mac", paths);
    ASSERT_EQ(entry, folder / "one/applications/app.quendral.mac.desktop");
    // Only the plain Exec of [Desktop Entry] counts, with %U dropped and \s turned into a space.
    EXPECT_EQ(DesktopEntry::command(*entry), Arguments{"/opt/Quendral 1/Quendral"});
    EXPECT_EQ(DesktopEntry::find("app.quendral.other", paths), std::nullopt);
}

}  // namespace
}  // namespace quendral
