#pragma once

class QPushButton;
class QWidget;

namespace quendral::ui {

// A push button with a fixed text (looked up), named for tests and views
// that find it; Return never presses it unasked.
QPushButton* pushButton(const char* key, const char* name, QWidget* parent);

}  // namespace quendral::ui
