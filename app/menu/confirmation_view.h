#pragma once

#include <memory>
#include <string>

#include <QWidget>

#include "app/menu/confirmation_actions.h"
#include "app/menu/confirmation_content.h"

class QPushButton;

namespace quendral {

// A sync of one target that waits for the user: why it waits, what it would
// change, and the buttons that give the consent. A press builds the consent
// from the coordinator's request as it stands then, and does nothing once
// the target no longer waits. Holds nothing of its own. Main thread only.
class ConfirmationView : public QWidget {
    Q_OBJECT

public:
    // `actions` must outlive the view.
    ConfirmationView(ConfirmationActions& actions, ConfirmationRequest request, std::string target,
                     QWidget* parent = nullptr);
    // The same, carried out by the coordinator, which must outlive the view.
    ConfirmationView(SyncCoordinator& coordinator, ConfirmationRequest request, std::string target,
                     QWidget* parent = nullptr);
    ~ConfirmationView() override;

    // Shows another request of the same target.
    void setRequest(const ConfirmationRequest& request);
    const ConfirmationRequest& request() const { return request_; }
    const std::string& target() const { return target_; }
    const ConfirmationContent& content() const { return content_; }

private:
    void build();

    std::unique_ptr<ConfirmationActions> ownActions_;
    ConfirmationActions& actions_;
    ConfirmationRequest request_;
    std::string target_;
    ConfirmationContent content_;
    QWidget* body_ = nullptr;
};

}  // namespace quendral
