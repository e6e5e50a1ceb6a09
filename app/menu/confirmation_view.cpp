/*
 * Builds the panel for one target's waiting sync. It turns the request into display content with
 * confirmationContent, then lays out the following rows: a title, an optional explanation, an
 * optional toward-reference line, a counts line, one caption per content line, and one or two
 * buttons. Both constructors end in build(). setRequest calls build() again only for a different
 * request, so the rows always follow request_. Each button calls confirm with actions_ and
 * target_. The second button passes true and appears only when the content offers removing copies.
 */
#include "app/menu/confirmation_view.h"

#include <QGuiApplication>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/ui/font_role.h"
#include "app/ui/plain_text.h"
#include "app/ui/push_button.h"
#include "app/ui/symbol_label.h"
#include "app/ui/texts.h"
#include "app/ui/tinted_label.h"
#include "app/ui/wrapping_label.h"

namespace quendral {
namespace {

// A caption sized from the application's font.
ui::WrappingLabel* captionLine(const QString& text, ui::ColorRole colour, const char* name, QWidget* parent) {
    return ui::captionLabel(text, colour, name, parent, QGuiApplication::font());
}

// The title uses the subheadline font at demi-bold and the content's title colour at full opacity.
// With a symbol it becomes a SymbolLabel, otherwise a WrappingLabel. Either way it gets the object
// name confirmationTitle.
QWidget* title(const ConfirmationContent& content, QWidget* parent) {
    QFont font = ui::font(ui::FontRole::subheadline);
    font.setWeight(QFont::DemiBold);
    ui::Tint tint{content.titleColour, 1.0};
    QWidget* title = nullptr;
    if (content.symbol) {
        auto* label = new ui::SymbolLabel(*content.symbol, content.title, parent);
        label->setTint(tint);
        title = label;
    } else {
        auto* label = new ui::WrappingLabel(content.title, parent);
        label->setTint(tint);
        title = label;
    }
    title->setObjectName(QStringLiteral("confirmationTitle"));
    title->setFont(font);
    return title;
}

// A fixed size policy keeps each button at its own size instead of stretching it across the
// column.
QPushButton* button(const QString& text, const char* name, QWidget* parent) {
    QPushButton* pushButton = ui::pushButton(text, name, parent);
    pushButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return pushButton;
}

}  // namespace

ConfirmationView::ConfirmationView(ConfirmationActions& actions, ConfirmationRequest request, std::string target,
                                   QWidget* parent)
    : QWidget(parent), actions_(actions), request_(std::move(request)), target_(std::move(target)) {
    build();
}

// This constructor makes and owns a CoordinatorConfirmations. ownActions_ is declared before
// actions_, so it is built first and actions_ can bind to it. In the other constructor ownActions_
// stays null.
ConfirmationView::ConfirmationView(SyncCoordinator& coordinator, ConfirmationRequest request, std::string target,
                                   QWidget* parent)
    : QWidget(parent),
      ownActions_(std::make_unique<CoordinatorConfirmations>(coordinator)),
      actions_(*ownActions_),
      request_(std::move(request)),
      target_(std::move(target)) {
    build();
}

ConfirmationView::~ConfirmationView() = default;

void ConfirmationView::setRequest(const ConfirmationRequest& request) {
    // An equal request keeps the existing rows, so repeated updates with the same request rebuild
    // nothing.
    if (request == request_) return;
    request_ = request;
    build();
}

void ConfirmationView::build() {
    content_ = confirmationContent(request_);
    // The outer layout is made once, on the first build. Later builds reuse it and only swap the
    // body.
    if (layout() == nullptr) {
        auto* holder = new QVBoxLayout(this);
        holder->setContentsMargins(0, 0, 0, 0);
        holder->setSpacing(0);
    }
    // The rows follow the request; rebuilt whole, as the view keeps nothing.
    // The old rows go later: one of their buttons may be calling.
    if (body_ != nullptr) {
        layout()->removeWidget(body_);
        // Hiding the old body keeps it off screen until deleteLater removes it in the event loop.
        body_->hide();
        body_->deleteLater();
    }
    body_ = new QWidget(this);
    auto* column = new QVBoxLayout(body_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(title(content_, body_));
    if (content_.explanation) {
        column->addWidget(
            captionLine(*content_.explanation, ui::ColorRole::secondary, "confirmationExplanation", body_));
    }
    if (content_.towardReference) {
        column->addWidget(
            captionLine(*content_.towardReference, ui::ColorRole::secondary, "towardReferenceLine", body_));
    }
    column->addWidget(captionLine(content_.counts, ui::ColorRole::primary, "countsLine", body_));
    for (const ConfirmationContent::Line& line : content_.lines) {
        column->addWidget(captionLine(line.text, line.colour, line.name.c_str(), body_));
    }
    QPushButton* confirmButton = button(content_.mainButton, "confirmButton", body_);
    // The lambda reads actions_ and target_ when clicked, so a click acts on what the view holds
    // at that moment.
    connect(confirmButton, &QPushButton::clicked, this, [this] { confirm(actions_, target_, false); });
    column->addWidget(confirmButton, 0, Qt::AlignLeft);
    if (content_.offersRemovingCopies) {
        QPushButton* removing =
            button(ui::text("Confirm and also remove the copies"), "confirmRemovingCopiesButton", body_);
        connect(removing, &QPushButton::clicked, this, [this] { confirm(actions_, target_, true); });
        column->addWidget(removing, 0, Qt::AlignLeft);
    }
    // The new body is added after the old one was removed, so the outer layout holds one body at a
    // time.
    layout()->addWidget(body_);
}

}  // namespace quendral
