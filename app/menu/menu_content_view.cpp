/*
 * Builds the tray window's content once, then mirrors a MenuState computed from the MenuSource
 * into its labels and buttons. The constructor lays out the widgets and hands each changed() of
 * the source to the refresh coalescer's schedule(). It also shows the first state at once.
 * refresh() computes the state through menuState(), and apply() pushes it into the controls. No
 * control changes the view itself: each click or pause item calls into MenuActions, and the
 * source's next changed() brings the result back. The fixed height follows the layout and is
 * recomputed after each apply and after the embedded tree lays itself out anew.
 */
#include "app/menu/menu_content_view.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/menu/tomorrow_morning.h"
#include "app/ui/font_role.h"
#include "app/ui/plain_text.h"
#include "app/ui/push_button.h"
#include "app/ui/refresh_coalescer.h"
#include "app/ui/symbol_label.h"
#include "app/ui/texts.h"
#include "app/ui/tinted_label.h"
#include "app/ui/wrapping_label.h"

namespace quendral {
namespace {

// Returns a sunken horizontal line owned by parent, used between the window's sections.
QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

}  // namespace

MenuContentView::MenuContentView(MenuSource& source, MenuActions& actions, const Clock& clock,
                                 std::optional<QString> version, QWidget* tree, DateStyle style, QWidget* parent)
    : QWidget(parent),
      source_(source),
      actions_(actions),
      clock_(clock),
      version_(std::move(version)),
      style_(std::move(style)),
      refresh_(new ui::RefreshCoalescer([this] { refresh(); }, this)) {
    // The width never changes, so fitHeight() can always measure the layout at windowWidth.
    setFixedWidth(windowWidth);
    build(tree);
    // A change of the source is not applied here but handed to the coalescer's schedule(). The
    // connection's context is refresh_, so it ends when the coalescer goes.
    connect(&source_, &MenuSource::changed, refresh_, [this] { refresh_->schedule(); });
    // The first state is applied synchronously, so state() and every control are filled before the
    // constructor returns.
    refresh();
}

void MenuContentView::build(QWidget* tree) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(12);

    title_ = new QLabel(this);
    title_->setObjectName(QStringLiteral("title"));
    title_->setTextFormat(Qt::PlainText);
    title_->setFont(ui::font(ui::FontRole::headline, font()));
    column->addWidget(title_);
    column->addWidget(divider(this));
    // A null tree is replaced by an empty placeholder, so the layout, the event filter and tree_
    // always have a widget to work with.
    if (tree == nullptr) tree = new QWidget;
    // Reparenting makes the view the tree's owner, whoever created it.
    tree->setParent(this);
    tree->setObjectName(QStringLiteral("syncTree"));
    // The tree changes size on its own, as rows come and go.
    tree->installEventFilter(this);
    tree_ = tree;
    column->addWidget(tree);
    column->addWidget(divider(this));

    // The status block holds the pause line, the last change line and the row of action buttons,
    // spaced tighter than the outer column.
    auto* status = new QVBoxLayout;
    status->setSpacing(6);
    pauseLabel_ = new ui::SymbolLabel(ui::Symbol::pauseCircle, {}, this);
    pauseLabel_->setObjectName(QStringLiteral("pauseLabel"));
    status->addWidget(pauseLabel_);
    // Starts empty; apply() sets its text and visibility.
    lastChanges_ = ui::captionLabel({}, ui::ColorRole::secondary, "lastChangesLine", this);
    status->addWidget(lastChanges_);

    auto* buttons = new QHBoxLayout;
    QPushButton* chooseBrowsers = ui::pushButton("Choose Browsers…", "chooseBrowsersButton", this);
    connect(chooseBrowsers, &QPushButton::clicked, this, [this] { openSettings(SettingsTab::browsers); });
    buttons->addWidget(chooseBrowsers);
    buttons->addStretch(1);
    // Resume shares its place with Sync now and Pause; apply() shows either Resume alone or the
    // other two, according to showsResume.
    resume_ = ui::pushButton("Resume", "resumeButton", this);
    connect(resume_, &QPushButton::clicked, this, [this] { actions_.resume(); });
    buttons->addWidget(resume_);
    check_ = ui::pushButton("Sync now", "checkButton", this);
    // checkAgain() runs its four actions in order, ending with a manual sync request.
    connect(check_, &QPushButton::clicked, this, [this] { checkAgain(actions_); });
    buttons->addWidget(check_);

