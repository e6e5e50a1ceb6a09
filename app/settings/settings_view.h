#pragma once

#include <functional>
#include <memory>

#include <QWidget>

#include "app/application/app_model.h"
#include "app/ui/settings_tab.h"
#include "app/ui/symbol.h"
#include "app/ui/view_environment.h"

class QTabWidget;

namespace quendral {

class CleanupModel;
class CoordinatorBackups;

// The settings window: five tabs whose selection is the application
// model's, so the menu can open it on a chosen tab. The Browsers tab is
// built afresh at every opening from the menu, and so starts from the models
// again. Main thread only.
class SettingsView : public QWidget {
    Q_OBJECT

public:
    static QString label(SettingsTab tab);
    static ui::Symbol symbol(SettingsTab tab);

    // Everything given must outlive the view; `openLog` brings up the sync log.
    SettingsView(AppModel& model, CleanupModel& cleanup, ui::ViewEnvironment environment,
                 std::function<void()> openLog, QWidget* parent = nullptr);
    ~SettingsView() override;

    // The tab shown and its content.
    SettingsTab currentTab() const;
    QWidget* page(SettingsTab tab) const;
    // Selects a tab as a click on its label does.
    void select(SettingsTab tab);

    // Makes the Browsers tab's content; `dismiss` closes the settings.
    using BrowsersTab = std::function<QWidget*(std::function<void()> dismiss)>;
    // The setup flow for the Browsers tab, built now and at every opening;
    // until one is given the tab says where browsers are chosen.
    void setBrowsersTab(BrowsersTab make);

protected:
    void changeEvent(QEvent* event) override;

private:
    void build();
    // The content of the Browsers tab: the setup flow as the settings show it.
    QWidget* makeBrowsersTab();
    // The content of the Backups tab.
    QWidget* makeBackupsTab();
    // A new Browsers tab in place of the old one, on the same selected tab.
    void rebuildBrowsersTab();
    // The model's tab shown, without writing it back.
    void showModelTab();
    // The window takes the size of the tab shown.
    void fitCurrentTab();
    // The window takes the new height of a tab's content.
    void fitContent(QWidget* content);
    // The tallest the window may be on its screen.
    int heightLimit() const;
    void updateIcons();

    AppModel& model_;
    CleanupModel& cleanup_;
    ui::ViewEnvironment environment_;
    std::function<void()> openLog_;
    BrowsersTab browsersTab_;
    // The Backups tab's view of the coordinator; outlives the tabs.
    std::unique_ptr<CoordinatorBackups> backups_;
    QTabWidget* tabs_ = nullptr;
};

}  // namespace quendral
