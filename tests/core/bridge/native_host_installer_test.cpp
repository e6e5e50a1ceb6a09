/*
 * Tests NativeHostManifest, which builds the manifest from a host path, encodes it and reads it
 * back, and NativeHostInstaller, which writes that manifest as NativeMessagingHosts/<name>.json
 * inside a browser data folder. Install fails when the data folder is missing or is a file. It
 * returns false and leaves the file untouched when the bytes already match, and rewrites any
 * difference. Each fixture test gets a fresh TemporaryFolder, and the chrome path inside it is not
 * created until a test does so.
 */
#include "core/bridge/native_host_installer.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/support/atomic_file.h"
#include "tests/support/common/temporary_folder.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;
using Kind = NativeHostInstallError::Kind;

// Shared by every test, and also the manifest against which written files are compared.
const NativeHostManifest manifest = NativeHostManifest::quendral("/opt/quendral/quendral-host");

// The expected file name follows the manifest's name field.
fs::path manifestFile(const fs::path& dataDirectory) {
    return dataDirectory / "NativeMessagingHosts" / "app.quendral.host.json";
}

// Returns the kind of the install error. If install succeeds, the test is already marked failed
// and writeFailed is only a placeholder return value.
Kind failureKind(const fs::path& dataDirectory, const NativeHostManifest& m = manifest) {
    try {
        NativeHostInstaller::install(m, dataDirectory);
    } catch (const NativeHostInstallError& error) {
        return error.kind;
    }
    ADD_FAILURE() << "installed without an error";
    return Kind::writeFailed;
}

class NativeHostInstallerTest : public ::testing::Test {
protected:
    testing::TemporaryFolder folder;
    fs::path chrome = folder / "google-chrome";
};

TEST(NativeHostManifestTest, DescribesThisSystemsHost) {
    EXPECT_EQ(manifest, (NativeHostManifest{"app.quendral.host",
                                            "Quendral bookmark sync",
                                            "/opt/quendral/quendral-host",
                                            "stdio",
                                            {"chrome-extension://incfnekgfkpicchbgelbdjmfomblphfo/"}}));
}

TEST(NativeHostManifestTest, NamesTheHostByAnAbsolutePath) {
    // A relative host path is resolved against the current directory and normalised, so
    // bin/../bin/quendral-host becomes <cwd>/bin/quendral-host.
    fs::path path(NativeHostManifest::quendral("bin/../bin/quendral-host").path);
    EXPECT_TRUE(path.is_absolute());
    EXPECT_EQ(path, fs::current_path() / "bin" / "quendral-host");
}

// Keys come out sorted, indented by two spaces, with a closing newline and with slashes left
// unescaped.
TEST(NativeHostManifestTest, EncodesSortedPrettyWithPlainSlashes) {
    EXPECT_EQ(manifest.encoded(),
              "{\n"
              "  \"allowed_origins\": [\n"
              "    \"chrome-extension://incfnekgfkpicchbgelbdjmfomblphfo/\"\n"
              "  ],\n"
              "  \"description\": \"Quendral bookmark sync\",\n"
              "  \"name\": \"app.quendral.host\",\n"
              "  \"path\": \"/opt/quendral/quendral-host\",\n"
              "  \"type\": \"stdio\"\n"
              "}\n");
}

TEST(NativeHostManifestTest, ReadsBackWhatItWrites) {
    EXPECT_EQ(NativeHostManifest::fromJson(json::parse(manifest.encoded())), manifest);
    json::Value withoutOrigins = json::parse(manifest.encoded());
    // Removing allowed_origins must make fromJson throw, so that field is required when reading
    // back.
    withoutOrigins.erase("allowed_origins");
    EXPECT_THROW(NativeHostManifest::fromJson(withoutOrigins), json::JsonReadError);
}

TEST_F(NativeHostInstallerTest, AMissingDataFolderIsAMissingBrowserAndStaysMissing) {
    // A failed install must not create the data folder it was pointed at.
    EXPECT_EQ(failureKind(chrome), Kind::browserNotFound);
    EXPECT_FALSE(fs::exists(chrome));
}

TEST_F(NativeHostInstallerTest, ADataFolderThatIsAFileIsAMissingBrowser) {
    files::writeAtomically(chrome, "not a folder");
    EXPECT_EQ(failureKind(chrome), Kind::browserNotFound);
}

TEST_F(NativeHostInstallerTest, AFirstInstallCreatesTheHostsFolderAndWrites) {
    fs::create_directory(chrome);
    EXPECT_TRUE(NativeHostInstaller::install(manifest, chrome));
    EXPECT_EQ(files::readFile(manifestFile(chrome)), manifest.encoded());
}

TEST_F(NativeHostInstallerTest, ASecondInstallLeavesTheFileAlone) {
    fs::create_directory(chrome);
    ASSERT_TRUE(NativeHostInstaller::install(manifest, chrome));
    const fs::path file = manifestFile(chrome);
    // Backdating the file by a day means any rewrite would show up as a changed modification time.
    const auto past = fs::last_write_time(file) - std::chrono::hours(24);
    fs::last_write_time(file, past);
    struct stat before {};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);

    EXPECT_FALSE(NativeHostInstaller::install(manifest, chrome));

    struct stat after {};
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    EXPECT_EQ(fs::last_write_time(file), past);
    // The same inode rules out a replace-by-rename, which would leave a new inode even if the time
    // were restored.
    EXPECT_EQ(after.st_ino, before.st_ino);
}