    // An instant popup makes a click open the three pause choices directly, with no default action
    // of its own.
    pauseMenu_ = new QToolButton(this);
    pauseMenu_->setObjectName(QStringLiteral("pauseMenu"));
    pauseMenu_->setText(ui::buttonText(ui::text("Pause")));
    pauseMenu_->setPopupMode(QToolButton::InstantPopup);
    pauseMenu_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    pauseMenu_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* menu = new QMenu(pauseMenu_);
    QAction* forOneHour = menu->addAction(ui::buttonText(ui::text("For 1 hour")));
    forOneHour->setObjectName(QStringLiteral("pauseForOneHour"));
    // The end is the wall clock now plus 3600 seconds, e.g. a click at 14:20 pauses until 15:20.
    connect(forOneHour, &QAction::triggered, this,
            [this] { actions_.pause(clock_.wallTime() + std::chrono::seconds(3600)); });
    QAction* untilMorning = menu->addAction(ui::buttonText(ui::text("Until tomorrow morning")));
    untilMorning->setObjectName(QStringLiteral("pauseUntilTomorrowMorning"));
    // The morning is computed from the wall clock in the DateStyle's zone, the same zone the pause
    // label is worded in.
    connect(untilMorning, &QAction::triggered, this,
            [this] { actions_.pause(tomorrowMorning(clock_.wallTime(), style_.zone)); });
    QAction* untilResumed = menu->addAction(ui::buttonText(ui::text("Until I resume")));
    untilResumed->setObjectName(QStringLiteral("pauseUntilResumed"));
    // No date is how MenuActions is told to pause until resumed.
    connect(untilResumed, &QAction::triggered, this, [this] { actions_.pause(std::nullopt); });
    pauseMenu_->setMenu(menu);
    buttons->addWidget(pauseMenu_);
    status->addLayout(buttons);
    column->addLayout(status);
    column->addWidget(divider(this));

    auto* bottom = new QHBoxLayout;
    QPushButton* settings = ui::pushButton("Settings…", "settingsButton", this);
    // Without a tab, prepareSettings() selects none, so the settings window keeps whatever tab it
    // had.
    connect(settings, &QPushButton::clicked, this, [this] { openSettings(std::nullopt); });
    bottom->addWidget(settings);
    bottom->addStretch(1);
    QPushButton* quit = ui::pushButton("Quit Quendral", "quitButton", this);
    connect(quit, &QPushButton::clicked, this, [this] { actions_.quit(); });
    bottom->addWidget(quit);
    column->addLayout(bottom);
}

// Prepares first, then opens, so a requested tab is already selected when the window comes
// forward.
void MenuContentView::openSettings(std::optional<SettingsTab> tab) {
    actions_.prepareSettings(tab);
    actions_.openSettings();
}

void MenuContentView::refresh() {
    if (refresh_->flush()) return;
    // The state is recomputed from the source on every call; nothing of the previous state_ is
    // reused.
    apply(menuState(source_, version_, style_));
}

void MenuContentView::apply(const MenuState& state) {
    // Kept so that state() reports exactly what the controls were last given.
    state_ = state;
    // Updating controls must never reach back into the models.
    const QSignalBlocker blockResume(resume_);
    const QSignalBlocker blockCheck(check_);
    const QSignalBlocker blockPause(pauseMenu_);

    title_->setText(state.title);
    pauseLabel_->setVisible(state.pauseLabel.has_value());
    // value_or clears the text while the label is hidden, so an old pause text can't reappear with
    // the next pause.
    pauseLabel_->setText(state.pauseLabel.value_or(QString()));
    lastChanges_->setVisible(state.lastChanges.has_value());
    lastChanges_->setText(state.lastChanges.value_or(QString()));
    // Exactly one group is visible: Resume while paused, otherwise Sync now together with the
    // pause menu.
    resume_->setVisible(state.showsResume);
    check_->setVisible(!state.showsResume);
    pauseMenu_->setVisible(!state.showsResume);
    check_->setText(ui::buttonText(state.checkLabel));
    // An empty tooltip text stands for no tooltip.
    check_->setToolTip(ui::plainToolTip(state.checkToolTip));
    check_->setEnabled(state.checkEnabled);

    // Visibility and text changes alter the content's height, so the window is fitted again.
    fitHeight();
}

void MenuContentView::fitHeight() {
    // The window is as tall as its content.
    setFixedHeight(heightForWidth(windowWidth));
    // Tells the enclosing layout, if any, that the size hint changed.
    updateGeometry();
    // As a top-level window no parent layout resizes the view, so it resizes itself to the fixed
    // width and new height.
    if (isWindow()) resize(windowWidth, height());
}

bool MenuContentView::eventFilter(QObject* watched, QEvent* event) {
    // Only the tree's LayoutRequest matters; every other watched object and event passes straight
    // through.
    if (watched == tree_ && event->type() == QEvent::LayoutRequest) {
        // After the tree has laid itself out anew.
        QMetaObject::invokeMethod(this, &MenuContentView::fitHeight, Qt::QueuedConnection);
    }
    // The event is not swallowed: the base result lets the tree still handle its own layout
    // request.
    return QWidget::eventFilter(watched, event);
}

// Asks the layout built in build(): the total height at that width when it depends on width, else
// its preferred height.
int MenuContentView::heightForWidth(int givenWidth) const {
    if (layout()->hasHeightForWidth()) return layout()->totalHeightForWidth(givenWidth);
    return layout()->totalSizeHint().height();
}

}  // namespace quendral
