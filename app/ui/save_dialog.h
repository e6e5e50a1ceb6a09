#pragma once

#include <functional>
#include <optional>

#include <QString>

class QWidget;

namespace quendral::ui {

// What a save dialog offers.
struct SaveRequest {
    QString title;
    QString suggestedName;  // "Quendral log.txt"
    QString defaultSuffix;  // "txt": added when the user types a name without one
    QString nameFilter;     // "Text files (*.txt)"; empty: every file
    QString directory;      // where it opens; empty: the dialog's own choice
};

// Asks the user where to save a file. The answer comes later, on the main
// thread: the chosen path, or nothing when the user cancelled.
class SaveDialog {
public:
    using Answer = std::function<void(std::optional<QString> path)>;

    virtual ~SaveDialog() = default;
    virtual void ask(QWidget* parent, const SaveRequest& request, Answer answer) = 0;
};

// A file dialog, window-modal to `parent`, that does not block the event loop.
class QtSaveDialog final : public SaveDialog {
public:
    void ask(QWidget* parent, const SaveRequest& request, Answer answer) override;
};

}  // namespace quendral::ui
