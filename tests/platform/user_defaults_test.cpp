#include "platform/user_defaults.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "core/support/aside_file.h"
#include "tests/support/common/temporary_folder.h"

namespace quendral {
namespace {

using testing::TemporaryFolder;

std::string readText(const std::filesystem::path& file) {
    std::ifstream stream(file);
    std::stringstream text;
    text << stream.rdbuf();
    return text.str();
}

void writeText(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << text;
}

class UserDefaultsTest : public ::testing::Test {
protected:
    TemporaryFolder folder;
    std::filesystem::path file = folder / "config" / "defaults.json";
};

TEST_F(UserDefaultsTest, ValuesKeepTheirTypesAcrossInstances) {
    {
        UserDefaults defaults(file);
        defaults.setString("text", "Work / Home");
        defaults.setBoolean("flag", true);
        defaults.setInteger("count", 15);
        defaults.setNumber("ratio", 0.25);
        defaults.setStringList("order", {"b", "a"});
        defaults.setStringMap("profileBrowsers", {{"P1", "chrome"}, {"P2", "chromium"}});
    }
    UserDefaults defaults(file);
    EXPECT_EQ(defaults.string("text"), "Work / Home");
    EXPECT_EQ(defaults.boolean("flag"), true);
    EXPECT_EQ(defaults.integer("count"), 15);
    EXPECT_EQ(defaults.number("count"), 15.0);
    EXPECT_EQ(defaults.number("ratio"), 0.25);
    EXPECT_EQ(defaults.stringList("order"), (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(defaults.stringMap("profileBrowsers"),
              (std::map<std::string, std::string>{{"P1", "chrome"}, {"P2", "chromium"}}));
}

TEST_F(UserDefaultsTest, TheFileIsJsonKeyedByTheNamesGiven) {
    UserDefaults defaults(file);
    defaults.setStringMap("chromeProfileNames", {{"P1", "Work"}});
    defaults.setInteger("checkInterval", 30);
    std::string text = readText(file);
    EXPECT_NE(text.find("\"chromeProfileNames\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"P1\": \"Work\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"checkInterval\": 30"), std::string::npos) << text;
}

TEST_F(UserDefaultsTest, AValueOfAnotherTypeReadsAsNothingAndStaysStored) {
    writeText(file, R"({
        "names": {"P1": "Work", "P2": 7},
        "list": ["a", 1],
        "whole": 3,
        "fraction": 3.5,
        "text": "3",
        "flag": 1,
        "nothing": null
    })");
    UserDefaults defaults(file);
    EXPECT_EQ(defaults.stringMap("names"), std::nullopt);
    EXPECT_EQ(defaults.stringList("list"), std::nullopt);
    EXPECT_EQ(defaults.integer("fraction"), std::nullopt);
    EXPECT_EQ(defaults.integer("text"), std::nullopt);
    EXPECT_EQ(defaults.string("whole"), std::nullopt);
    EXPECT_EQ(defaults.boolean("flag"), std::nullopt);
    EXPECT_EQ(defaults.stringMap("text"), std::nullopt);
    EXPECT_EQ(defaults.string("nothing"), std::nullopt);
    EXPECT_EQ(defaults.string("absent"), std::nullopt);
    EXPECT_EQ(defaults.integer("whole"), 3);
    EXPECT_EQ(defaults.number("fraction"), 3.5);

    defaults.setString("other", "x");
    UserDefaults reread(file);
    EXPECT_TRUE(reread.contains("names"));
    EXPECT_EQ(reread.integer("whole"), 3);
}

TEST_F(UserDefaultsTest, AnUnreadableFileIsKeptAsideBeforeTheFirstWrite) {
    const Date opened = *dates::parseISO8601("2025-03-14T09:16:30Z");
    const std::filesystem::path aside = folder / "config" / "defaults.json.unreadable-20250314T091630.000";
    for (const std::string& content : {std::string(R"({"syncReference": "safari" "syncTargets": ["P1"]})"),
                                       std::string("[1, 2]")}) {
        writeText(file, content);
        UserDefaults defaults(file, opened);
        ASSERT_TRUE(defaults.unreadable()) << content;
        EXPECT_EQ(defaults.unreadable()->aside, aside);
        EXPECT_TRUE(defaults.unreadable()->moved);
        EXPECT_FALSE(defaults.contains("syncReference")) << content;
        defaults.setString("key", "value");
        EXPECT_EQ(UserDefaults(file).string("key"), "value") << content;
        EXPECT_EQ(readText(aside), content);
        std::filesystem::remove(aside);
    }
    EXPECT_FALSE(UserDefaults(file).unreadable()) << "a readable file stays where it is";
}

TEST_F(UserDefaultsTest, AnUnreadableFileThatCannotBeMovedIsNeverWritten) {
    const Date opened = *dates::parseISO8601("2025-03-14T09:16:30Z");
    const std::string content = R"({"macID": "A" "syncTargets": ["P1"]})";
    writeText(file, content);
    std::filesystem::create_directories(files::asidePath(file, opened) / "taken");
    {
        UserDefaults defaults(file, opened);
        ASSERT_TRUE(defaults.unreadable());
        EXPECT_FALSE(defaults.unreadable()->moved);
        defaults.setString("key", "value");
        EXPECT_EQ(defaults.string("key"), "value") << "kept for this run";
    }
    EXPECT_EQ(readText(file), content);
}

// The files set aside beside `file`, by name.
std::vector<std::filesystem::path> asideFiles(const std::filesystem::path& file) {
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(file.parent_path())) {
        if (entry.path().filename().string().starts_with(file.filename().string() + ".unreadable-")) {
            found.push_back(entry.path());
        }
    }
    return found;
}

TEST_F(UserDefaultsTest, AFileThatStopsReadingIsKeptAsideAndTheSettingsInUseAreWrittenWhole) {
    for (const std::string& broken : {std::string(R"({"macID": "A", "perfectSync": false,})"), std::string("[1, 2]"),
                                      std::string("\xff\xfe{")}) {
        SCOPED_TRACE(broken);
        std::filesystem::remove_all(file.parent_path());
        UserDefaults defaults(file);
        defaults.setString("macID", "A");
        defaults.setStringList("syncTargets", {"P1", "P2"});
        defaults.setString("syncReference", "safari");
        std::vector<UserDefaults::Unreadable> told;
        defaults.onUnreadable([&](const UserDefaults::Unreadable& unreadable) { told.push_back(unreadable); });

        writeText(file, broken);  // a hand edit gone wrong while the application runs
        defaults.setBoolean("perfectSync", true);

        std::vector<std::filesystem::path> aside = asideFiles(file);
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(readText(aside.front()), broken);
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told.front().aside, aside.front());
        EXPECT_TRUE(told.front().moved);
        UserDefaults reread(file);
        for (const UserDefaults* held : {&defaults, &reread}) {
            EXPECT_EQ(held->string("macID"), "A");
            EXPECT_EQ(held->stringList("syncTargets"), (std::vector<std::string>{"P1", "P2"}));
            EXPECT_EQ(held->string("syncReference"), "safari");
            EXPECT_EQ(held->boolean("perfectSync"), true);
        }
    }
}

TEST_F(UserDefaultsTest, AFileEditedByHandMeanwhileKeepsItsChanges) {
    UserDefaults defaults(file);
    defaults.setString("macID", "A");
    writeText(file, R"({"macID": "A", "checkIntervalMinutes": 60})");
    defaults.setBoolean("perfectSync", true);
    UserDefaults reread(file);
    EXPECT_EQ(reread.integer("checkIntervalMinutes"), 60);
    EXPECT_EQ(reread.boolean("perfectSync"), true);
    EXPECT_TRUE(asideFiles(file).empty());

    std::filesystem::remove(file);
    defaults.remove("perfectSync");
    EXPECT_EQ(UserDefaults(file).string("macID"), "A") << "a file removed by hand is written anew from memory";
}

TEST_F(UserDefaultsTest, RemoveForgetsTheKey) {
    UserDefaults defaults(file);
    defaults.setString("key", "value");
    defaults.remove("key");
    EXPECT_FALSE(UserDefaults(file).contains("key"));
}

TEST(UserDefaultsLocation, IsInTheConfigFolder) {
    UserPaths paths = UserPaths::underHome("/home/someone");
    EXPECT_EQ(UserDefaults::standardFile(paths), "/home/someone/.config/Quendral/app.quendral.mac.json");
    paths.config = "/elsewhere/config";
    EXPECT_EQ(UserDefaults::standardFile(paths), "/elsewhere/config/Quendral/app.quendral.mac.json");
}

}  // namespace
}  // namespace quendral
