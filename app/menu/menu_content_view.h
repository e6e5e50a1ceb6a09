#pragma once

#include <optional>

#include <QWidget>

#include "app/menu/menu_model.h"
#include "app/menu/menu_state.h"
#include "platform/clock.h"

class QAction;
class QLabel;
class QPushButton;
class QToolButton;

namespace quendral {

namespace ui {
class RefreshCoalescer;
class SymbolLabel;
class WrappingLabel;
}  // namespace ui

// The content of the window that opens from the tray icon: the title with
// the version, the sync tree, the pause state and the last change, the
// buttons to choose browsers, check, pause or resume, and the settings and
// quit commands. It holds nothing of its own: it shows what `source` says
// and every control calls `actions`. Main thread only.
class MenuContentView : public QWidget {
    Q_OBJECT

public:
    static constexpr int windowWidth = 380;

    // `tree` stands between the first two dividers (the view takes it; none
    // leaves the place empty). Source, actions and clock must outlive the view.
    MenuContentView(MenuSource& source, MenuActions& actions, const Clock& clock, std::optional<QString> version,
                    QWidget* tree = nullptr, DateStyle style = {}, QWidget* parent = nullptr);

    // Shows the state now rather than at the next turn of the event loop.
    void refresh();

    const MenuState& state() const { return state_; }

    int heightForWidth(int width) const override;
    bool hasHeightForWidth() const override { return true; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build(QWidget* tree);
    void apply(const MenuState& state);
    void openSettings(std::optional<SettingsTab> tab);
    // As tall as the content at the window's width, so that the window
    // around it follows the content.
    void fitHeight();

    MenuSource& source_;
    MenuActions& actions_;
    const Clock& clock_;
    std::optional<QString> version_;
    DateStyle style_;
    MenuState state_;
    ui::RefreshCoalescer* refresh_;
    QWidget* tree_ = nullptr;

    QLabel* title_ = nullptr;
    ui::SymbolLabel* pauseLabel_ = nullptr;
    ui::WrappingLabel* lastChanges_ = nullptr;
    QPushButton* resume_ = nullptr;
    QPushButton* check_ = nullptr;
    QToolButton* pauseMenu_ = nullptr;
};

}  // namespace quendral
