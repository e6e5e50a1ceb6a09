/*
 * Tests UpdateWindows, which keeps one QMessageBox at a time for an update offer or the outcome of
 * a check, and reports the user's answer to an offer through a callback. Showing any window
 * replaces the current one, and an offer closed by being replaced counts as "later". Closed
 * windows are deleted through posted DeferredDelete events, so each test flushes them before it
 * checks that window() is null. The download window's "Show in Folder" button passes the file to a
 * callback given to the constructor.
 */
#include "platform/gui/update_windows.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>

#include <optional>
#include <vector>

namespace quendral {
namespace {

namespace fs = std::filesystem;
using Choice = UpdatePresenter::Choice;

// Widgets need a QApplication; the windows are drawn off screen.
void ensureWidgetsApplication() {
    // Only one QApplication may exist, so one already made by an earlier test is reused.
    if (QApplication::instance() != nullptr) return;
    // An explicit platform choice is kept; otherwise the offscreen platform means no display is
    // needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Static because QApplication keeps referring to argc and argv for as long as it exists.
    static int argc = 1;
    static char name[] = "quendral-gui-tests";
    static char* argv[] = {name, nullptr};
    // Never destroyed: at exit, Qt's own statics may already be gone.
    new QApplication(argc, argv);
}

// The one release offered in these tests; its name "Quendral 1.2.0" is what appears in the texts
// checked below.
const UpdateRelease release{"1.2.0", "Quendral 1.2.0", "https://example.org/Quendral-1.2.0.tar.gz", 10,
                            std::string(64, 'a')};

class UpdateWindowsTest : public ::testing::Test {
protected:
    void SetUp() override { ensureWidgetsApplication(); }
    // Windows closed during the test go now, not at exit.
    void TearDown() override { QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // Returns null when no button has that label, which the tests assert before clicking.
    static QAbstractButton* button(QMessageBox* window, const QString& text) {
        for (QAbstractButton* candidate : window->buttons()) {
            if (candidate->text() == text) return candidate;
        }
        return nullptr;
    }

    static std::vector<QString> buttonTexts(QMessageBox* window) {
        std::vector<QString> texts;
        for (QAbstractButton* candidate : window->buttons()) texts.push_back(candidate->text());
        // Sorted so the comparison does not depend on the order in which QMessageBox lays out its
        // buttons.
        std::sort(texts.begin(), texts.end());
        return texts;
    }
};

TEST_F(UpdateWindowsTest, AnOfferAnswersWithTheButtonClickedOnce) {
    // Each button is tried in turn with a fresh UpdateWindows, so one answer cannot affect the
    // next.
    for (const QString& clicked : {QStringLiteral("Download"), QStringLiteral("Skip This Version"),
                                   QStringLiteral("Remind Me Later")}) {
        UpdateWindows windows;
        std::vector<Choice> choices;
        windows.offer(release, "1.1.0", [&](Choice choice) { choices.push_back(choice); });
        QMessageBox* window = windows.window();
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(window->text(), "A new version of Quendral is available!");
        EXPECT_EQ(window->informativeText(),
                  "Quendral 1.2.0 is now available; you have 1.1.0. Would you like to download it now?");
        ASSERT_NE(button(window, clicked), nullptr) << clicked.toStdString();
        button(window, clicked)->click();
        // Flushes the deferred deletion so the clicked window is gone and window() must return
        // null.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // "Remind Me Later" is the only label left, so it maps to later.
        Choice expected = clicked == "Download" ? Choice::download
                          : clicked == "Skip This Version" ? Choice::skip
                                                           : Choice::later;
        // Exactly one choice: the window closing after the click must not report a second one.
        EXPECT_EQ(choices, std::vector<Choice>{expected}) << clicked.toStdString();
        EXPECT_EQ(windows.window(), nullptr);
    }
}

TEST_F(UpdateWindowsTest, AnOfferClosedAnotherWayIsForLater) {
    UpdateWindows windows;
    std::vector<Choice> choices;
    windows.offer(release, "1.1.0", [&](Choice choice) { choices.push_back(choice); });
    // A new window replaces it.
    windows.showUpToDate("1.1.0");
    // Flushes the replaced offer's deletion; its "later" answer is already reported by then.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(choices, std::vector<Choice>{Choice::later});
    ASSERT_NE(windows.window(), nullptr);
    EXPECT_EQ(windows.window()->text(), "You're up to date!");
    EXPECT_EQ(windows.window()->informativeText(), "Quendral 1.1.0 is the newest version available.");
    int open = 0;
    // The replaced offer must no longer be visible, leaving the new window as the only visible
    // top-level widget.
    for (QWidget* widget : QApplication::topLevelWidgets()) open += widget->isVisible() ? 1 : 0;
    EXPECT_EQ(open, 1);
}

TEST_F(UpdateWindowsTest, TheOtherWindowsSayWhatHappened) {
    std::vector<fs::path> shownFiles;
    // The callback given here receives the file that "Show in Folder" asks to reveal.
    UpdateWindows windows([&](const fs::path& file) { shownFiles.push_back(file); });
    windows.showNoFeed();
    EXPECT_EQ(windows.window()->text(), "This installation of Quendral is updated by its package manager.");

    // The failure text is shown unchanged, with a warning icon.
    windows.showFailure("Quendral couldn't check for updates: the update server answered 500.");
    EXPECT_EQ(windows.window()->icon(), QMessageBox::Warning);
    EXPECT_EQ(windows.window()->text(), "Quendral couldn't check for updates: the update server answered 500.");

    windows.showDownloaded(release, "/home/lea/.local/share/Quendral/Updates/Quendral-1.2.0.tar.gz");
    EXPECT_EQ(windows.window()->text(), "Quendral 1.2.0 was downloaded.");
    EXPECT_TRUE(windows.window()->informativeText().contains("Quendral-1.2.0.tar.gz"));
    EXPECT_EQ(buttonTexts(windows.window()), (std::vector<QString>{"OK", "Show in Folder"}));
    // The callback gets the downloaded file's own path, not its folder.
    button(windows.window(), "Show in Folder")->click();
    EXPECT_EQ(shownFiles, std::vector<fs::path>{"/home/lea/.local/share/Quendral/Updates/Quendral-1.2.0.tar.gz"});
}

}  // namespace
}  // namespace quendral

// Fontconfig keeps a few allocations of its configuration until the process
// ends; they are the library's, not ours.
extern "C" const char* __lsan_default_suppressions() {
    // LeakSanitizer reads this hook at start-up; each line suppresses leaks whose stack passes
    // through the named library.
    return "leak:libfontconfig.so\n";
}
