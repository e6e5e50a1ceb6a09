/*
 * Builds a dialog from an Alert without blocking: a plain-text title, an optional message and text
 * field, and one button per AlertButton. A shared AlertAnswer starts at the cancel button's index,
 * and a click overwrites it with that button's index. When the dialog finishes, however it was
 * closed, the field's text is copied in and the answer callback runs with the result.
 */
#include "app/ui/alerts.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/ui/font_role.h"
#include "app/ui/plain_text.h"

namespace quendral::ui {
namespace {

// Maps each role to the button box's role, which decides the button's place in the platform's
// button order. The final return is reached only for a value outside the enum.
QDialogButtonBox::ButtonRole boxRole(AlertButton::Role role) {
    switch (role) {
        case AlertButton::Role::accept: return QDialogButtonBox::AcceptRole;
        case AlertButton::Role::destructive: return QDialogButtonBox::DestructiveRole;
        case AlertButton::Role::cancel: return QDialogButtonBox::RejectRole;
    }
    return QDialogButtonBox::AcceptRole;
}

// The index of the first cancel button, or -1 without one; this is the answer a dismissal gives.
// For example, buttons {Delete, Cancel} give 1.
int cancelIndex(const Alert& alert) {
    for (std::size_t i = 0; i < alert.buttons.size(); ++i) {
        if (alert.buttons[i].role == AlertButton::Role::cancel) return static_cast<int>(i);
    }
    return -1;
}

}  // namespace

void QtAlerts::show(QWidget* parent, const Alert& alert, Answer answer) {
    auto* dialog = new QDialog(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(alert.title);
    // With a parent, only that window is blocked; without one, the whole application is.
    dialog->setWindowModality(parent != nullptr ? Qt::WindowModal : Qt::ApplicationModal);
    auto* layout = new QVBoxLayout(dialog);

    auto* title = new QLabel(dialog);
    setPlainText(*title, alert.title);
    title->setFont(font(FontRole::headline));
    title->setWordWrap(true);
    layout->addWidget(title);
    if (!alert.message.isEmpty()) {
        auto* message = new QLabel(dialog);
        setPlainText(*message, alert.message);
        message->setWordWrap(true);
        layout->addWidget(message);
    }
    QLineEdit* field = nullptr;
    if (alert.field) {
        field = new QLineEdit(*alert.field, dialog);
        field->setPlaceholderText(alert.fieldPlaceholder);
        layout->addWidget(field);
    }

    auto* box = new QDialogButtonBox(dialog);
    // Shared, because the button lambdas and the finished lambda all outlive this call and must
    // write and read the same answer.
    auto result = std::make_shared<AlertAnswer>();
    result->button = cancelIndex(alert);
    for (std::size_t i = 0; i < alert.buttons.size(); ++i) {
        const AlertButton& button = alert.buttons[i];
        QPushButton* pushButton = box->addButton(buttonText(button.text), boxRole(button.role));
        if (button.role == AlertButton::Role::accept) pushButton->setDefault(true);
        // A click replaces the default cancel index with this button's index before finishing the
        // dialog.
        QObject::connect(pushButton, &QPushButton::clicked, dialog, [dialog, result, i] {
            result->button = static_cast<int>(i);
            dialog->done(QDialog::Accepted);
        });
    }
    layout->addWidget(box);

    // finished is emitted both for a button click and for Escape or closing, so this is the one
    // place the answer is delivered; the field is read here while the dialog still exists.
    QObject::connect(dialog, &QDialog::finished, dialog, [result, field, answer = std::move(answer)](int) {
        if (field != nullptr) result->field = field->text();
        answer(*result);
    });
    dialog->open();
}

}  // namespace quendral::ui
