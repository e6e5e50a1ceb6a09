/*
 * Builds the reference card's widgets once and updates them in place from a ReferenceCardContent.
 * The constructor stacks header, Safari permission block and status line in a column inside a
 * SyncTreeCard. It then calls setContent(), so the first content and every later one take the same
 * path. The permission button does nothing but re-emit showSafariFolderClicked.
 */
#include "app/menu/reference_card_view.h"

#include <QGuiApplication>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/menu/sync_tree_card.h"
#include "app/menu/sync_tree_header.h"
#include "app/ui/font_role.h"
#include "app/ui/plain_text.h"
#include "app/ui/push_button.h"
#include "app/ui/symbol_label.h"
#include "app/ui/tinted_label.h"
#include "app/ui/wrapping_label.h"

namespace quendral {

ReferenceCardView::ReferenceCardView(const ui::BrowserIconSource& icons, const ReferenceCardContent& content,
                                     QWidget* parent)
    : QWidget(parent), content_(content) {
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);

    header_ = new SyncTreeHeader(icons, content.app, iconSize, content.title, content.detail, nullptr, column);
    header_->setObjectName(QStringLiteral("referenceHeader"));
    // The title is made demi-bold starting from its current font, so family and size stay as the
    // header set them.
    QFont semibold = header_->title().font();
    semibold.setWeight(QFont::DemiBold);
    header_->title().setFont(semibold);
    layout->addWidget(header_);

    // The explanation is given the application's font explicitly.
    accessExplanation_ = ui::captionLabel(safariAccessExplanation(), ui::ColorRole::secondary,
                                          "safariAccessExplanation", column, QGuiApplication::font());
    layout->addWidget(accessExplanation_);
    accessButton_ = ui::pushButton(safariAccessButton(), "safariAccessButton", column);
    connect(accessButton_, &QPushButton::clicked, this, &ReferenceCardView::showSafariFolderClicked);
    layout->addWidget(accessButton_, 0, Qt::AlignLeft);

    // moonZzz is only a starting symbol; setContent() replaces it whenever a status line is
    // present.
    statusLine_ = new ui::SymbolLabel(ui::Symbol::moonZzz, {}, column);
    statusLine_->setObjectName(QStringLiteral("referenceStatusLine"));
    statusLine_->setFont(ui::font(ui::FontRole::caption));
    layout->addWidget(statusLine_);

    card_ = new SyncTreeCard(content.branch, column, this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(card_);
    // Visibility of the permission block and status line is left to setContent(), which the
    // constructor relies on here.
    setContent(content);
}

void ReferenceCardView::setContent(const ReferenceCardContent& content) {
    content_ = content;
    card_->setBranch(content.branch);
    header_->setApp(content.app);
    header_->setTitle(content.title);
    header_->setDetail(content.detail);
    // The explanation and its button are shown or hidden together.
    accessExplanation_->setVisible(content.asksForSafariAccess);
    accessButton_->setVisible(content.asksForSafariAccess);
    statusLine_->setVisible(content.statusLine.has_value());
    // Without a status line only the visibility changes; the old symbol and text stay until the
    // next line arrives.
    if (content.statusLine) {
        statusLine_->setSymbol(content.statusLine->symbol);
        statusLine_->setText(content.statusLine->text);
    }
}

}  // namespace quendral
