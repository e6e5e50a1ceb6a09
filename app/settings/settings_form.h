#pragma once

#include <QString>

#include "app/ui/color.h"

class QCheckBox;
class QVBoxLayout;
class QWidget;

namespace quendral {

namespace ui {
class WrappingLabel;
}  // namespace ui

// The pieces the settings tabs are built of: a grouped form whose sections
// are untitled boxes, with toggles, buttons and caption lines.
namespace SettingsForm {

// The tab's column of sections, with the form's margins.
QVBoxLayout* column(QWidget* tab);
// A new section at the end of `column`: the layout of its rows.
QVBoxLayout* section(QVBoxLayout* column, QWidget* tab);
// A toggle with a fixed text (looked up).
QCheckBox* toggle(const char* key, const char* name, QWidget* parent);
// A line in the caption font, wrapping as needed.
ui::WrappingLabel* caption(const QString& text, ui::ColorRole colour, const char* name, QWidget* parent);

}  // namespace SettingsForm

}  // namespace quendral
