/*
 * Tests ComputerName. prettyHostname reads PRETTY_HOSTNAME out of machine-info text the way a
 * shell assignment would be read. from falls back to the given host name when no usable pretty
 * name is found, and current gives a non-empty name for the running system.
 */
#include "platform/computer_name.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/common/temporary_folder.h"

namespace quendral {
namespace {

struct MachineInfoCase {
    std::string text;
    std::optional<std::string> name;
};

TEST(ComputerNameTest, ThePrettyHostnameIsReadAsTheShellWouldReadIt) {
    // Single quotes keep their contents as they are. Double quotes honour backslash escapes of the
    // quote, the backslash and the dollar sign. Outside quotes, a backslash keeps a space and
    // trailing spaces are dropped. Later assignments override earlier ones; an empty value or a
    // commented line gives no name; an unclosed quote keeps the rest of the line.
    std::vector<MachineInfoCase> cases = {
        {"PRETTY_HOSTNAME=Kitchen\n", "Kitchen"},
        {"PRETTY_HOSTNAME=\"Lea's Laptop\"\n", "Lea's Laptop"},
        {"PRETTY_HOSTNAME='Büro \"2\"'", "Büro \"2\""},
        {"PRETTY_HOSTNAME=\"Say \\\"hi\\\" \\\\ \\$HOME\"", "Say \"hi\" \\ $HOME"},
        {"PRETTY_HOSTNAME=Two\\ words   \n", "Two words"},
        {"PRETTY_HOSTNAME=\"  padded  \"", "  padded  "},
        {"  PRETTY_HOSTNAME = Desk\r\n", "Desk"},
        {"ICON_NAME=computer-laptop\nCHASSIS=laptop\nPRETTY_HOSTNAME=Third line\n", "Third line"},
        {"PRETTY_HOSTNAME=First\nPRETTY_HOSTNAME=Second\n", "Second"},
        {"# PRETTY_HOSTNAME=Commented\n; PRETTY_HOSTNAME=Also\n", std::nullopt},
        {"PRETTY_HOSTNAME=\n", std::nullopt},
        {"PRETTY_HOSTNAME=\"\"\n", std::nullopt},
        {"PRETTY_HOSTNAMES=Other key\nXPRETTY_HOSTNAME=x\n", std::nullopt},
        {"PRETTY_HOSTNAME\n", std::nullopt},
        {"PRETTY_HOSTNAME=\"unclosed", "unclosed"},
        {"", std::nullopt},
    };
    // The input text is streamed on failure, so the failing case can be identified.
    for (const MachineInfoCase& entry : cases) {
        EXPECT_EQ(ComputerName::prettyHostname(entry.text), entry.name) << entry.text;
    }
}

TEST(ComputerNameTest, TheHostNameServesWhenNoPrettyNameIsSet) {
    testing::TemporaryFolder folder;
    std::filesystem::path machineInfo = folder / "machine-info";
    // The file does not exist yet, so the host name is used.
    EXPECT_EQ(ComputerName::from(machineInfo, "builder"), "builder");  // no file
    std::ofstream(machineInfo) << "CHASSIS=desktop\n";
    EXPECT_EQ(ComputerName::from(machineInfo, "builder"), "builder");
    std::ofstream(machineInfo) << "PRETTY_HOSTNAME=\"Lea's Desk\"\n";
    EXPECT_EQ(ComputerName::from(machineInfo, "builder"), "Lea's Desk");
    // A folder where the file should be is no machine-info.
    EXPECT_EQ(ComputerName::from(folder.path(), ""), "");
}

TEST(ComputerNameTest, TheRunningSystemHasSomeName) {
    // Either the pretty name or the kernel's host name, which is never empty.
    EXPECT_FALSE(ComputerName::current().empty());
}

}  // namespace
}  // namespace quendral
