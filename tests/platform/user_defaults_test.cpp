/*
 * Tests UserDefaults, the settings store kept as a JSON file. The tests check that typed values
 * keep their types across instances, that a value of the wrong type reads as nothing but is still
 * kept, and that broken, emptied, linked or hand-edited files are handled without losing what the
 * store holds. Hindered makes reads or writes fail for one scope, either by lowering this
 * process's resource limits or by changing permissions and the thread's file-system user. Told
 * records what the store reports through onUnreadable and onUnwritten as lines, which the tests
 * compare with failure(). Each looping case clears the config folder first, so it starts without
 * the file.
 */
#include "platform/user_defaults.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <optional>
#include <sstream>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/fsuid.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/support/aside_file.h"
#include "core/support/atomic_file.h"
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
    // Creates the folders first, because the cases remove the whole config folder before writing
    // into it.
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << text;
}

mode_t modeOf(const std::filesystem::path& file) {
    struct stat info {};
    ::stat(file.c_str(), &info);
    // Keeps the permission bits together with setuid, setgid and sticky and drops the file-type
    // bits, so the result compares directly with octal modes such as 0644.
    return info.st_mode & 07777;
}

// What makes the reads or writes of a settings file fail.
enum class Hindrance { noDescriptors, noRoom, readRefused, folderReadOnly };

// Makes reads or writes of `file` fail for a scope, as they do for want of
// descriptors or room, for a file its user may not read, or in a folder they
// may not write in. Permissions alone do not stop a test run as root: lowered
// limits of this process and another file system user for this thread do.
// Past the file size limit a write fails (the signal that would end the
// process is ignored meanwhile).
class Hindered {
public:
    // `root` and the folders below it down to the file's are opened to all,
    // so that only the file itself, or its folder, is refused.
    Hindered(Hindrance hindrance, const std::filesystem::path& file, const std::filesystem::path& root)
        : hindrance_(hindrance), file_(file) {
        // Permission cases leave resource limits and signal handling alone; the destructor
        // restores modes and the user instead.
        if (refusesAccess()) {
            // Walks up from the file's folder while the path is no shorter than `root`. With root
            // /t and file /t/config/defaults.json, it opens /t/config, then /t, then stops at /.
            for (std::filesystem::path at = file.parent_path(); at.string().size() >= root.string().size();
                 at = at.parent_path()) {
                // Each former mode is saved, innermost first, for the destructor to put back.
                opened_.emplace_back(at, modeOf(at));
                ::chmod(at.c_str(), 0777);
            }
            // Saved before any change, so the destructor restores the file's own mode.
            fileMode_ = modeOf(file);
            // Refusing the read needs mode 0 on the file. A read-only folder needs a writable file
            // (0644) inside a folder that can be listed and entered but not written (0555).
            if (hindrance_ == Hindrance::readRefused) {
                ::chmod(file.c_str(), 0);
            } else {
                ::chmod(file.c_str(), 0644);
                ::chmod(file.parent_path().c_str(), 0555);
            }
            // Permission bits are not checked for root, so the thread's file-system user is
            // switched. setfsuid returns the previous one, which is kept for the destructor.
            if (::geteuid() == 0) fileSystemUser_ = static_cast<uid_t>(::setfsuid(65534));
            return;
        }
        ::getrlimit(resource(), &savedLimit_);
        // Starts from the saved limits so only the soft limit changes. The hard limit stays where
        // it was, which lets the destructor raise the soft limit back without privilege.
        rlimit lowered = savedLimit_;
        // The soft limit drops to the lowest free descriptor number for descriptors, or to 0 bytes
        // for file size. With 0 bytes, any write that adds bytes fails with EFBIG.
        lowered.rlim_cur = hindrance_ == Hindrance::noDescriptors ? lowestFreeDescriptor() : 0;
        // SIGXFSZ is ignored before the limit is lowered, so a write past the limit fails instead
        // of ending the process. The former action is saved.
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGXFSZ, &ignore, &savedAction_);
        ::setrlimit(resource(), &lowered);
    }
    // Undoes whichever case the constructor took. For limits, the limit is restored before the
    // SIGXFSZ action, so no write can cross a lowered limit while the signal could still end the
    // process.
    ~Hindered() {
        if (refusesAccess()) {
            // The file-system user comes back first, because once permission checks apply again,
            // the chmod calls below only work as the owner.
            if (fileSystemUser_) ::setfsuid(*fileSystemUser_);
            ::chmod(file_.c_str(), fileMode_);
            for (const auto& [at, mode] : opened_) ::chmod(at.c_str(), mode);
            return;
        }
        ::setrlimit(resource(), &savedLimit_);
        ::sigaction(SIGXFSZ, &savedAction_, nullptr);
    }
    // Not copyable, since a copy's destructor would restore the limits, modes and user a second
    // time.
    Hindered(const Hindered&) = delete;
    Hindered& operator=(const Hindered&) = delete;

