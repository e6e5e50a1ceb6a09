#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <QString>

class QWidget;

namespace quendral::ui {

// One button of an alert.
struct AlertButton {
    enum class Role {
        accept,       // the default action
        destructive,  // an action that removes or overwrites something
        cancel,       // leaves everything as it was; also what Escape does
    };
    QString text;
    Role role = Role::accept;

    friend bool operator==(const AlertButton&, const AlertButton&) = default;
};

// A question for the user. Title and message are shown as plain text.
struct Alert {
    QString title;
    QString message;
    std::vector<AlertButton> buttons;  // in reading order
    // When present, the alert holds a text field starting with this text.
    std::optional<QString> field;
    QString fieldPlaceholder;

    friend bool operator==(const Alert&, const Alert&) = default;
};

// How the user answered: the index of the button pressed (that of the
// cancel button, or -1 without one, when the alert was dismissed) and the
// field's text.
struct AlertAnswer {
    int button = -1;
    QString field;

    friend bool operator==(const AlertAnswer&, const AlertAnswer&) = default;
};

// Shows alerts without blocking the event loop; the answer comes later, on
// the main thread.
class Alerts {
public:
    using Answer = std::function<void(AlertAnswer)>;

    virtual ~Alerts() = default;
    virtual void show(QWidget* parent, const Alert& alert, Answer answer) = 0;
};

// A window-modal dialog.
class QtAlerts final : public Alerts {
public:
    void show(QWidget* parent, const Alert& alert, Answer answer) override;
};

}  // namespace quendral::ui
