/*
 * Builds the settings window: a tab widget with one page per SettingsTab, in the enum's order,
 * whose selection follows the application model both ways. Each page is wrapped in a TabPage that
 * asks for no room while hidden, so fitCurrentTab() sizes the window to the shown tab alone,
 * capped at the screen's free height. The Browsers page is a scrolling flow rebuilt whenever the
 * model's openings change or a new maker is given; the Backups page reaches the coordinator
 * through the view's own CoordinatorBackups. Tabs chosen by the model are shown with the tab
 * widget's signals blocked, so they are never written back.
 */
#include "app/settings/settings_view.h"

#include <algorithm>
#include <array>

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

#include "app/cleanup/cleanup_settings.h"
#include "app/settings/backup_settings.h"
#include "app/settings/coordinator_backups.h"
#include "app/settings/general_settings.h"
#include "app/settings/settings_form.h"
#include "app/settings/sync_settings.h"
#include "app/setup/setup_view.h"
#include "app/ui/texts.h"
#include "app/ui/wrapping_label.h"
#include "app/ui/tinted_label.h"

namespace quendral {
namespace {

// The order must match SettingsTab's values: indexOf turns a value into a tab index, and the
// currentChanged handler maps an index back through this array.
constexpr std::array<SettingsTab, 5> allTabs{SettingsTab::general, SettingsTab::browsers, SettingsTab::sync,
                                             SettingsTab::backups, SettingsTab::cleanup};
constexpr int iconSide = 16;

int indexOf(SettingsTab tab) {
    return static_cast<int>(tab);
}

// A tab's page around its content. Only the page shown asks for room, so the
// window takes the size of the tab shown.
class TabPage : public QWidget {
public:
    TabPage(QWidget* content, bool fixedWidth) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        // All fixed-width tabs share settingsTabWidth; the Browsers flow sets its own width.
        if (fixedWidth) content->setFixedWidth(settingsTabWidth);
        layout->addWidget(content);
    }

    void setShown(bool shown) {
        if (shown == shown_) return;
        shown_ = shown;
        // updateGeometry makes the enclosing layouts ask for the changed hints.
        updateGeometry();
    }

    // The content is the layout's only item, added in the constructor.
    QWidget* content() const { return layout()->itemAt(0)->widget(); }

    // A hidden page reports 0 by 0, so the stacked pages' largest hint is always the shown page's.
    QSize sizeHint() const override { return shown_ ? QWidget::sizeHint() : QSize(0, 0); }
    QSize minimumSizeHint() const override { return shown_ ? QWidget::minimumSizeHint() : QSize(0, 0); }
    int heightForWidth(int width) const override { return shown_ ? QWidget::heightForWidth(width) : 0; }

private:
    bool shown_ = true;
};

QWidget* pageAround(QWidget* content, bool fixedWidth) {
    return new TabPage(content, fixedWidth);
}

// The Browsers tab's flow can be taller than the screen (a connect step with
// many browsers): it asks for its whole height, and scrolls when the window
// gets less.
class ScrollingFlow : public QScrollArea {
public:
    explicit ScrollingFlow(QWidget* flow) {
        setObjectName(QStringLiteral("browsersScroll"));
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setWidgetResizable(true);
        setWidget(flow);
    }

    QSize sizeHint() const override {
        QSize hint = widget()->sizeHint();
        // A height-for-width flow is measured at the hint's own width: a flow hinting 500 wide
        // gets heightForWidth(500) as its height.
        if (widget()->hasHeightForWidth()) hint.setHeight(widget()->heightForWidth(hint.width()));
        return hint;
    }
    // A minimum height of 0 lets the window be shorter than the flow, which then scrolls.
    QSize minimumSizeHint() const override { return {widget()->minimumSizeHint().width(), 0}; }
};

QWidget* contentOf(QWidget* page) {
    // Unwraps a page to the tab's own widget: through TabPage, then through the scroll area when
    // there is one; anything not a TabPage yields null.
    auto* tabPage = dynamic_cast<TabPage*>(page);
    if (tabPage == nullptr) return nullptr;
    auto* scrolling = dynamic_cast<ScrollingFlow*>(tabPage->content());
    return scrolling != nullptr ? scrolling->widget() : tabPage->content();
}

// A tab whose content another part of the application provides.
QWidget* slotTab(const char* name, const QString& text) {
    // The tab has no parent here; addTab gives it one.
    auto* tab = new QWidget;
    tab->setObjectName(QString::fromLatin1(name));
    auto* column = SettingsForm::column(tab);
    column->addWidget(ui::captionLabel(text, ui::ColorRole::secondary, "slotText", tab));
    column->addStretch(1);
    return tab;
}

}  // namespace

