#pragma once

#include <functional>

#include <QPointer>
#include <QWidget>

#include "app/setup/setup_view.h"

class QScrollArea;

namespace quendral {

namespace ui {
class WindowActivation;
}

// The window of the first-run setup, made once and kept: shown again
// while hidden, it starts the flow over with a new view; shown while on
// screen, it keeps the user's progress. It is as tall as the step on screen
// and cannot be resized; a step taller than the screen scrolls inside it.
// Main thread only.
class SetupWindow : public QWidget {
    Q_OBJECT

public:
    // Makes a new flow for the window (not in the settings).
    using ViewFactory = std::function<SetupView*()>;

    // The activation must outlive the window.
    SetupWindow(ViewFactory makeView, ui::WindowActivation& activation, QWidget* parent = nullptr);

    // Shows the window centred on its screen, in front, with the keyboard.
    void showWindow();
    // The flow on screen; null before the first showing.
    SetupView* view() const { return view_; }

private:
    void fit();
    // The tallest the window may be on its screen.
    int heightLimit() const;

    ViewFactory makeView_;
    ui::WindowActivation& activation_;
    QScrollArea* scroll_ = nullptr;
    QPointer<SetupView> view_;
};

}  // namespace quendral
