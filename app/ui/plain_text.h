#pragma once

#include <QString>

class QLabel;

namespace quendral::ui {

// Data shown by widgets must read exactly as it is: a title such as "<b>x</b>"
// stays those characters, and "Tom & Work" keeps its ampersand.

// A tooltip showing `text` verbatim (Qt would take a tooltip that looks
// like markup for rich text).
QString plainToolTip(const QString& text);

// A button or menu text showing `text` verbatim: "&" doubled, so that it
// makes no mnemonic and is not lost.
QString buttonText(const QString& text);

// Sets the label's text as plain text.
void setPlainText(QLabel& label, const QString& text);

}  // namespace quendral::ui