// Members are destroyed before QWidget's destructor deletes the children, so without this the
// Backups tab would outlive backups_, which it holds a reference to.
SettingsView::~SettingsView() {
    // The tabs go before what they show.
    delete tabs_;
}

QString SettingsView::label(SettingsTab tab) {
    switch (tab) {
    case SettingsTab::general: return ui::text("General");
    case SettingsTab::browsers: return ui::text("Browsers");
    case SettingsTab::sync: return ui::text("Sync");
    case SettingsTab::backups: return ui::text("Backups");
    case SettingsTab::cleanup: return ui::text("Cleanup");
    }
    // Reached only for a value outside the enum.
    return {};
}

ui::Symbol SettingsView::symbol(SettingsTab tab) {
    switch (tab) {
    case SettingsTab::general: return ui::Symbol::gearshape;
    case SettingsTab::browsers: return ui::Symbol::globe;
    case SettingsTab::sync: return ui::Symbol::arrowTriangle2Circlepath;
    case SettingsTab::backups: return ui::Symbol::clockArrowCirclepath;
    case SettingsTab::cleanup: return ui::Symbol::sparkles;
    }
    return ui::Symbol::gearshape;
}

SettingsView::SettingsView(AppModel& model, CleanupModel& cleanup, ui::ViewEnvironment environment,
                           std::function<void()> openLog, QWidget* parent)
    : QWidget(parent),
      model_(model),
      cleanup_(cleanup),
      environment_(environment),
      openLog_(std::move(openLog)),
      backups_(std::make_unique<CoordinatorBackups>(model.sync())) {
    setObjectName(QStringLiteral("settings"));
    setWindowTitle(ui::text("Quendral Settings"));
    build();
    connect(&model_, &AppModel::settingsTabChanged, this, [this] { showModelTab(); });
    // A new opening replaces the Browsers tab, so it starts from the models again.
    connect(&model_, &AppModel::settingsOpeningsChanged, this, [this] { rebuildBrowsersTab(); });
}

void SettingsView::build() {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("tabs"));
    tabs_->setDocumentMode(true);
    // Pages are added in allTabs order, so each tab's index equals indexOf of its value.
    for (SettingsTab tab : allTabs) {
        QWidget* page = nullptr;
        switch (tab) {
        case SettingsTab::general:
            page = pageAround(new GeneralSettings(model_, environment_.workspace, environment_.activation), true);
            break;
        case SettingsTab::browsers: page = pageAround(new ScrollingFlow(makeBrowsersTab()), false); break;
        case SettingsTab::sync: page = pageAround(new SyncSettings(model_.sync(), openLog_), true); break;
        case SettingsTab::backups: page = pageAround(makeBackupsTab(), true); break;
        case SettingsTab::cleanup: page = pageAround(new CleanupSettings(cleanup_, environment_.alerts), true); break;
        }
        tabs_->addTab(page, label(tab));
    }
    // Icons are set once all tabs exist, since updateIcons addresses each by index.
    updateIcons();
    column->addWidget(tabs_);
    // The model's tab is shown before currentChanged is connected, so building never writes a tab
    // to the model.
    showModelTab();
    // Only the user's choice reaches the model; showing the model's is silent.
    connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) {
        model_.setSettingsTab(allTabs.at(static_cast<std::size_t>(index)));
        // A user's switch also resizes the window to the new tab.
        fitCurrentTab();
    });
}

void SettingsView::setBrowsersTab(BrowsersTab make) {
    browsersTab_ = std::move(make);
    rebuildBrowsersTab();
}

QWidget* SettingsView::makeBrowsersTab() {
    if (browsersTab_) {
        // The maker gets a callback that closes this window.
        QWidget* flow = browsersTab_([this] { close(); });
        // The window follows the height of the step on screen.
        if (auto* setup = qobject_cast<SetupView*>(flow)) {
            connect(setup, &SetupView::contentChanged, this, [this, setup] { fitContent(setup); });
        }
        return flow;
    }
    // Without a maker the tab only says where browsers are chosen.
    return slotTab("browsersTab", ui::text("The reference and the browsers to keep equal to it are chosen in the "
                                           "setup window for now."));
}