private:
    bool refusesAccess() const {
        return hindrance_ == Hindrance::readRefused || hindrance_ == Hindrance::folderReadOnly;
    }
    // The resource whose soft limit the limit cases lower.
    decltype(RLIMIT_NOFILE) resource() const {
        return hindrance_ == Hindrance::noDescriptors ? RLIMIT_NOFILE : RLIMIT_FSIZE;
    }
    // No descriptor can be opened under it.
    static rlim_t lowestFreeDescriptor() {
        // open takes the lowest free number. If descriptors 0 to 4 are in use it gets 5, and a
        // soft limit of 5 then refuses every new descriptor with EMFILE.
        const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        ::close(fd);
        return static_cast<rlim_t>(fd);
    }

    Hindrance hindrance_;
    std::filesystem::path file_;
    rlimit savedLimit_{};
    struct sigaction savedAction_ {};
    // The folders opened to all, each with its former mode, innermost first.
    std::vector<std::pair<std::filesystem::path, mode_t>> opened_;
    mode_t fileMode_ = 0;
    // Set only when the constructor switched the file-system user.
    std::optional<uid_t> fileSystemUser_;
};

// Each test gets a fresh temporary folder, with the settings file one folder below it, in config.
class UserDefaultsTest : public ::testing::Test {
protected:
    TemporaryFolder folder;
    std::filesystem::path file = folder / "config" / "defaults.json";
};

// The first instance is destroyed before the second reads the file, so each value must survive the
// JSON round trip with its type.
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
    // An integer also reads as a number: 15 gives 15.0.
    EXPECT_EQ(defaults.number("count"), 15.0);
    EXPECT_EQ(defaults.number("ratio"), 0.25);
    EXPECT_EQ(defaults.stringList("order"), (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(defaults.stringMap("profileBrowsers"),
              (std::map<std::string, std::string>{{"P1", "chrome"}, {"P2", "chromium"}}));
}

// The file is read while the instance still lives, so the setters must already have written it.
TEST_F(UserDefaultsTest, TheFileIsJsonKeyedByTheNamesGiven) {
    UserDefaults defaults(file);
    defaults.setStringMap("chromeProfileNames", {{"P1", "Work"}});
    defaults.setInteger("checkInterval", 30);
    std::string text = readText(file);
    EXPECT_NE(text.find("\"chromeProfileNames\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"P1\": \"Work\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"checkInterval\": 30"), std::string::npos) << text;
}

// A typed getter returns nullopt for a value of another JSON type, for null and for an absent key.
// A map or list with even one element of the wrong type reads as nullopt as a whole.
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
    // A whole number reads as an integer. A fraction reads as a number but not as an integer.
    EXPECT_EQ(defaults.integer("whole"), 3);
    EXPECT_EQ(defaults.number("fraction"), 3.5);

    // A later write must keep untouched the values that no getter could read.
    defaults.setString("other", "x");
    UserDefaults reread(file);
    EXPECT_TRUE(reread.contains("names"));
    EXPECT_EQ(reread.integer("whole"), 3);
}