TEST_F(NativeHostInstallerTest, RewritesWhatDiffersEvenOnlyInWhitespace) {
    fs::create_directory(chrome);
    NativeHostManifest moved = NativeHostManifest::quendral("/home/u/Apps/quendral-host");
    // The compact form holds the same data without whitespace. Together with a moved path, a
    // trailing space and an empty file, it shows that any byte difference triggers a rewrite.
    std::string compact = json::write(manifest.toJson(), {.sortedKeys = true});
    for (const std::string& before : {moved.encoded(), compact, manifest.encoded() + " ", std::string()}) {
        files::writeAtomically(manifestFile(chrome), before);
        EXPECT_TRUE(NativeHostInstaller::install(manifest, chrome)) << before;
        EXPECT_EQ(files::readFile(manifestFile(chrome)), manifest.encoded());
    }
}

TEST_F(NativeHostInstallerTest, AHostsFolderThatIsAFileFailsTheWrite) {
    fs::create_directory(chrome);
    // A plain file where the hosts folder belongs makes the write fail, rather than being reported
    // as a missing browser.
    files::writeAtomically(chrome / "NativeMessagingHosts", "");
    EXPECT_EQ(failureKind(chrome), Kind::writeFailed);
}

TEST_F(NativeHostInstallerTest, AHostNameThatIsNoPlainFileNameIsRefused) {
    fs::create_directory(chrome);
    // Each name is empty, a parent reference, or holds a slash. All must be refused before any
    // file is written, and the check below confirms nothing escaped into the enclosing folder.
    for (std::string name : {"../escape", "", "..", "a/b"}) {
        NativeHostManifest m = manifest;
        m.name = name;
        EXPECT_EQ(failureKind(chrome, m), Kind::writeFailed) << name;
    }
    EXPECT_FALSE(fs::exists(folder / "escape.json"));
}

TEST_F(NativeHostInstallerTest, AFolderThatMayNotBeWrittenIsRefused) {
    // The superuser bypasses permission bits, so the refusal cannot be observed there.
    if (geteuid() == 0) GTEST_SKIP() << "root may write anywhere";
    fs::create_directory(chrome);
    // Read and execute without write. Full rights are restored afterwards so the temporary folder
    // can be removed.
    fs::permissions(chrome, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_EQ(failureKind(chrome), Kind::permissionDenied);
    fs::permissions(chrome, fs::perms::owner_all);
}

TEST(NativeHostInstallerAllTest, InstallsOnceIntoEveryDistinctFolderOfTheCatalogue) {
    testing::TemporaryFolder config;
    const Browser::DataRoot root = Browser::DataRoot::linuxDesktop(config.path());
    // Only these three browser folders exist, so other catalogue entries must report
    // browserNotFound.
    for (const char* present : {"google-chrome", "chromium", "BraveSoftware/Brave-Browser"}) {
        fs::create_directories(config / present);
    }

    auto first = NativeHostInstaller::installAll(manifest, root);
    std::map<fs::path, int> seen;
    for (const auto& outcome : first) {
        ++seen[outcome.dataDirectory];
        // A data folder may sit one or two levels below the config root, as
        // BraveSoftware/Brave-Browser does.
        EXPECT_EQ(outcome.dataDirectory.parent_path().parent_path() == config.path() ||
                      outcome.dataDirectory.parent_path() == config.path(),
                  true)
            << outcome.dataDirectory;
        bool present = fs::is_directory(outcome.dataDirectory);
        // Written exactly when the data folder exists. When it does not, the error kind is
        // browserNotFound and the folder is not created.
        EXPECT_EQ(outcome.written, present) << outcome.dataDirectory;
        if (present) {
            EXPECT_FALSE(outcome.error.has_value());
            EXPECT_EQ(files::readFile(manifestFile(outcome.dataDirectory)), manifest.encoded());
        } else {
            ASSERT_TRUE(outcome.error.has_value());
            EXPECT_EQ(outcome.error->kind, Kind::browserNotFound);
            EXPECT_FALSE(fs::exists(outcome.dataDirectory));
        }
    }
    // These two folders must each be visited exactly once, although the catalogue may name a
    // folder more than once.
    EXPECT_EQ(seen[config / "chromium"], 1);
    EXPECT_EQ(seen[config / "google-chrome"], 1);

    // A second pass finds every file already matching, so nothing is written again.
    for (const auto& outcome : NativeHostInstaller::installAll(manifest, root)) {
        EXPECT_FALSE(outcome.written) << outcome.dataDirectory;
    }
    EXPECT_EQ(NativeHostInstaller::chromeDataDirectory(root), config / "google-chrome");
}

}  // namespace
}  // namespace quendral
