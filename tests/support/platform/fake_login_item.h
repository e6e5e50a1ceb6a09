#pragma once

#include <optional>
#include <vector>

#include "platform/login_item.h"

namespace quendral::testing {

// A login item service that answers what the test sets: the status a
// registration leads to (enabled, or requiresApproval), and failures.
class FakeLoginItem final : public LoginItem {
public:
    Status status() const override { return status_; }

    void registerItem() override {
        calls.push_back(true);
        if (failure) throw *failure;
        status_ = registeredStatus;
    }

    void unregisterItem() override {
        calls.push_back(false);
        if (failure) throw *failure;
        status_ = Status::notRegistered;
    }

    void setStatus(Status status) { status_ = status; }

    Status registeredStatus = Status::enabled;
    std::optional<LoginItemError> failure;  // thrown by the next calls while set
    std::vector<bool> calls;                // true: register, false: unregister

private:
    Status status_ = Status::notRegistered;
};

}  // namespace quendral::testing