QWidget* SettingsView::makeBackupsTab() {
    auto* tab = new BackupSettings(*backups_, environment_);
    // The message line below the buttons takes room of its own.
    connect(tab, &BackupSettings::contentChanged, this, [this, tab] { fitContent(tab); });
    return tab;
}

void SettingsView::rebuildBrowsersTab() {
    // Removing and inserting can move the current index; with signals blocked no tab is written to
    // the model, and showModelTab restores the model's tab afterwards.
    const QSignalBlocker block(tabs_);
    const int index = indexOf(SettingsTab::browsers);
    QWidget* old = tabs_->widget(index);
    tabs_->removeTab(index);
    // The old page is deleted from the event loop rather than at once.
    old->deleteLater();
    tabs_->insertTab(index, pageAround(new ScrollingFlow(makeBrowsersTab()), false), label(SettingsTab::browsers));
    // The inserted tab has no icon until this call.
    updateIcons();
    showModelTab();
}

void SettingsView::showModelTab() {
    {
        const QSignalBlocker block(tabs_);
        tabs_->setCurrentIndex(indexOf(model_.settingsTab()));
    }
    fitCurrentTab();
}

void SettingsView::fitCurrentTab() {
    for (int index = 0; index < tabs_->count(); ++index) {
        // Only the current page asks for room; every other TabPage reports none.
        if (auto* page = dynamic_cast<TabPage*>(tabs_->widget(index))) page->setShown(index == tabs_->currentIndex());
    }
    // When the view sits inside another window it does not resize itself.
    if (!isWindow()) return;
    // The window's layout keeps the tabs' last size until told.
    tabs_->updateGeometry();
    layout()->invalidate();
    // Not adjustSize(): it keeps a window within two thirds of the screen,
    // which cut a tall Browsers tab off; the window may take the whole
    // height free on screen, and what is taller scrolls.
    QSize size = sizeHint();
    if (hasHeightForWidth()) size.setHeight(heightForWidth(size.width()));
    const int limit = heightLimit();
    // On a screen with 900 free pixels and a 28-pixel title bar the limit is 872: a 1000-pixel
    // hint is cut to 872 and widened by one scroll bar so the content keeps its width beside the
    // vertical bar.
    if (size.height() > limit) {
        size.setHeight(limit);
        size.rwidth() += style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    }
    // The window never goes below its minimum size hint.
    resize(size.expandedTo(minimumSizeHint()));
}

void SettingsView::fitContent(QWidget* content) {
    // Every layout between the content and the window takes in its new height now.
    for (QWidget* widget = content; widget != nullptr && widget != this; widget = widget->parentWidget()) {
        widget->updateGeometry();
    }
    fitCurrentTab();
}

int SettingsView::heightLimit() const {
    const QScreen* screen = this->screen() != nullptr ? this->screen() : QGuiApplication::primaryScreen();
    // With no screen at all there is no limit.
    if (screen == nullptr) return QWIDGETSIZE_MAX;
    // The title bar, as far as it is known before the window is shown.
    const int frame = std::max(frameGeometry().height() - geometry().height(),
                               style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this));
    // The window may take the screen's free height less its own frame.
    return screen->availableGeometry().height() - frame;
}

SettingsTab SettingsView::currentTab() const {
    return allTabs.at(static_cast<std::size_t>(tabs_->currentIndex()));
}

QWidget* SettingsView::page(SettingsTab tab) const {
    // Gives the tab's own widget, not its wrapping page.
    return contentOf(tabs_->widget(indexOf(tab)));
}

void SettingsView::select(SettingsTab tab) {
    // Unlike showModelTab, signals stay on, so the choice is written to the model and the window
    // is fitted.
    tabs_->setCurrentIndex(indexOf(tab));
}

void SettingsView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Icons are tinted with the window text colour, so a new palette needs them redrawn.
    if (event->type() == QEvent::PaletteChange) updateIcons();
}

void SettingsView::updateIcons() {
    const QColor colour = palette().color(QPalette::WindowText);
    for (SettingsTab tab : allTabs) {
        // Drawn at the device pixel ratio, so the 16-pixel icons stay sharp on dense screens.
        tabs_->setTabIcon(indexOf(tab), QIcon(ui::symbolPixmap(symbol(tab), iconSide, colour, devicePixelRatioF())));
    }
}

}  // namespace quendral
