/*
 * Drives the Qt implementations behind the alert, save-dialog, clipboard and window-activation
 * interfaces, and checks what each one answers. show and ask return before their dialog is
 * answered, and callbacks capture the answers into an optional or a vector. openDialog pumps
 * events and then finds the dialog among window_'s children, so every show or ask call must pass
 * &window_ as the parent first. After a button click, reject or accept, the captured answer is
 * checked.
 */
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "app/ui/alerts.h"
#include "app/ui/clipboard.h"
#include "app/ui/save_dialog.h"
#include "app/ui/window_activation.h"
#include "tests/support/common/temporary_folder.h"
#include "tests/support/ui/widget_application.h"

namespace quendral::ui {
namespace {

class PortsTest : public ::testing::Test {
protected:
    testing::WidgetApplicationReady application_;
    QWidget window_;

    // A single processEvents lets the dialog appear. findChild gives nullptr when no dialog
    // exists, which is why each caller asserts on the result.
    template <typename Dialog>
    Dialog* openDialog() {
        QApplication::processEvents();
        return window_.findChild<Dialog*>();
    }
};

TEST_F(PortsTest, AnAlertShowsItsTextsPlainlyAndAnswersWithTheButtonAndTheField) {
    std::optional<AlertAnswer> answer;
    // The message holds markup and an ampersand so that plain display can be checked. The last two
    // strings set up the text field whose text the answer reports.
    Alert alert{QStringLiteral("Save a Snapshot"), QStringLiteral("<b>Tom & Work</b>"),
                {{QStringLiteral("Cancel"), AlertButton::Role::cancel}, {QStringLiteral("Save & Keep"), AlertButton::Role::accept}},
                QStringLiteral("Trip"), QStringLiteral("Name")};
    QtAlerts().show(&window_, alert, [&](AlertAnswer given) { answer = given; });

    auto* dialog = openDialog<QDialog>();
    ASSERT_NE(dialog, nullptr);
    bool messageShownPlainly = false;
    // The message must appear in some QLabel set to PlainText, so its tags are shown as
    // characters.
    for (QLabel* label : dialog->findChildren<QLabel*>()) {
        if (label->text() == alert.message && label->textFormat() == Qt::PlainText) messageShownPlainly = true;
    }
    EXPECT_TRUE(messageShownPlainly);
    dialog->findChild<QLineEdit*>()->setText(QStringLiteral("Trip 2"));
    QPushButton* save = nullptr;
    for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
        // The button shows "Save & Keep" with its ampersand doubled, so the ampersand is displayed
        // and is not taken as a mnemonic marker.
        if (button->text() == QStringLiteral("Save && Keep")) save = button;
    }
    ASSERT_NE(save, nullptr);
    QTest::mouseClick(save, Qt::LeftButton);
    ASSERT_TRUE(answer.has_value());
    // The answer gives the clicked button's index in alert.buttons (1, the second) together with
    // the field's edited text.
    EXPECT_EQ(*answer, (AlertAnswer{1, QStringLiteral("Trip 2")}));
}

TEST_F(PortsTest, ADismissedAlertAnswersWithItsCancelButton) {
    std::optional<AlertAnswer> answer;
    Alert alert;
    alert.title = QStringLiteral("Remove?");
    alert.buttons = {{QStringLiteral("Remove"), AlertButton::Role::destructive},
                     {QStringLiteral("Cancel"), AlertButton::Role::cancel}};
    QtAlerts().show(&window_, alert, [&](AlertAnswer given) { answer = given; });
    auto* dialog = openDialog<QDialog>();
    ASSERT_NE(dialog, nullptr);
    // reject() is what closing or Escape does. The answer then names the cancel button by its
    // position, here 1 because it is listed second.
    dialog->reject();
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->button, 1);
}

TEST_F(PortsTest, TheSaveDialogAnswersWithThePathOrNothing) {
    testing::TemporaryFolder folder;
    QString directory = QString::fromStdString(folder.path().string());
    std::vector<std::optional<QString>> answers;
    SaveRequest request{QStringLiteral("Export"), QStringLiteral("Quendral log.txt"), QStringLiteral("txt"),
                        QStringLiteral("Text files (*.txt)"), directory};
    QtSaveDialog dialogs;

    dialogs.ask(&window_, request, [&](std::optional<QString> path) { answers.push_back(path); });
    auto* dialog = openDialog<QFileDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
    dialog->reject();
    // Delivers the first answer before the second ask, so answers keeps the order of the calls.
    QApplication::processEvents();

    dialogs.ask(&window_, request, [&](std::optional<QString> path) { answers.push_back(path); });
    dialog = openDialog<QFileDialog>();
    ASSERT_NE(dialog, nullptr);
    // What the dialog's Save button does.
    QMetaObject::invokeMethod(dialog, "accept");
    QApplication::processEvents();

    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0], std::nullopt);
    // Accepting without typing a name saves under the suggested file name inside the requested
    // directory.
    EXPECT_EQ(answers[1], directory + QStringLiteral("/Quendral log.txt"));
}

TEST_F(PortsTest, TheClipboardAndActivationReachQt) {
    QtClipboard().setText(QStringLiteral("https://example.org/"));
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("https://example.org/"));

    window_.showMinimized();
    // Activating a minimized window restores it and shows it.
    QtWindowActivation().activate(window_);
    EXPECT_TRUE(window_.isVisible());
    EXPECT_FALSE(window_.isMinimized());
}

}  // namespace
}  // namespace quendral::ui
