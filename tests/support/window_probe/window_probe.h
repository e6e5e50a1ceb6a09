#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace quendral::testing {

// The test's side of the window probe: a library the test preloads into the
// real application (offscreen, where nothing can be seen or clicked), which
// answers about its windows and uses them as a user would. Windows are named
// by their class ("quendral::MenuPanel"), controls by their object name.
class WindowProbe {
public:
    // A probe that will listen at `socket` once the application runs.
    explicit WindowProbe(std::filesystem::path socket) : socket_(std::move(socket)) {}

    // What the application's environment needs to load the probe (set on top
    // of the test's own).
    std::map<std::string, std::string> environment() const;

    // The class names of the windows on screen (not minimised), sorted; empty
    // when the probe does not answer (the application not yet running).
    std::vector<std::string> shownWindows() const;
    bool shows(const std::string& windowClass) const;
    // Clicks the visible button `name`; false when there is none.
    bool click(const std::string& name) const;
    // Shows tab `index` of the visible tab widget `name`, as a click on its
    // tab does; false when there is none or no such tab.
    bool chooseTab(const std::string& name, int index) const;
    // Closes the shown window of `windowClass` as its close button does;
    // false when none shows.
    bool close(const std::string& windowClass) const;
    // True once the application's event loop has answered: how long this
    // takes tells how busy its main thread is.
    bool ping() const;

private:
    // The probe's answer to one command; empty when it does not answer.
    std::string ask(const std::string& command) const;
    // The window classes a listing command answers, one a line.
    std::vector<std::string> windows(const std::string& command) const;

    std::filesystem::path socket_;
};

}  // namespace quendral::testing
