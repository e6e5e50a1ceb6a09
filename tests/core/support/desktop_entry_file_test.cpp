/*
 * Checks that DesktopEntryFile parses the main group of a desktop entry and turns its Exec value
 * into an argument list. The address is placed as exactly one argument, field codes are expanded
 * or dropped, and quoting and escapes are undone. It also checks that execValue writes arguments
 * back so that parsing returns them unchanged, and that find and applicationFolders locate an
 * entry by id across data folders in order of precedence.
 */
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

// Name, Icon and the file path give %c, %i and %k something to expand to.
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
    // The address is full of shell metacharacters and a literal %u; it must arrive unchanged as a
    // single argument.
    const std::string shelly = "https://example.com/?q=a b&x=$(touch /tmp/pwned);`id`|tee \"x\" 'y' %u\\";
    // %U, %u and %f become the address, joined to any surrounding text as in "--url=%u". %i
    // becomes "--icon" plus the icon, %c the name and %k the file path. The other listed codes are
    // dropped, and %% leaves a single %. Inside quotes a field code expands to nothing, so "sh -c"
    // never receives the address. An encoded space (\s) splits arguments. An unclosed quote, an
    // empty Exec, or nothing left to run gives nullopt.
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

TEST(DesktopEntryFileTest, ALaunchWithoutADocumentDropsTheFieldCodes) {
    std::vector<ExecCase> cases = {
        {"/opt/quendral/Quendral", std::nullopt, Arguments{"/opt/quendral/Quendral"}},
        {"Quendral %U", std::nullopt, Arguments{"Quendral"}},
        {"env  QT_SCALE=2\tQuendral --tray %f", std::nullopt, Arguments{"env", "QT_SCALE=2", "Quendral", "--tray"}},
        {R"("/opt/My Apps/Quendral" "--name=a \"b\" \\ \$c")", std::nullopt,
         Arguments{"/opt/My Apps/Quendral", R"(--name=a "b" \ $c)"}},
        {"Quendral --level=100%% --file=%f", std::nullopt, Arguments{"Quendral", "--level=100%", "--file="}},
        {R"(Quendral "")", std::nullopt, Arguments{"Quendral", ""}},
        {R"("/opt/unclosed)", std::nullopt, std::nullopt},
        {"   ", std::nullopt, std::nullopt},
        {"%U", std::nullopt, std::nullopt},
    };
    for (const ExecCase& entry : cases) {
        // The file's string escapes come first: a backslash is written twice.
        std::string exec;
        for (char c : entry.exec) exec += c == '\\' ? std::string("\\\\") : std::string(1, c);
        EXPECT_EQ(entryWithExec(exec).command(entry.url), entry.arguments) << entry.exec;
    }
}

TEST(DesktopEntryFileTest, OnlyTheMainGroupIsRead) {
    // Only the first [Desktop Entry] group is read, and the action group before it is ignored.
    // Spaces around the key, the equals sign and the value are trimmed, and a localized key is
    // kept under its own name. The first Exec wins, the later repeated group is skipped, and a
    // boolean that is neither true nor false is nullopt.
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
    // Text with no main group fails to parse, and so does empty text.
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
        // execValue must quote and escape %, quotes, backticks, $ and backslashes, and encode line
        // breaks, so that parsing and command() return the very arguments written.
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

    // Folders are searched in order, so the local copy shadows the system one, and the id may be
    // given with or without ".desktop". A folder named like an entry, an id with path parts and a
    // missing folder are all passed over.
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
    // read fails for a missing file and for a folder; on success, file() gives back the path that
    // was read.
    EXPECT_FALSE(DesktopEntryFile::read(folder / "missing.desktop"));
    EXPECT_FALSE(DesktopEntryFile::read(folder / "local/applications/folder.desktop"));
}

TEST(DesktopEntryFileTest, TheApplicationFoldersAreTheDataFoldersFirstThenTheSystemOnes) {
    testing::TemporaryFolder folder;
    UserPaths paths = UserPaths::underHome(folder / "home");
    paths.systemData = {folder / "one", folder / "two"};
    // The home data folder's applications comes first, followed by each system data folder's
    // applications in the order given.
    EXPECT_EQ(DesktopEntryFile::applicationFolders(paths),
              (std::vector<fs::path>{folder / "home/.local/share/applications", folder / "one/applications",
                                     folder / "two/applications"}));
    fs::create_directories(folder / "one/applications");
    fs::create_directories(folder / "two/applications");
    std::ofstream(folder / "two/applications/app.quendral.mac.desktop") << "[Desktop Entry]\nExec=second\n";
    // The copy in "one" wins over the one in "two". Exec[de] is not taken for Exec, the \s inside
    // quotes becomes a space, and %U is dropped.
    std::ofstream(folder / "one/applications/app.quendral.mac.desktop")
        << "# comment\n[Desktop Action Quit]\nExec=wrong group\n"
           "[Desktop Entry]\nName=Quendral\nExec[de]=localised\nExec = \"/opt/Quendral\\s1/Quendral\" %U\n"
           "TryExec=x\n";
    auto file = DesktopEntryFile::find("app.quendral.mac", DesktopEntryFile::applicationFolders(paths));
    ASSERT_EQ(file, folder / "one/applications/app.quendral.mac.desktop");
    EXPECT_EQ(DesktopEntryFile::read(*file)->command(), Arguments{"/opt/Quendral 1/Quendral"});
}

}  // namespace
}  // namespace quendral
