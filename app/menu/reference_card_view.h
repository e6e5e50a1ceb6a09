#pragma once

#include <QWidget>

#include "app/menu/reference_card_content.h"

class QPushButton;

namespace quendral {

namespace ui {
class BrowserIconSource;
class SymbolLabel;
class WrappingLabel;
}  // namespace ui

class SyncTreeCard;
class SyncTreeHeader;

// The reference's card at the top of the sync tree: which browser or
// profile is the reference, what it holds, and what stands in the way.
class ReferenceCardView : public QWidget {
    Q_OBJECT

public:
    static constexpr int iconSize = 30;

    // `icons` must outlive the view.
    ReferenceCardView(const ui::BrowserIconSource& icons, const ReferenceCardContent& content,
                      QWidget* parent = nullptr);

    void setContent(const ReferenceCardContent& content);
    const ReferenceCardContent& content() const { return content_; }
    SyncTreeCard& card() { return *card_; }

signals:
    // The button of the permission block.
    void showSafariFolderClicked();

private:
    ReferenceCardContent content_;
    SyncTreeCard* card_;
    SyncTreeHeader* header_;
    ui::WrappingLabel* accessExplanation_;
    QPushButton* accessButton_;
    ui::SymbolLabel* statusLine_;
};

}  // namespace quendral
