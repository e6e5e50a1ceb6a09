#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

#include "tests/support/extension/host_process.h"

struct xcb_connection_t;

namespace quendral::testing {

// A real X server with a real window manager on a display of their own:
// Debian's Xvfb and openbox (script/install-dependencies installs both). For
// tests that must see what a window manager makes of a window, which the
// offscreen platform cannot show: whether it maps it iconic or over the
// user's work, and which window has the keyboard.
class XSession {
public:
    static constexpr const char* serverProgram = "/usr/bin/Xvfb";
    static constexpr const char* windowManagerProgram = "/usr/bin/openbox";

    // Starts the server on a free display, then the window manager on it,
    // and returns once the window manager manages the screen. Their logs go
    // to `folder`, which is also the window manager's home. Throws
    // std::runtime_error, saying which, when either is not installed or does
    // not start.
    explicit XSession(const std::filesystem::path& folder);
    // Ends the window manager, then the server.
    ~XSession();
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    // The display's name, as DISPLAY takes it (":3").
    const std::string& display() const { return display_; }
    // DISPLAY, and Qt on X: what a program started on this display needs on
    // top of its other environment.
    std::map<std::string, std::string> environment() const;

private:
    std::filesystem::path folder_;
    std::string display_;
    std::unique_ptr<HostProcess> server_;
    std::unique_ptr<HostProcess> windowManager_;
};

// A client of an X display that reads what the server holds about windows
// (what a window manager and the user go by, rather than what a toolkit
// believes), and opens a plain window of its own. Throws std::runtime_error
// when it cannot connect.
class XWindows {
public:
    using Window = std::uint32_t;
    // A window's state as its window manager sets it (ICCCM's WM_STATE).
    enum class State : std::uint32_t { withdrawn = 0, normal = 1, iconic = 3 };
    // One picture of a window's icon: its pixels row by row, each 0xAARRGGBB
    // (not premultiplied), as EWMH has them.
    struct Icon {
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        std::vector<std::uint32_t> pixels;
    };

    explicit XWindows(const std::string& display);
    ~XWindows();
    XWindows(const XWindows&) = delete;
    XWindows& operator=(const XWindows&) = delete;

    // A window manager runs on the display (it names itself on the root
    // window, as EWMH has it).
    bool windowManagerRuns() const;
    // The windows of process `pid` that a window manager manages (those with
    // a WM_STATE), in no particular order.
    std::vector<Window> managedWindowsOf(pid_t pid) const;
    // The window's WM_STATE; none when no window manager manages it.
    std::optional<State> state(Window window) const;
    // The window with the keyboard as the window manager says
    // (_NET_ACTIVE_WINDOW); 0 when none has it.
    Window activeWindow() const;
    // The managed window the window manager stacks over the others
    // (_NET_CLIENT_LIST_STACKING's last); 0 when it manages none.
    Window topWindow() const;
    // The window's title (_NET_WM_NAME, else WM_NAME).
    std::string title(Window window) const;
    // The pictures of the window's icon that the task bar and the window
    // switcher show (_NET_WM_ICON); empty when it has none.
    std::vector<Icon> icons(Window window) const;

    // Opens and maps an ordinary top-level window titled `title` that takes
    // the keyboard: another application's, the user's work. It lasts as long
    // as this connection.
    Window openWindow(const std::string& title);

    // What the server holds of `window`, for a failure's message: its title,
    // its WM_STATE, and the active window and the top one.
    std::string describe(Window window) const;

private:
    // The property's bytes, when its units have `format` bits; empty when
    // the window lacks it (or has gone).
    std::string bytes(Window window, std::uint32_t property, std::uint8_t format) const;
    std::vector<std::uint32_t> cardinals(Window window, std::uint32_t property) const;
    std::string text(Window window, std::uint32_t property) const;
    void collect(Window window, pid_t pid, std::vector<Window>& found) const;

    xcb_connection_t* connection_ = nullptr;
    Window root_ = 0;
    std::uint32_t wmState_ = 0;
    std::uint32_t netActiveWindow_ = 0;
    std::uint32_t netClientListStacking_ = 0;
    std::uint32_t netWmPid_ = 0;
    std::uint32_t netSupportingWmCheck_ = 0;
    std::uint32_t netWmName_ = 0;
    std::uint32_t netWmIcon_ = 0;
    std::uint32_t utf8String_ = 0;
};

}  // namespace quendral::testing
