// The Debian package holds the installed layout: both programs side by side,
// the launcher on the PATH, the desktop entry and its icon.

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>

#include <sys/wait.h>

#include "tests/support/common/temporary_folder.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;
using testing::TemporaryFolder;

// The status is the exit code of a command that exited normally, or -1 when popen failed or the
// command ended abnormally. The text is everything it printed.
struct Output {
    int status = -1;
    std::string text;
};

// Runs a shell command line made of fixed words and test paths, with its
// error output joined to its output.
Output run(const std::string& command) {
    Output output;
    // Error output is joined so that failures show what cpack, dpkg-deb or tar printed.
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return output;
    std::array<char, 4096> buffer{};
    // fread returns 0 at the end or on an error, which ends the loop.
    while (std::size_t length = std::fread(buffer.data(), 1, buffer.size(), pipe)) {
        output.text.append(buffer.data(), length);
    }
    int status = ::pclose(pipe);
    output.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return output;
}

std::string quoted(const fs::path& path) {
    // Single quotes keep a path that holds spaces as one shell word.
    return "'" + path.string() + "'";
}

// The entries of the package: path -> the listing's type letter and link target.
std::map<std::string, std::string> entries(const std::string& listing) {
    std::map<std::string, std::string> found;
    std::istringstream lines(listing);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty()) continue;
        std::string::size_type path = line.find("./");
        if (path == std::string::npos) continue;
        std::string name = line.substr(path + 1);
        std::string kind(1, line[0]);
        if (std::string::size_type arrow = name.find(" -> "); arrow != std::string::npos) {
            kind += name.substr(arrow);
            name.resize(arrow);
        }
        // Folders end in '/' in the listing. The slash is dropped, except for the root './', whose
        // name is just '/'.
        if (name.size() > 1 && name.back() == '/') name.pop_back();
        found[name] = kind;
    }
    return found;
}

TEST(DebianPackageTest, HoldsBothProgramsSideBySideWithTheLauncherDesktopEntryAndIcon) {
    TemporaryFolder folder;
    // Uncompressed: the test reads the package, nobody downloads it.
    Output made = run("cpack -G DEB -D CPACK_DEBIAN_COMPRESSION_TYPE=none --config " + quoted(QUENDRAL_CPACK_CONFIG) +
                      " -B " + quoted(folder.path()));
    ASSERT_EQ(made.status, 0) << made.text;
    fs::path package;
    // The file name holds the package name and more, so the package is found by its .deb
    // extension.
    for (const fs::directory_entry& entry : fs::directory_iterator(folder.path())) {
        if (entry.path().extension() == ".deb") package = entry.path();
    }
    ASSERT_FALSE(package.empty()) << made.text;
    EXPECT_TRUE(package.filename().string().starts_with("quendral_")) << package;

    Output listing = run("dpkg-deb -c " + quoted(package));
    ASSERT_EQ(listing.status, 0) << listing.text;
    std::map<std::string, std::string> files = entries(listing.text);
    std::map<std::string, std::string> expected{
        {"/usr/bin/quendral", "l -> ../lib/quendral/Quendral"},
        {"/usr/lib/quendral/Quendral", "-"},
        {"/usr/lib/quendral/quendral-host", "-"},
        {"/usr/share/applications/app.quendral.mac.desktop", "-"},
        {"/usr/share/icons/hicolor/scalable/apps/app.quendral.mac.svg", "-"},
    };
    // Folders are left out, so only files and links are compared, whatever folders the layout
    // needs.
    std::map<std::string, std::string> notFolders;
    for (const auto& [name, kind] : files) {
        if (kind != "d") notFolders[name] = kind;
    }
    EXPECT_EQ(notFolders, expected) << listing.text;
    // At least one entry must be executable by everyone and owned by root.
    EXPECT_NE(listing.text.find("-rwxr-xr-x root/root"), std::string::npos) << "programs may be run by everyone";

    // -f prints only the named control fields.
    Output control = run("dpkg-deb -f " + quoted(package) + " Package Depends");
    ASSERT_EQ(control.status, 0) << control.text;
    EXPECT_NE(control.text.find("Package: quendral"), std::string::npos) << control.text;
    EXPECT_NE(control.text.find("libqt6widgets6"), std::string::npos) << control.text;
    EXPECT_NE(control.text.find("libqt6svg6"), std::string::npos) << "the windows' icon is drawn from SVG\n"
                                                                   << control.text;

    // The desktop entry is extracted from the package's file system archive straight to standard
    // output.
    Output entry = run("dpkg-deb --fsys-tarfile " + quoted(package) +
                       " | tar -xOf - ./usr/share/applications/app.quendral.mac.desktop");
    ASSERT_EQ(entry.status, 0) << entry.text;
    // Exec must name the launcher on the PATH, and Icon the id of the installed SVG.
    EXPECT_NE(entry.text.find("\nExec=quendral\n"), std::string::npos) << entry.text;
    EXPECT_NE(entry.text.find("\nIcon=app.quendral.mac\n"), std::string::npos) << entry.text;
}

}  // namespace
}  // namespace quendral
