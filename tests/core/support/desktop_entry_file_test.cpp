#include "core/support/desktop_entry_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/common/temporary_folder.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;
using Arguments = std::vector<std::string>;

DesktopEntryFile entryWithExec(const std::string& exec) {
    return *DesktopEntryFile::parse("[Desktop Entry]\nName=Web Browser\nIcon=web-browser\nExec=" + exec + "\n",
                                    "/usr/share/applications/web.desktop");
}

struct ExecCase {
    std::string exec;
    std::optional<std::string> url;
    std::optional<Arguments> arguments;
};

TEST(DesktopEntryFileTest, TheCommandOpensTheAddressAsOneArgumentWhateverItHolds) {
    const std::string shelly = "https://example.com/?q=a b&x=$(touch /tmp/pwned);`id`|tee \"x\" 'y' %u\\";
    std::vector<ExecCase> cases = {
        {"/usr/bin/google-chrome-stable %U", "https://example.com/", Arguments{"/usr/bin/google-chrome-stable", "https://example.com/"}},
        {"/usr/bin/google-chrome-stable %U", shelly, Arguments{"/usr/bin/google-chrome-stable", shelly}},
        {"chromium %u --flag", shelly, Arguments{"chromium", shelly, "--flag"}},
        {"browser --url=%u", "https://a/", Arguments{"browser", "--url=https://a/"}},
        {"browser %f", "https://a/", Arguments{"browser", "https://a/"}},
        {"browser %U", std::nullopt, Arguments{"browser"}},
        {"browser %i %c %k", "https://a/",
         Arguments{"browser", "--icon", "web-browser", "Web Browser", "/usr/share/applications/web.desktop"}},
        {"browser %d %D %n %N %v %m %z %u", "https://a/", Arguments{"browser", "https://a/"}},
        {"browser 100%% %u", "https://a/", Arguments{"browser", "100%", "https://a/"}},
        // Quoted arguments: spaces kept, escapes undone, field codes not allowed there.
        {"\"/opt/My Browser/browser\" \"%u\" %u", "https://a/", Arguments{"/opt/My Browser/browser", "", "https://a/"}},
        {"sh -c \"exec browser %u\"", "https://a/;id", Arguments{"sh", "-c", "exec browser "}},
        {"\"say \\\"hi\\\" \\$HOME \\\\\\\\ \\`x\\`\"", std::nullopt, Arguments{"say \"hi\" $HOME \\ `x`"}},
        {"env A=1\\sB browser\\s%u", "u", Arguments{"env", "A=1", "B", "browser", "u"}},
        {"\"unclosed %u", "https://a/", std::nullopt},
        {"", "https://a/", std::nullopt},
        {"%u", "", std::nullopt},
    };
    for (const ExecCase& entry : cases) {
        EXPECT_EQ(entryWithExec(entry.exec).command(entry.url), entry.arguments) << entry.exec;
    }
}

TEST(DesktopEntryFileTest, OnlyTheMainGroupIsRead) {
    auto entry = DesktopEntryFile::parse(
        "# comment\n[Desktop Action new-window]\nExec=browser --new-window\n"
        "[Desktop Entry]\nName = Browser \nName[de]=Browser DE\nExec=browser\nHidden=true\nTerminal=maybe\n"
        "Exec=second\n[Desktop Entry]\nIcon=later\n");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->value("Name"), "Browser");
    EXPECT_EQ(entry->value("Name[de]"), "Browser DE");
    EXPECT_EQ(entry->value("Exec"), "browser");
    EXPECT_EQ(entry->value("Icon"), std::nullopt);
    EXPECT_EQ(entry->boolean("Hidden"), true);
    EXPECT_EQ(entry->boolean("Terminal"), std::nullopt);
    EXPECT_FALSE(DesktopEntryFile::parse("[Other]\nExec=x\n"));
    EXPECT_FALSE(DesktopEntryFile::parse(""));
}

TEST(DesktopEntryFileTest, AnExecValueWrittenStartsExactlyItsArguments) {
    for (const Arguments& arguments : std::vector<Arguments>{
             {"/usr/bin/Quendral"},
             {"/home/lea/My Apps/Quendral", "--flag"},
             {"/opt/q\"uo`te$s\\and%u%%/Quendral"},
             {"/tmp/new\nline\tand\rreturns"},
         }) {
        std::string exec = DesktopEntryFile::execValue(arguments);
        ASSERT_EQ(exec.find_first_of("\n\r"), std::string::npos) << "the value must fit on one line";
        std::string text = "[Desktop Entry]\nExec=" + exec + "\n";
        EXPECT_EQ(DesktopEntryFile::parse(text)->command(), arguments) << text;
    }
}

TEST(DesktopEntryFileTest, AnIDIsFoundInTheFirstFolderThatHasIt) {
    testing::TemporaryFolder folder;
    fs::create_directories(folder / "local/applications");
    fs::create_directories(folder / "system/applications");
    std::ofstream(folder / "system/applications/google-chrome.desktop") << "[Desktop Entry]\nExec=system\n";
    std::ofstream(folder / "local/applications/google-chrome.desktop") << "[Desktop Entry]\nExec=local\n";
    fs::create_directories(folder / "local/applications/folder.desktop");
    std::vector<fs::path> folders{folder / "local/applications", folder / "system/applications", folder / "missing"};

    EXPECT_EQ(DesktopEntryFile::find("google-chrome", folders), folder / "local/applications/google-chrome.desktop");
    EXPECT_EQ(DesktopEntryFile::find("google-chrome.desktop", folders),
              folder / "local/applications/google-chrome.desktop");
    EXPECT_EQ(DesktopEntryFile::find("folder", folders), std::nullopt);
    EXPECT_EQ(DesktopEntryFile::find("../applications/google-chrome", folders), std::nullopt);
    EXPECT_EQ(DesktopEntryFile::find("chromium", folders), std::nullopt);
    auto entry = DesktopEntryFile::read(folder / "local/applications/google-chrome.desktop");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->value("Exec"), "local");
    EXPECT_EQ(entry->file(), folder / "local/applications/google-chrome.desktop");
    EXPECT_FALSE(DesktopEntryFile::read(folder / "missing.desktop"));
}

}  // namespace
}  // namespace quendral
