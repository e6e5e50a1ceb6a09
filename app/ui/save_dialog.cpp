/*
 * Opens a save-file dialog without blocking and later hands the chosen path, or nothing, to the
 * answer callback. The dialog is created on the heap and deletes itself when closed. ask() returns
 * at once, and the finished handler, which holds the callback, calls it when the user saves or
 * cancels.
 */
#include "app/ui/save_dialog.h"

#include <QFileDialog>

namespace quendral::ui {

void QtSaveDialog::ask(QWidget* parent, const SaveRequest& request, Answer answer) {
    auto* dialog = new QFileDialog(parent, request.title, request.directory);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    if (!request.defaultSuffix.isEmpty()) dialog->setDefaultSuffix(request.defaultSuffix);
    if (!request.nameFilter.isEmpty()) dialog->setNameFilter(request.nameFilter);
    dialog->selectFile(request.suggestedName);
    // finished() comes once, whether the user saved or cancelled.
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, answer = std::move(answer)](int result) {
        QStringList chosen = dialog->selectedFiles();
        // A dialog accepted with no file selected also answers nothing.
        if (result == QDialog::Accepted && !chosen.isEmpty()) {
            answer(chosen.front());
        } else {
            answer(std::nullopt);
        }
    });
    dialog->open();
}

}  // namespace quendral::ui
