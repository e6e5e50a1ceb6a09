#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>

#include <QWidget>

#include "app/setup/setup_model.h"
#include "app/setup/setup_state.h"
#include "app/ui/color.h"
#include "app/ui/symbol.h"
#include "app/ui/view_environment.h"
#include "core/running/confirmation_request.h"

class QPushButton;
class QVBoxLayout;

namespace quendral {

namespace ui {
class RefreshCoalescer;
class WrappingLabel;
}  // namespace ui

class StepDots;

// The setup flow: the reference, the browsers that follow it, their
// profiles once their extension connects, and the first sync, one step at a
// time. In its own window it starts with a welcome; as the settings'
// Browsers tab (`inSettings`) it starts at the reference. It keeps every
// choice in its own state and commits them to the models only when the user
// leaves the connect step. Main thread only.
class SetupView : public QWidget {
    Q_OBJECT

public:
    static constexpr int viewWidth = 640;

    // Builds the view a target waiting for confirmation shows in the first
    // sync step: the confirmation of `request` for that profile.
    using ConfirmationFactory =
        std::function<QWidget*(const ConfirmationRequest& request, const std::string& profileID)>;

    // What the first sync step shows of one target.
    struct TargetStatus {
        enum class Kind { confirmation, text, symbolText };
        Kind kind = Kind::text;
        std::optional<ui::Symbol> symbol;
        QString text;
        friend bool operator==(const TargetStatus&, const TargetStatus&) = default;
    };
    // The reference's line in the first sync step; none when all is well.
    struct ReferenceLine {
        ui::Symbol symbol;
        QString text;
        friend bool operator==(const ReferenceLine&, const ReferenceLine&) = default;
    };
    static TargetStatus targetStatus(const SyncCoordinator::Status& status);
    static std::optional<ReferenceLine> referenceLine(const SyncCoordinator::ReferenceStatus& status);

    // Source, actions and the environment's facilities must outlive the
    // view. `dismiss` closes the settings around the flow ("Done" there).
    SetupView(SetupSource& source, SetupActions& actions, ui::ViewEnvironment environment, bool inSettings,
              ConfirmationFactory confirmation, std::function<void()> dismiss = {}, QWidget* parent = nullptr);

    // Where there is no tray the menu has a window of its own, and the last
    // step says so instead of pointing at the tray.
    void setMenuInWindow(bool inWindow);

    const SetupState& state() const { return state_; }
    // Shows the state now rather than at the next turn of the event loop.
    void refresh();

    // The flow's operations, as its buttons call them.
    void advance();
    void back();
    void finish();

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

signals:
    // The content changed, told on the next turn of the event loop; a window
    // around the view takes its new height.
    void contentChanged();

protected:
    // The first showing loads the state from the models.
    void showEvent(QShowEvent* event) override;
    // Return presses the step's main button.
    void keyPressEvent(QKeyEvent* event) override;
    // A new layout of the content (a step, or texts taking their fonts) tells contentChanged.
    bool event(QEvent* event) override;

private:
    void build();
    void rebuildContent();
    void updateBottomBar();
    // After a control changed the state.
    void stateChanged();

    QWidget* welcomeStep();
    QWidget* referenceStep();
    QWidget* targetsStep();
    QWidget* connectStep();
    QWidget* firstSyncStep();

    // Pieces of the steps.
    QWidget* stepTitle(const char* key, bool title2 = false);
    ui::WrappingLabel* explanation(const QString& text);
    QWidget* twoWayExplanation();
    QWidget* hintBox();
    QWidget* safariSection();
    QWidget* browserSection(const BrowserApp& app);
    QWidget* profileChoice(const SetupState::ProfileChoice& choice);
    QWidget* picker(const SetupState::ProfileChoice::Picker& picker, const char* name,
                    std::function<void(const std::string&)> choose);
    QWidget* targetRow(const std::string& profileID);
    QWidget* statusContent(const std::string& profileID);
    // The pickers now on screen, each chosen among its offers on arrival.
    void offerPickers(const std::vector<BrowserApp>& browsers);

    void copyStoreLink();

    SetupSource& source_;
    SetupActions& actions_;
    ui::ViewEnvironment environment_;
    ConfirmationFactory confirmation_;
    std::function<void()> dismiss_;
    SetupState state_;
    ui::RefreshCoalescer* refresh_;
    // The pickers of the last build of the connect step: "reference:" or
    // "target:" and the browser's id.
    std::set<std::string> shownPickers_;

    QVBoxLayout* column_ = nullptr;
    StepDots* dots_ = nullptr;
    QWidget* content_ = nullptr;
    QPushButton* back_ = nullptr;
    ui::WrappingLabel* trayNote_ = nullptr;
    QPushButton* continue_ = nullptr;
    QPushButton* done_ = nullptr;
};

}  // namespace quendral