// The store is given `opened`, and the expected aside path is fixed, so the aside name must follow
// from that time.
TEST_F(UserDefaultsTest, AnUnreadableFileIsKeptAsideBeforeTheFirstWrite) {
    const Date opened = *dates::parseISO8601("2025-03-14T09:16:30Z");
    const std::filesystem::path aside = folder / "config" / "defaults.json.unreadable-20250314T091630.000";
    // A malformed object and valid JSON that is not an object both count as unreadable.
    for (const std::string& content : {std::string(R"({"syncReference": "safari" "syncTargets": ["P1"]})"),
                                       std::string("[1, 2]")}) {
        writeText(file, content);
        UserDefaults defaults(file, opened);
        // When the file is unreadable at start, it is moved aside at once, before any write, and
        // the instance starts empty.
        ASSERT_TRUE(defaults.unreadable()) << content;
        EXPECT_EQ(defaults.unreadable()->aside, aside);
        EXPECT_TRUE(defaults.unreadable()->moved);
        EXPECT_FALSE(defaults.contains("syncReference")) << content;
        defaults.setString("key", "value");
        // After the move, a write makes a fresh file holding only the new setting, while the aside
        // copy keeps the old bytes unchanged.
        EXPECT_EQ(UserDefaults(file).string("key"), "value") << content;
        EXPECT_EQ(readText(aside), content);
        // Removed so the next content's aside file, which has the same name, is made anew.
        std::filesystem::remove(aside);
    }
    // The loop's last write left a readable file, so a new instance reports nothing.
    EXPECT_FALSE(UserDefaults(file).unreadable()) << "a readable file stays where it is";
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

// What the settings told of their file, one line each: how it failed and the
// system's error, or where its bytes were kept; and the file named. The
// errors are put in words only when asked for, as the sanitizers' check of
// that call needs a descriptor.
class Told {
public:
    // Both callbacks capture this, so a Told must stay where it was made for as long as the store
    // may call them.
    explicit Told(UserDefaults& defaults) {
        defaults.onUnreadable([this](const UserDefaults::Unreadable& unreadable) {
            if (unreadable.moved) {
                told_.push_back({"kept as " + unreadable.aside.string(), {}, unreadable.file});
            } else {
                // An empty aside path means the file could not be read. A non-empty path that was
                // not moved means the move itself failed.
                told_.push_back({unreadable.aside.empty() ? "not read" : "not kept aside", unreadable.error,
                                 unreadable.file});
            }
        });
        defaults.onUnwritten([this](const UserDefaults::Unwritten& unwritten) {
            told_.push_back({"not written", unwritten.error, unwritten.file});
        });
    }
    // Not copyable, because both callbacks captured this; a copy would record nothing.
    Told(const Told&) = delete;
    Told& operator=(const Told&) = delete;

    std::vector<std::string> lines() const {
        std::vector<std::string> lines;
        for (const Entry& entry : told_) {
            // Produces the "what: message" form that failure() builds. An entry without an error
            // gives just its text.
            lines.push_back(entry.error ? entry.what + ": " + entry.error.message() : entry.what);
        }
        return lines;
    }
    std::vector<std::filesystem::path> files() const {
        std::vector<std::filesystem::path> files;
        for (const Entry& entry : told_) files.push_back(entry.file);
        return files;
    }

private:
    struct Entry {
        std::string what;
        std::error_code error;
        std::filesystem::path file;
    };
    std::vector<Entry> told_;
};

// The line a Told entry gives for `what` with `error`, used for comparing with lines().
std::string failure(const std::string& what, std::errc error) {
    return what + ": " + std::make_error_code(error).message();
}

// Each case writes broken content under a live instance. The next change must move it aside once,
// report it once, and write every value held, not just the new one.
TEST_F(UserDefaultsTest, AFileThatStopsReadingIsKeptAsideAndTheSettingsInUseAreWrittenWhole) {
    for (const std::string& broken : {std::string(R"({"macID": "A", "perfectSync": false,})"), std::string("[1, 2]"),
                                      std::string("\xff\xfe{")}) {
        SCOPED_TRACE(broken);
        // Each case starts with neither the folder nor the file.
        std::filesystem::remove_all(file.parent_path());
        UserDefaults defaults(file);
        defaults.setString("macID", "A");
        defaults.setStringList("syncTargets", {"P1", "P2"});
        defaults.setString("syncReference", "safari");
        std::vector<UserDefaults::Unreadable> told;
        // Registered after the first writes, so only what follows the broken write is counted.
        defaults.onUnreadable([&](const UserDefaults::Unreadable& unreadable) { told.push_back(unreadable); });

        writeText(file, broken);  // a hand edit gone wrong while the application runs
        // This next change is the one that must find the broken file.
        defaults.setBoolean("perfectSync", true);

        std::vector<std::filesystem::path> aside = asideFiles(file);
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(readText(aside.front()), broken);
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told.front().aside, aside.front());
        EXPECT_TRUE(told.front().moved);
        UserDefaults reread(file);
        // The live instance and a fresh one must agree on all four values.
        for (const UserDefaults* held : {&defaults, &reread}) {
            EXPECT_EQ(held->string("macID"), "A");
            EXPECT_EQ(held->stringList("syncTargets"), (std::vector<std::string>{"P1", "P2"}));
            EXPECT_EQ(held->string("syncReference"), "safari");
            EXPECT_EQ(held->boolean("perfectSync"), true);
        }
    }
}

