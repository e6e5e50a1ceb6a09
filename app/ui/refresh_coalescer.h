#pragma once

#include <functional>

#include <QObject>

namespace quendral::ui {

// Turns any number of change notices within one turn of the event loop into
// one refresh at the start of the next turn, as a view that redraws once per
// change of its models would.
class RefreshCoalescer : public QObject {
    Q_OBJECT

public:
    explicit RefreshCoalescer(std::function<void()> refresh, QObject* parent = nullptr);

    // Asks for a refresh; the first ask of a turn schedules it.
    void schedule();
    bool isPending() const { return pending_; }
    // Refreshes now when a refresh is pending (the scheduled one then does
    // nothing); whether it did. A view's own refresh starts with it, since a
    // refresh pending before it leaves that one nothing to do.
    bool flush();

private:
    std::function<void()> refresh_;
    bool pending_ = false;
};

}  // namespace quendral::ui
