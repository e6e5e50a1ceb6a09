#pragma once

namespace quendral {

// Keeping the application up to date: two switches the user sets and the
// "Check for Updates…" action. Injected so that tests see what the settings
// window does with it.
class Updater {
public:
    virtual ~Updater() = default;

    // Whether new versions are looked for once a day by themselves.
    virtual bool automaticallyChecksForUpdates() const = 0;
    virtual void setAutomaticallyChecksForUpdates(bool value) = 0;
    // Whether a new version found by such a check is downloaded at once.
    virtual bool automaticallyDownloadsUpdates() const = 0;
    virtual void setAutomaticallyDownloadsUpdates(bool value) = 0;

    // Looks for a new version now and shows what it finds in the updater's
    // own windows. Returns at once.
    virtual void checkForUpdates() = 0;
};

}  // namespace quendral
