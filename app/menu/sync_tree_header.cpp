/*
 * Builds a row's first line: a fixed square holding either the browser's icon or a question-mark
 * symbol, a title above a caption-styled detail, a stretching gap, and an optional trailing widget
 * taken into the header. showIcon keeps only one of icon and question mark in the square. It
 * creates the needed one the first time it is needed and deletes the other, so setApp can switch
 * between a browser and none any number of times. An empty detail hides its label, so the title
 * stands alone.
 */
#include "app/menu/sync_tree_header.h"

#include <cmath>

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/ui/browser_icon.h"
#include "app/ui/font_role.h"
#include "app/ui/symbol_view.h"
#include "app/ui/wrapping_label.h"

namespace quendral {

SyncTreeHeader::SyncTreeHeader(const ui::BrowserIconSource& icons, std::optional<BrowserApp> app, int iconSize,
                               const QString& title, const QString& detail, QWidget* trailing, QWidget* parent)
    : QWidget(parent),
      icons_(icons),
      iconSize_(iconSize),
      app_(std::move(app)),
      iconFrame_(new QWidget(this)),
      title_(new ui::WrappingLabel(title, this)),
      detail_(new ui::WrappingLabel(detail, this)),
      trailing_(trailing) {
    // Icon and question mark share this fixed square, so the text beside them does not move when
    // one replaces the other.
    iconFrame_->setFixedSize(iconSize, iconSize);
    auto* frameLayout = new QHBoxLayout(iconFrame_);
    frameLayout->setContentsMargins(0, 0, 0, 0);
    frameLayout->setAlignment(Qt::AlignCenter);
    // Must follow the frame's layout, because showIcon adds its widget to that layout.
    showIcon();

    detail_->setFont(ui::font(ui::FontRole::caption, font()));
    detail_->setTint({ui::ColorRole::secondary, 1.0});
    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(1);
    texts->addWidget(title_);
    texts->addWidget(detail_);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(iconFrame_, 0, Qt::AlignVCenter);
    layout->addLayout(texts, 1);
    // A flexible space of at least 4 points before the trailing element.
    layout->addSpacerItem(new QSpacerItem(4, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    if (trailing_ != nullptr) {
        // The header becomes the trailing widget's parent, so it is deleted with the header.
        trailing_->setParent(this);
        layout->addWidget(trailing_, 0, Qt::AlignVCenter);
    }
    // The label already holds the text; this call also hides it when the first detail is empty.
    setDetail(detail);
}

void SyncTreeHeader::showIcon() {
    QLayout* frameLayout = iconFrame_->layout();
    if (app_) {
        // Deleting a null pointer does nothing, so this holds when no question mark was shown.
        delete questionMark_;
        questionMark_ = nullptr;
        if (icon_ == nullptr) {
            icon_ = new ui::BrowserIcon(icons_, *app_, iconSize_, iconFrame_);
            frameLayout->addWidget(icon_);
        } else {
            // The existing icon widget is reused for another browser instead of being rebuilt.
            icon_->setApp(*app_);
        }
    } else {
        delete icon_;
        icon_ = nullptr;
        if (questionMark_ == nullptr) {
            // The question mark is 80% of the square, rounded; for example, 20 gives 16 and 18
            // gives 14.4, which rounds to 14.
            int side = static_cast<int>(std::lround(iconSize_ * 0.8));
            questionMark_ = new ui::SymbolView(ui::Symbol::questionmarkCircle, {ui::ColorRole::secondary, 1.0}, side,
                                               iconFrame_);
            frameLayout->addWidget(questionMark_);
        }
    }
}

void SyncTreeHeader::setApp(const std::optional<BrowserApp>& app) {
    // The same browser, or none again, leaves the icon untouched.
    if (app == app_) return;
    app_ = app;
    showIcon();
}

void SyncTreeHeader::setTitle(const QString& title) {
    title_->setText(title);
}

void SyncTreeHeader::setDetail(const QString& detail) {
    // Visibility follows the text, so a later empty detail hides the label and a non-empty one
    // shows it again.
    detail_->setText(detail);
    detail_->setVisible(!detail.isEmpty());
}

}  // namespace quendral
