/*
 * Tests how a browser gets its icon: the icon name comes from the desktop entry the browser starts
 * through, a rounded tile with its initial is drawn when no icon can be found, and an icon file
 * named by the entry is scaled into the requested square. The fixture builds a home under a
 * temporary folder. writeEntry puts .desktop files into that home's applications folder, and
 * browsers_ reads them through paths_.
 */
#include "app/ui/browser_icon.h"

#include <fstream>

#include <QImage>

#include <gtest/gtest.h>

#include "tests/support/common/temporary_folder.h"
#include "tests/support/ui/widget_application.h"

namespace quendral::ui {
namespace {

class BrowserIconTest : public ::testing::Test {
protected:
    testing::WidgetApplicationReady application_;
    testing::TemporaryFolder folder_;
    UserPaths paths_ = UserPaths::underHome(folder_ / "home");
    // Built on paths_, so it only looks under the temporary home. The last argument answers true
    // for whatever list of strings it is given.
    InstalledBrowsers browsers_{paths_, {}, [](const std::vector<std::string>&) { return true; }};

    // Writes a minimal entry whose Name and Exec both come from the id. The Icon line takes the
    // value as given, either a name or an absolute file path. Writing the same id again replaces
    // the file.
    void writeEntry(const std::string& id, const std::string& icon) {
        std::filesystem::path applications = folder_ / "home/.local/share/applications";
        std::filesystem::create_directories(applications);
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before a test reads the entry.
        std::ofstream(applications / (id + ".desktop"))
            << "[Desktop Entry]\nType=Application\nName=" << id << "\nExec=/usr/bin/" << id << " %U\nIcon=" << icon
            << "\n";
    }
    // Dereferences the lookup, so it relies on "chrome" being a known browser id.
    static BrowserApp chrome() { return BrowserApp::of(*Browser::withID("chrome")); }
};

TEST_F(BrowserIconTest, TheIconNameComesFromTheEntryTheBrowserStartsThrough) {
    EXPECT_EQ(desktopIconName(chrome(), browsers_), std::nullopt);
    writeEntry("google-chrome", "google-chrome");
    EXPECT_EQ(desktopIconName(chrome(), browsers_), QStringLiteral("google-chrome"));
    // BrowserApp::safari() has no desktop entry here, so it stays without a name even once another
    // browser's entry exists.
    EXPECT_EQ(desktopIconName(BrowserApp::safari(), browsers_), std::nullopt);
}

TEST_F(BrowserIconTest, WithoutAnIconTheBrowserGetsATileWithItsInitial) {
    QImage tile = letterTile(QStringLiteral("Brave"), 26, 1.0).toImage();
    EXPECT_EQ(tile.size(), QSize(26, 26));
    EXPECT_EQ(tile.pixelColor(0, 0).alpha(), 0);  // a rounded corner
    // A point on the left edge at mid-height is opaque, so only the corners are cut away.
    EXPECT_EQ(tile.pixelColor(3, 13).alpha(), 255);
    // The same name gives the same tile on every run.
    EXPECT_EQ(tile, letterTile(QStringLiteral("Brave"), 26, 1.0).toImage());
    // The size is logical: 30 at a scale of 2.0 gives 60 by 60 device pixels.
    EXPECT_EQ(letterTile(QStringLiteral("Brave"), 30, 2.0).toImage().size(), QSize(60, 60));

    // An entry whose icon cannot be found falls back to the tile.
    writeEntry("google-chrome", "/nowhere/icon.png");
    QImage fallback = DesktopBrowserIcons(browsers_).icon(chrome(), 26, 1.0).toImage();
    // The tile drawn as the fallback is the one for the browser's display name, not for its entry
    // id.
    EXPECT_EQ(fallback, letterTile(QStringLiteral("Google Chrome"), 26, 1.0).toImage());
}

TEST_F(BrowserIconTest, AnIconFileNamedByTheEntryIsScaledToTheSquare) {
    std::filesystem::create_directories(folder_ / "icons");
    // A 2:1 image, so the icon must be fitted into a square rather than copied.
    QImage big(128, 64, QImage::Format_ARGB32);
    big.fill(QColor(0, 200, 0));
    std::string file = (folder_ / "icons/chrome.png").string();
    ASSERT_TRUE(big.save(QString::fromStdString(file)));
    writeEntry("google-chrome", file);

    QPixmap icon = DesktopBrowserIcons(browsers_).icon(chrome(), 30, 1.0);
    EXPECT_EQ(icon.width(), 30);
    // The probe near the top centre must show the file's green, which proves the pixels came from
    // the file and not from a tile.
    EXPECT_EQ(icon.toImage().pixelColor(15, 7), QColor(0, 200, 0));
}

}  // namespace
}  // namespace quendral::ui
