#pragma once

class QWidget;

namespace quendral::ui {

// Brings a window to the front and gives it the keyboard, as far as the
// window manager allows.
class WindowActivation {
public:
    virtual ~WindowActivation() = default;
    virtual void activate(QWidget& window) = 0;
};

class QtWindowActivation final : public WindowActivation {
public:
    void activate(QWidget& window) override;
};

}  // namespace quendral::ui