// A file refused at start stays as it was for the whole run: changes live only in memory, and
// nothing is moved aside.
TEST_F(UserDefaultsTest, AFileThatCannotBeReadAtStartIsNeverWrittenOverThatRun) {
    const std::string content = R"({"macID": "A", "syncReference": "safari", "syncTargets": ["P1"]})";
    writeText(file, content);
    {
        // Held in an optional so the refusal can be lifted right after construction, which leaves
        // only the first read hindered.
        std::optional<Hindered> hindered;
        hindered.emplace(Hindrance::readRefused, file, folder.path());
        UserDefaults defaults(file);
        hindered.reset();
        ASSERT_TRUE(defaults.unreadable());
        EXPECT_FALSE(defaults.unreadable()->moved);
        EXPECT_EQ(defaults.unreadable()->file, file);
        EXPECT_EQ(defaults.unreadable()->error, std::errc::permission_denied);
        EXPECT_TRUE(defaults.unreadable()->aside.empty()) << "nothing was set aside";
        defaults.setString("macID", "B");  // a new identity, as setup would make
        EXPECT_EQ(defaults.string("macID"), "B") << "kept for this run";
        // Read after the refusal is lifted, so a write would show if one had happened.
        EXPECT_EQ(readText(file), content);
    }
    // A new instance after the run still reads the old identity.
    EXPECT_EQ(UserDefaults(file).string("macID"), "A");
    EXPECT_TRUE(asideFiles(file).empty());
}

