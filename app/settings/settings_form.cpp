/*
 * Helpers the settings tabs are laid out with: column() gives a tab its margined vertical layout,
 * section() appends an untitled group box and returns its rows' layout, and toggle() makes a named
 * checkbox whose text is looked up by key.
 */
#include "app/settings/settings_form.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QVBoxLayout>

#include "app/ui/plain_text.h"
#include "app/ui/texts.h"

namespace quendral::SettingsForm {

QVBoxLayout* column(QWidget* tab) {
    auto* layout = new QVBoxLayout(tab);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(12);
    return layout;
}

QVBoxLayout* section(QVBoxLayout* column, QWidget* tab) {
    auto* box = new QGroupBox(tab);
    auto* rows = new QVBoxLayout(box);
    rows->setContentsMargins(12, 10, 12, 10);
    rows->setSpacing(8);
    column->addWidget(box);
    return rows;
}

QCheckBox* toggle(const char* key, const char* name, QWidget* parent) {
    auto* box = new QCheckBox(ui::buttonText(ui::text(key)), parent);
    box->setObjectName(QString::fromLatin1(name));
    return box;
}

}  // namespace quendral::SettingsForm
