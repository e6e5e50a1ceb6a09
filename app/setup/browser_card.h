#pragma once

#include <functional>

#include "app/setup/rounded_panel.h"
#include "platform/browser_app.h"

namespace quendral {

namespace ui {
class BrowserIconSource;
}

// The selectable card of one browser in the reference step's grid: its icon
// over its name, on a rounded rectangle that the selection tints and
// outlines. A click anywhere on it calls `action`.
class BrowserCard : public FaceButton {
    Q_OBJECT

public:
    static constexpr int minimumWidth = 120;
    static constexpr int minimumHeight = 120;

    // The icons must outlive the card.
    BrowserCard(const ui::BrowserIconSource& icons, BrowserApp app, bool isSelected, std::function<void()> action,
                QWidget* parent = nullptr);

    const BrowserApp& app() const { return app_; }
    bool isSelected() const { return isChecked(); }

private:
    BrowserApp app_;
};

}  // namespace quendral
