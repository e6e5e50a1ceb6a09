#pragma once

class QCheckBox;
class QVBoxLayout;
class QWidget;

namespace quendral {

// The pieces the settings tabs are built of: a grouped form whose sections
// are untitled boxes, with toggles, buttons (ui::pushButton) and caption
// lines (ui::captionLabel).
namespace SettingsForm {

// The tab's column of sections, with the form's margins.
QVBoxLayout* column(QWidget* tab);
// A new section at the end of `column`: the layout of its rows.
QVBoxLayout* section(QVBoxLayout* column, QWidget* tab);
// A toggle with a fixed text (looked up).
QCheckBox* toggle(const char* key, const char* name, QWidget* parent);

}  // namespace SettingsForm

}  // namespace quendral
