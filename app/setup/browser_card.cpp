/*
 * Builds one browser's selectable card: the icon over the name, centred between two stretches, on
 * a rounded face whose fill, outline and name weight follow whether it starts selected. A click
 * never changes the card's own checked state; it only runs the given action.
 */
#include "app/setup/browser_card.h"

#include <QLabel>
#include <QVBoxLayout>

#include "app/ui/browser_icon.h"
#include "app/ui/font_role.h"
#include "app/ui/plain_text.h"
#include "app/ui/texts.h"

namespace quendral {
namespace {

// Both looks share their first and last values and differ only in fill and outline colors, so
// selecting a card changes its colors but not its shape.
ui::RoundedLook cardLook(bool selected) {
    if (selected) return {12, {ui::ColorRole::accent, 0.1}, {ui::ColorRole::accent, 1.0}, 2};
    return {12, {ui::ColorRole::secondary, 0.06}, {ui::ColorRole::clear, 1.0}, 2};
}

}  // namespace

BrowserCard::BrowserCard(const ui::BrowserIconSource& icons, BrowserApp app, bool isSelected,
                         std::function<void()> action, QWidget* parent)
    : FaceButton(cardLook(isSelected), parent), app_(std::move(app)) {
    // The object name is "card-" followed by the browser id, so each browser's card can be found
    // by a distinct name.
    setObjectName(QString::fromStdString("card-" + app_.id));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(8);
    column->addStretch(1);
    column->addWidget(new ui::BrowserIcon(icons, app_, 52, this), 0, Qt::AlignHCenter);
    auto* name = new QLabel(this);
    name->setObjectName(QStringLiteral("name"));
    ui::setPlainText(*name, ui::verbatim(app_.name));
    QFont nameFont = ui::font(ui::FontRole::callout, font());
    nameFont.setWeight(isSelected ? QFont::DemiBold : QFont::Normal);
    name->setFont(nameFont);
    name->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    name->setWordWrap(true);
    // At most two lines of the name.
    name->setMaximumHeight(QFontMetrics(nameFont).lineSpacing() * 2);
    column->addWidget(name);
    column->addStretch(1);
    // The extra 16 on the height is the top and bottom margins of 8 each.
    setMinimumSize(minimumWidth, minimumHeight + 16);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setAccessibleName(ui::verbatim(app_.name));
    setCheckable(true);
    setChecked(isSelected);
    // This must run after the icon and label are added, since it marks only existing children;
    // otherwise they would take clicks over them.
    faceComplete();
    // An empty action is checked here, so a card built without one ignores clicks.
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] {
        if (action) action();
    });
}

}  // namespace quendral
