#pragma once

#include "platform/updater.h"

namespace quendral::testing {

// Keeps the two switches and counts the checks asked for.
class FakeUpdater final : public Updater {
public:
    bool automaticallyChecksForUpdates() const override { return checks; }
    void setAutomaticallyChecksForUpdates(bool value) override { checks = value; }
    bool automaticallyDownloadsUpdates() const override { return downloads; }
    void setAutomaticallyDownloadsUpdates(bool value) override { downloads = value; }
    void checkForUpdates() override { ++checksAsked; }

    bool checks = true;
    bool downloads = false;
    int checksAsked = 0;
};

}  // namespace quendral::testing
