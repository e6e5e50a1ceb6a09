/*
 * An interface for writing text to the clipboard, with a Qt implementation, so another can be
 * substituted.
 */
#pragma once

#include <QString>

namespace quendral::ui {

// The desktop's clipboard.
class Clipboard {
public:
    virtual ~Clipboard() = default;
    virtual void setText(const QString& text) = 0;
};

class QtClipboard final : public Clipboard {
public:
    void setText(const QString& text) override;
};

}  // namespace quendral::ui
