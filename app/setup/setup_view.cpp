/*
 * A fixed-width widget that walks the user through setup one step at a time. build() makes the
 * frame once: step dots, a swappable content widget, a divider, and a bar with Back, the tray
 * note, Done and Continue. Buttons, Return, the cards and the pickers change SetupState and then
 * call stateChanged(). The source's changed signal also schedules a refresh through the
 * RefreshCoalescer. refresh() rebuilds the whole step from the state, updates the dots and the
 * bar, and then tells contentChanged on the next turn of the event loop so an enclosing window can
 * take the new height.
 */
#include "app/setup/setup_view.h"

#include <algorithm>

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/setup/step_dots.h"
#include "app/ui/font_role.h"
#include "app/ui/plain_text.h"
#include "app/ui/push_button.h"
#include "app/ui/refresh_coalescer.h"
#include "app/ui/texts.h"
#include "app/ui/tinted_label.h"
#include "app/ui/wrapping_label.h"

namespace quendral {
SetupView::SetupView(SetupSource& source, SetupActions& actions, ui::ViewEnvironment environment, bool inSettings,
                     ConfirmationFactory confirmation, std::function<void()> dismiss, QWidget* parent)
    : QWidget(parent),
      source_(source),
      actions_(actions),
      environment_(environment),
      confirmation_(std::move(confirmation)),
      dismiss_(std::move(dismiss)),
      state_(source, inSettings),
      refresh_(new ui::RefreshCoalescer([this] { refresh(); }, this)) {
    setFixedWidth(viewWidth);
    build();
    // The source's changes only schedule a refresh, so a burst of them leads to one rebuild. Using
    // refresh_ as the connection context ties the connection to the coalescer's lifetime.
    connect(&source_, &SetupSource::changed, refresh_, [this] { refresh_->schedule(); });
    // The view gets content and a size before its first show. The state is only loaded from the
    // models in showEvent.
    refresh();
}

void SetupView::build() {
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(24, 24, 24, 24);
    column_->setSpacing(18);

    dots_ = new StepDots(this);
    dots_->setObjectName(QStringLiteral("stepDots"));
    column_->addWidget(dots_, 0, Qt::AlignLeft);
    content_ = new QWidget(this);
    column_->addWidget(content_);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    column_->addWidget(divider);

    auto* bar = new QHBoxLayout;
    back_ = ui::pushButton("Back", "backButton", this);
    connect(back_, &QPushButton::clicked, this, [this] { back(); });
    bar->addWidget(back_);
    bar->addStretch(1);
    trayNote_ = ui::captionLabel(QString(), ui::ColorRole::secondary, "trayNote", this);
    // Sets the tray wording as the default. A caller where there is no tray switches it later.
    setMenuInWindow(false);
    bar->addWidget(trayNote_, 0, Qt::AlignVCenter);
    done_ = ui::pushButton("Done", "doneButton", this);
    connect(done_, &QPushButton::clicked, this, [this] { finish(); });
    bar->addWidget(done_);
    continue_ = ui::pushButton("Continue", "continueButton", this);
    connect(continue_, &QPushButton::clicked, this, [this] { advance(); });
    bar->addWidget(continue_);
    column_->addLayout(bar);
}

void SetupView::setMenuInWindow(bool inWindow) {
    // Linux has no menu bar of applications: the icon sits in the system tray.
    trayNote_->setText(inWindow ? ui::text("Quendral's menu has its own window: open Quendral again to show it.")
                                : ui::text("Quendral lives in the system tray, under the bookmark icon."));
}

void SetupView::showEvent(QShowEvent* event) {
    // The flag makes only the first show load. Later shows keep whatever the user has chosen
    // since.
    if (!state_.loaded) {
        state_.loaded = true;
        state_.load();
        refresh();
    }
    QWidget::showEvent(event);
}

void SetupView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Done is the main button on the last step, and Continue on every other step. The key is
        // consumed even when that button is disabled, so Return never reaches the base class.
        QPushButton* main = state_.step == SetupState::Step::firstSync ? done_ : continue_;
        if (main->isEnabled()) main->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool SetupView::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    // The base class handles the event first. A layout request, such as new content or labels
    // getting their fonts, then reports contentChanged right away.
    if (event->type() == QEvent::LayoutRequest) emit contentChanged();
    return handled;
}