// Each case hinders two changes and expects the file untouched with one report line for both. It
// then checks that the next unhindered change writes everything, and that a further hindered
// change is reported again.
TEST_F(UserDefaultsTest, AChangeThatCannotBeWrittenNowLeavesTheFileIsToldOnceAndIsWrittenWithTheNext) {
    const std::string handEdited = R"({"macID": "A", "syncReference": "safari", "checkIntervalMinutes": 60})";
    const std::string broken = R"({"macID": "A", "syncReference": "safari",})";
    struct Case {
        std::string name;
        std::string onDisk;  // what the file holds when the change comes
        Hindrance hindrance;  // meanwhile
        std::string told;     // once, for the two changes made meanwhile
    };
    // Reads fail for want of descriptors or permission, writes fail for want of room, and a broken
    // file's move fails in a read-only folder. Each expected line names the step that failed.
    const std::vector<Case> cases = {
        {"a read without descriptors", handEdited, Hindrance::noDescriptors,
         failure("not read", std::errc::too_many_files_open)},
        {"a read refused", handEdited, Hindrance::readRefused, failure("not read", std::errc::permission_denied)},
        {"a write without room", handEdited, Hindrance::noRoom, failure("not written", std::errc::file_too_large)},
        {"broken bytes, a read without descriptors", broken, Hindrance::noDescriptors,
         failure("not read", std::errc::too_many_files_open)},
        {"broken bytes, a write without room", broken, Hindrance::noRoom,
         failure("not written", std::errc::file_too_large)},
        {"broken bytes in a folder that may not be written", broken, Hindrance::folderReadOnly,
         failure("not kept aside", std::errc::permission_denied)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(file.parent_path());
        UserDefaults defaults(file);
        defaults.setString("macID", "A");
        defaults.setString("syncReference", "safari");
        // Registered after the first two changes, which write normally, so only the hindered
        // changes are counted.
        Told told(defaults);
        // The file on disk now differs from what the store last wrote, so the next change must
        // read it again.
        writeText(file, c.onDisk);
        {
            Hindered hindered(c.hindrance, file, folder.path());
            defaults.setString("safetyLevel", "careful");
            defaults.setString("safetyLevel", "cautious");
        }
        EXPECT_EQ(readText(file), c.onDisk) << "never a moment without the file";
        EXPECT_TRUE(asideFiles(file).empty());
        EXPECT_EQ(told.lines(), std::vector<std::string>{c.told}) << "once per cause";
        EXPECT_EQ(told.files(), std::vector<std::filesystem::path>{file});
        // The change is kept in memory even though the write failed.
        EXPECT_EQ(defaults.string("safetyLevel"), "cautious");

        // The first unhindered change writes the held values merged with the file: the hand edit
        // stays, or the broken file is first moved aside.
        defaults.setBoolean("perfectSync", true);
        UserDefaults reread(file);
        EXPECT_EQ(reread.string("macID"), "A");
        EXPECT_EQ(reread.string("syncReference"), "safari");
        EXPECT_EQ(reread.string("safetyLevel"), "cautious") << "the change not written is kept";
        EXPECT_EQ(reread.boolean("perfectSync"), true);
        if (c.onDisk == broken) {
            ASSERT_EQ(asideFiles(file).size(), 1u);
            EXPECT_EQ(readText(asideFiles(file).front()), broken);
            // The move is reported after the failure line, as an entry of its own.
            EXPECT_EQ(told.lines(),
                      (std::vector<std::string>{c.told, "kept as " + asideFiles(file).front().string()}));
        } else {
            EXPECT_EQ(reread.integer("checkIntervalMinutes"), 60) << "the hand edit is kept";
            EXPECT_TRUE(asideFiles(file).empty());
            EXPECT_EQ(told.lines(), std::vector<std::string>{c.told});
        }

        // Earlier entries are skipped, so only what the third hindered change reports is compared.
        const auto toldBefore = static_cast<std::ptrdiff_t>(told.lines().size());
        // Restores the case's content, which the successful write just replaced.
        writeText(file, c.onDisk);
        {
            Hindered hindered(c.hindrance, file, folder.path());
            defaults.setString("safetyLevel", "careful");
        }
        const std::vector<std::string> lines = told.lines();
        EXPECT_EQ(std::vector<std::string>(lines.begin() + toldBefore, lines.end()), std::vector<std::string>{c.told})
            << "told again: a write succeeded since";
    }
}

// The broken file cannot be moved at start because its folder is read-only, so the fill-ins and
// one change live in memory. The next change after the folder opens either reads the repaired file
// or moves the broken one aside.
TEST_F(UserDefaultsTest, AFileThatCannotBeSetAsideAtStartIsKeptAsideOrReadWithALaterChange) {
    const std::string broken = R"({"macID": "A" "syncTargets": ["P1"]})";
    struct Case {
        std::string name;
        std::string afterwards;  // what the file holds once its folder may be written again
        std::string macID;
        std::vector<std::string> targets;
        std::optional<std::string> reference;
        bool keptAside;
    };
    // A file repaired by hand wins over the fill-ins for the keys it holds. A file still broken is
    // set aside, and the fill-ins are written.
    const std::vector<Case> cases = {
        {"repaired by hand", R"({"macID": "A", "syncTargets": ["P1"], "syncReference": "safari"})", "A", {"P1"},
         "safari", false},
        {"still broken", broken, "B", {}, std::nullopt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(file.parent_path());
        writeText(file, broken);
        std::optional<Hindered> hindered;
        // Hindered through construction, the fill-in and one change, then lifted.
        hindered.emplace(Hindrance::folderReadOnly, file, folder.path());
        UserDefaults defaults(file);
        Told told(defaults);
        // What the application fills in for want of the file, then the user's change.
        defaults.fillIn([&] {
            defaults.setString("macID", "B");
            defaults.setStringList("syncTargets", {});
            defaults.remove("syncReference");
            defaults.setInteger("filledInOnly", 5);
        });
        defaults.setString("safetyLevel", "cautious");
        // Lifted before the checks, so the file can be read back.
        hindered.reset();
        ASSERT_TRUE(defaults.unreadable());
        EXPECT_FALSE(defaults.unreadable()->moved);
        EXPECT_EQ(defaults.unreadable()->file, file);
        EXPECT_EQ(defaults.unreadable()->error, std::errc::permission_denied);
        EXPECT_EQ(readText(file), broken);
        EXPECT_TRUE(asideFiles(file).empty());
        EXPECT_TRUE(told.lines().empty()) << "the cause found at start is not told again";

        // The folder is writable again, and the file is either repaired or still broken.
        writeText(file, c.afterwards);
        defaults.setBoolean("perfectSync", true);
        UserDefaults reread(file);
        EXPECT_EQ(reread.string("safetyLevel"), "cautious") << "the change made meanwhile is kept";
        EXPECT_EQ(reread.boolean("perfectSync"), true);
        EXPECT_EQ(reread.string("macID"), c.macID);
        EXPECT_EQ(reread.stringList("syncTargets"), c.targets);
        // In the repaired case, the file's syncReference wins over the fill-in's removal of it.
        EXPECT_EQ(reread.string("syncReference"), c.reference);
        EXPECT_EQ(reread.integer("filledInOnly"), 5) << "a fill-in the file lacks is written";
        EXPECT_EQ(defaults.string("macID"), c.macID) << "what the file held is taken";
        ASSERT_EQ(asideFiles(file).size(), c.keptAside ? 1u : 0u);
        if (c.keptAside) {
            EXPECT_EQ(readText(asideFiles(file).front()), broken);
        }
    }
}

// An empty or whitespace-only file counts as no settings, both at start and when emptied under a
// live instance, and it is never set aside.
TEST_F(UserDefaultsTest, AnEmptiedFileGetsAllThatIsHeld) {
    for (const std::string& emptied : {std::string(), std::string(" \n\t\n")}) {
        // Quoted so that empty or whitespace content shows up in failure messages.
        SCOPED_TRACE("\"" + emptied + "\"");
        std::filesystem::remove_all(file.parent_path());
        writeText(file, emptied);
        {
            UserDefaults opened(file);
            EXPECT_FALSE(opened.unreadable()) << "at start: no settings yet";
            EXPECT_FALSE(opened.contains("macID"));
        }
        UserDefaults defaults(file);
        defaults.setString("macID", "A");
        defaults.setStringList("syncTargets", {"P1", "P2"});
        // Emptied under the live instance, so the next change must write everything the store
        // holds.
        writeText(file, emptied);
        defaults.setBoolean("perfectSync", true);
        UserDefaults reread(file);
        EXPECT_EQ(reread.string("macID"), "A");
        EXPECT_EQ(reread.stringList("syncTargets"), (std::vector<std::string>{"P1", "P2"}));
        EXPECT_EQ(reread.boolean("perfectSync"), true);
        EXPECT_TRUE(asideFiles(file).empty());
    }
}

// A write through a symbolic link must reach the file at the link's end and keep every link. An
// existing file keeps its mode, a new one gets 0600, and no dot-named temporary may be left beside
// the target.
TEST_F(UserDefaultsTest, ALinkedFileStaysLinkedAndEveryFileKeepsItsMode) {
    const std::filesystem::path dotfiles = folder / "dotfiles";
    struct Link {
        std::filesystem::path at;
        std::filesystem::path to;
    };
    struct Case {
        std::string name;
        std::vector<Link> links;         // made in this order
        std::filesystem::path written;  // where the settings are
        std::optional<mode_t> existing;  // the mode of the file there, if any
        mode_t mode;
    };
    // The relative link resolves from config, so ../dotfiles/quendral.json reaches the same target
    // as the absolute one. The link to a link goes from file to current.json to quendral.json.
    const std::vector<Case> cases = {
        {"a new file", {}, file, std::nullopt, 0600},
        {"a file open to others", {}, file, 0644, 0644},
        {"an absolute link", {{file, dotfiles / "quendral.json"}}, dotfiles / "quendral.json", 0644, 0644},
        {"a relative link", {{file, "../dotfiles/quendral.json"}}, dotfiles / "quendral.json", 0640, 0640},
        {"a link to a link",
         {{dotfiles / "current.json", "quendral.json"}, {file, dotfiles / "current.json"}},
         dotfiles / "quendral.json",
         0644,
         0644},
        {"a link to nothing yet", {{file, dotfiles / "quendral.json"}}, dotfiles / "quendral.json", std::nullopt, 0600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(file.parent_path());
        std::filesystem::remove_all(dotfiles);
        std::filesystem::create_directories(file.parent_path());
        std::filesystem::create_directories(dotfiles);
        if (c.existing) {
            writeText(c.written, R"({"checkIntervalMinutes": 60})");
            // The mode is set after writing, so the process umask does not decide it.
            std::filesystem::permissions(c.written, static_cast<std::filesystem::perms>(*c.existing));
        }
        // Links are made in the listed order. Symbolic links may dangle, as in the last case.
        for (const Link& link : c.links) std::filesystem::create_symlink(link.to, link.at);

        // A single change through a temporary instance, which is destroyed before the checks.
        UserDefaults(file).setString("macID", "A");

        for (const Link& link : c.links) {
            ASSERT_TRUE(std::filesystem::is_symlink(link.at)) << link.at;
            EXPECT_EQ(std::filesystem::read_symlink(link.at), link.to);
        }
        EXPECT_NE(readText(c.written).find("\"macID\": \"A\""), std::string::npos) << readText(c.written);
        EXPECT_EQ(modeOf(c.written), c.mode);
        if (c.existing) {
            EXPECT_EQ(UserDefaults(file).integer("checkIntervalMinutes"), 60);
        }
        // Scanned in the target's folder, where a temporary would be made.
        for (const auto& entry : std::filesystem::directory_iterator(c.written.parent_path())) {
            EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << "left beside it: " << entry.path();
        }
    }
}

// At start, leftover temporaries of an interrupted write are removed only when named with a dot,
// the settings file's name, ".quendral-tmp-" and six letters or digits. Every other neighbouring
// file stays.
TEST_F(UserDefaultsTest, WhatAWriteKilledMidwayLeftIsRemovedAtStartAndNothingElse) {
    writeText(file, R"({"macID": "A"})");
    std::string unfinished;  // the temporary of a write, as one killed before its rename leaves it
    {
        // A writer made and destroyed without finishing reveals the name its temporary gets; the
        // folder is scanned while the writer exists.
        files::AtomicFileWriter writer(file);
        for (const auto& entry : std::filesystem::directory_iterator(file.parent_path())) {
            if (entry.path() != file) unfinished = entry.path().filename().string();
        }
    }
    // true marks a name that must be removed. Names one character too short or too long, with a
    // dash inside, without the dot, for another file, or without the mark must all stay.
    const std::vector<std::pair<std::string, bool>> entries = {
        {unfinished, true},
        {".defaults.json.quendral-tmp-a1B2c3", true},
        {".defaults.json.quendral-tmp-XXXXXX", true},
        {".defaults.json.quendral-tmp-a1B2c", false},
        {".defaults.json.quendral-tmp-a1B2c3d", false},
        {".defaults.json.quendral-tmp-a1-2c3", false},
        {"defaults.json.quendral-tmp-a1B2c3", false},
        {".other.json.quendral-tmp-a1B2c3", false},
        {".defaults.json.backup", false},  // made by hand
        {".defaults.json.before", false},
        {".defaults.json.a1B2c3", false},  // named as before the mark: no telling it from one made by hand
    };
    ASSERT_FALSE(unfinished.empty());
    // Every entry gets truncated JSON, so a store that read one of them instead of the settings
    // file would fail.
    for (const auto& [name, leftover] : entries) writeText(file.parent_path() / name, "{\"mac");
    UserDefaults defaults(file);
    for (const auto& [name, leftover] : entries) {
        EXPECT_EQ(std::filesystem::exists(file.parent_path() / name), !leftover) << name;
    }
    // The settings file itself is still read.
    EXPECT_EQ(defaults.string("macID"), "A");
}

// A change made while the file was edited by hand merges into the edited file. A file removed by
// hand is written again from memory on the next change, even when that change is a removal.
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

// The removal must reach the file, not just memory.
TEST_F(UserDefaultsTest, RemoveForgetsTheKey) {
    UserDefaults defaults(file);
    defaults.setString("key", "value");
    defaults.remove("key");
    EXPECT_FALSE(UserDefaults(file).contains("key"));
}

// The standard file lies in a Quendral folder under the config folder. underHome puts the config
// folder in .config, and it can be set apart from home.
TEST(UserDefaultsLocation, IsInTheConfigFolder) {
    UserPaths paths = UserPaths::underHome("/home/someone");
    EXPECT_EQ(UserDefaults::standardFile(paths), "/home/someone/.config/Quendral/app.quendral.mac.json");
    paths.config = "/elsewhere/config";
    EXPECT_EQ(UserDefaults::standardFile(paths), "/elsewhere/config/Quendral/app.quendral.mac.json");
}

}  // namespace
}  // namespace quendral
