#include "app/ui/refresh_coalescer.h"

namespace quendral::ui {

RefreshCoalescer::RefreshCoalescer(std::function<void()> refresh, QObject* parent)
    : QObject(parent), refresh_(std::move(refresh)) {}

// The pending flag makes repeat asks free; the queued call runs flush, which does nothing if an
// explicit flush got there first.
void RefreshCoalescer::schedule() {
    if (pending_) return;
    pending_ = true;
    QMetaObject::invokeMethod(this, [this] { flush(); }, Qt::QueuedConnection);
}

bool RefreshCoalescer::flush() {
    if (!pending_) return false;
    pending_ = false;
    refresh_();
    return true;
}

}  // namespace quendral::ui