void SetupView::advance() {
    // Outside the first sync step, a call that does not come from an enabled Continue is ignored
    // while canContinue() is false.
    if (state_.step != SetupState::Step::firstSync && !state_.canContinue()) return;
    state_.advance(actions_);
    stateChanged();
}

void SetupView::back() {
    // On the first visible step there is nowhere to go back to, and Back is hidden there anyway.
    if (state_.isFirstVisibleStep()) return;
    state_.back();
    stateChanged();
}

void SetupView::finish() {
    state_.finish(actions_, dismiss_);
    stateChanged();
}

void SetupView::stateChanged() {
    refresh_->schedule();
}

void SetupView::refresh() {
    if (refresh_->flush()) return;
    const std::vector<SetupState::Step> steps = state_.visibleSteps();
    // If the step is not among the visible ones, find returns end and the index equals the count.
    // For example, with the four steps reference, targets, connect and firstSync and the state on
    // targets, the dots get (4, 1).
    const auto current = std::find(steps.begin(), steps.end(), state_.step);
    dots_->setSteps(static_cast<int>(steps.size()), static_cast<int>(current - steps.begin()));
    // Leaving the connect step forgets its pickers. On return, offerPickers treats each picker as
    // new and makes its initial choice again.
    if (state_.step != SetupState::Step::connect) shownPickers_.clear();
    rebuildContent();
    updateBottomBar();
    updateGeometry();
    // Once the layouts around the view have taken in its new size.
    QMetaObject::invokeMethod(this, [this] { emit contentChanged(); }, Qt::QueuedConnection);
}

void SetupView::rebuildContent() {
    QWidget* step = nullptr;
    switch (state_.step) {
    case SetupState::Step::welcome:
        step = welcomeStep();
        break;
    case SetupState::Step::reference:
        step = referenceStep();
        break;
    case SetupState::Step::targets:
        step = targetsStep();
        break;
    case SetupState::Step::connect:
        step = connectStep();
        break;
    case SetupState::Step::firstSync:
        step = firstSyncStep();
        break;
    }
    step->setObjectName(QStringLiteral("stepContent"));
    step->setParent(this);
    // replaceWidget returns the layout item that held the old content. Only that item is deleted
    // here, not the widget.
    delete column_->replaceWidget(content_, step);
    // The old content may hold the button whose click led here.
    content_->hide();
    // Clearing the name means a lookup of "stepContent" finds only the new step while the old one
    // waits for deferred deletion.
    content_->setObjectName(QString());
    content_->deleteLater();
    content_ = step;
    content_->show();
}

void SetupView::updateBottomBar() {
    const bool last = state_.step == SetupState::Step::firstSync;
    back_->setVisible(!state_.isFirstVisibleStep());
    // The note about where Quendral lives only matters on the last step of the separate window. It
    // never shows in the settings.
    trayNote_->setVisible(last && !state_.inSettings);
    done_->setVisible(last);
    continue_->setVisible(!last);
    continue_->setText(ui::buttonText(ui::text(state_.step == SetupState::Step::welcome ? "Start" : "Continue")));
    // Continue stays visible on every step except the last, but it is usable only when the state
    // allows going on.
    continue_->setEnabled(state_.canContinue());
    // The main button of the step is the default one.
    continue_->setDefault(!last);
    done_->setDefault(last);
}

int SetupView::heightForWidth(int width) const {
    // The height comes from the layout, so wrapping labels can grow it at the given width. A
    // layout without height-for-width falls back to its size hint.
    if (layout()->hasHeightForWidth()) return layout()->totalHeightForWidth(width);
    return layout()->totalSizeHint().height();
}

QSize SetupView::sizeHint() const {
    // The width is always the fixed 640, so only the height varies.
    return {viewWidth, heightForWidth(viewWidth)};
}

// ---- Pieces shared by the steps -------------------------------------------------

QWidget* SetupView::stepTitle(const char* key, bool title2) {
    // Titles use the title3 role, and title2 when asked, as on the welcome step. Both are set
    // demibold on the view's font.
    auto* title = new ui::WrappingLabel(ui::text(key));
    title->setObjectName(QStringLiteral("stepTitle"));
    QFont titleFont = ui::font(title2 ? ui::FontRole::title2 : ui::FontRole::title3, font());
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    return title;
}

// Body text of a step, tinted in the secondary color at full strength.
ui::WrappingLabel* SetupView::explanation(const QString& text) {
    auto* label = new ui::WrappingLabel(text);
    label->setTint({ui::ColorRole::secondary, 1.0});
    return label;
}

}  // namespace quendral
