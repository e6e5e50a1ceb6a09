#pragma once

class QPushButton;
class QString;
class QWidget;

namespace quendral::ui {

// A push button with a fixed text (looked up), named for tests and views
// that find it; Return never presses it unasked.
QPushButton* pushButton(const char* key, const char* name, QWidget* parent);
// The same with a text already made (looked up, or with parts inserted).
QPushButton* pushButton(const QString& text, const char* name, QWidget* parent);

}  // namespace quendral::ui
