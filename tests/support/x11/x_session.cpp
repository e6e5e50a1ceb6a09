/*
 * Starts Xvfb and openbox as child processes for tests, and reads or makes windows on their
 * display through an XCB connection. XSession starts the server and learns its display number from
 * the server's log. It then starts openbox on that display and polls, through an XWindows
 * connection, until openbox names itself on the root window; its destructor ends the two in
 * reverse order. XWindows interns its atoms once when it connects, and every property query goes
 * through bytes, which cardinals and text reshape. managedWindowsOf walks the window tree down to
 * windows carrying WM_STATE, and describe gathers title, state, active and top window into one
 * message.
 */
#include "tests/support/x11/x_session.h"

#include <array>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <unistd.h>
#include <xcb/xcb.h>

namespace quendral::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// How long the server or the window manager may take to start or to end:
// far more than either needs, even on a loaded machine.
constexpr std::chrono::seconds startLimit = 60s;
constexpr std::chrono::seconds endLimit = 10s;

// Reads the whole file on each call; a file that cannot be opened gives an empty string.
std::string readLog(const fs::path& log) {
    std::ifstream file(log);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// A zero wait only polls: waitForExit returning false means the process is still there.
bool running(HostProcess& process) {
    return !process.waitForExit(0ms);
}

// Ends a program started here: asked first, killed when it does not end.
void end(std::unique_ptr<HostProcess>& process) {
    // A null handle is skipped, so a constructor that failed before starting a process can still
    // call this for both.
    if (!process) return;
    process->sendSignal(SIGTERM);
    process->waitForExit(endLimit);
    process.reset();
}

void requireInstalled(const char* program) {
    // X_OK needs the file to exist and be executable, so a missing program fails here with the
    // install hint rather than at start.
    if (::access(program, X_OK) != 0) {
        throw std::runtime_error(std::string(program) + " is missing: script/install-dependencies installs it");
    }
}

// The display number Xvfb writes on a line of its own once it listens
// (-displayfd 1, its output going to `log`); empty when it ended first or
// took too long.
std::string displayNumber(HostProcess& server, const fs::path& log) {
    // The whole log is reread every 10ms until a complete all-digit line shows up.
    auto deadline = std::chrono::steady_clock::now() + startLimit;
    while (std::chrono::steady_clock::now() < deadline) {
        // Whole lines only: the number may be read half written.
        std::string text = readLog(log);
        // Drops everything after the last newline: "12\n3" keeps "12\n", and "1" with no newline
        // becomes empty, so polling goes on.
        text.erase(text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1);
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);) {
            if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos) return line;
        }
        // Checked after reading, so a number written just before the server ended is still
        // returned.
        if (!running(server)) return {};
        std::this_thread::sleep_for(10ms);
    }
    return {};
}

}  // namespace

// Order matters: the server must print its display number before openbox can be given DISPLAY, and
// the catch ends whichever of the two was started.
XSession::XSession(const fs::path& folder) : folder_(folder) {
    requireInstalled(serverProgram);
    requireInstalled(windowManagerProgram);
    fs::create_directories(folder_);
    try {
        HostProcess::Options server;
        server.host = serverProgram;
        // -displayfd 1 has Xvfb pick a free display and write its number to standard output, which
        // outputFile sends to the log that displayNumber reads.
        server.arguments = {"-displayfd", "1", "-screen", "0", "1280x800x24", "-nolisten", "tcp"};
        server.outputFile = folder_ / "xvfb.log";
        server_ = std::make_unique<HostProcess>(server);
        std::string number = displayNumber(*server_, *server.outputFile);
        if (number.empty()) throw std::runtime_error("Xvfb did not start:\n" + readLog(*server.outputFile));
        // A number "3" gives ":3", the form DISPLAY takes.
        display_ = ":" + number;

        // Openbox names itself on the screen before it handles requests: a
        // window mapped in between would stay unmapped. The command it runs
        // once started says when it does.
        const fs::path started = folder_ / "openbox-started";
        // A marker left by an earlier run in the same folder would let the wait below pass at
        // once.
        fs::remove(started);
        HostProcess::Options windowManager;
        windowManager.host = windowManagerProgram;
        windowManager.arguments = {"--sm-disable", "--startup", "/usr/bin/touch '" + started.string() + "'"};
        // HOME points at the session folder, so openbox reads and writes its settings there rather
        // than in the user's home.
        windowManager.environment = {{"DISPLAY", display_}, {"HOME", folder_.string()}};
        windowManager.outputFile = folder_ / "openbox.log";
        windowManager_ = std::make_unique<HostProcess>(windowManager);
        // Connecting is possible here because the server has already written its number.
        XWindows windows(display_);
        auto deadline = std::chrono::steady_clock::now() + startLimit;
        // Both are required: the marker says openbox ran its startup command, the check says it
        // has named itself on the root window.
        while (!fs::exists(started) || !windows.windowManagerRuns()) {
            if (!running(*windowManager_)) {
                throw std::runtime_error("openbox ended at start:\n" + readLog(*windowManager.outputFile));
            }
            if (std::chrono::steady_clock::now() > deadline) {
                throw std::runtime_error("openbox does not manage the screen:\n" +
                                         readLog(*windowManager.outputFile));
            }
            std::this_thread::sleep_for(10ms);
        }
    } catch (...) {
        end(windowManager_);
        end(server_);
        throw;
    }
}

XSession::~XSession() {
    // The window manager goes first, while the server it is a client of still runs.
    end(windowManager_);
    end(server_);
}

std::map<std::string, std::string> XSession::environment() const {
    // Forces Qt onto X, whatever platform the rest of the environment would pick.
    return {{"DISPLAY", display_}, {"QT_QPA_PLATFORM", "xcb"}};
}

XWindows::XWindows(const std::string& display) {
    int screenNumber = 0;
    // xcb_connect fills in the screen named in the display string: ":3.1" gives 1, ":3" gives 0.
    connection_ = xcb_connect(display.c_str(), &screenNumber);
    if (xcb_connection_has_error(connection_) != 0) {
        // xcb_connect returns a connection object even when it fails, which still has to be
        // released.
        xcb_disconnect(connection_);
        throw std::runtime_error("cannot connect to the X display " + display);
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    // Steps to the screen numbered in the display name, stopping early if the server has fewer
    // screens.
    for (int skipped = 0; skipped < screenNumber && screens.rem > 0; ++skipped) xcb_screen_next(&screens);
    root_ = screens.data->root;

    const std::array<std::pair<const char*, std::uint32_t*>, 8> atoms{{
        {"WM_STATE", &wmState_},
        {"_NET_ACTIVE_WINDOW", &netActiveWindow_},
        {"_NET_CLIENT_LIST_STACKING", &netClientListStacking_},
        {"_NET_WM_PID", &netWmPid_},
        {"_NET_SUPPORTING_WM_CHECK", &netSupportingWmCheck_},
        {"_NET_WM_NAME", &netWmName_},
        {"_NET_WM_ICON", &netWmIcon_},
        {"UTF8_STRING", &utf8String_},
    }};
    // All eight requests are sent before any reply is awaited, so interning costs one round trip
    // instead of eight.
    std::array<xcb_intern_atom_cookie_t, atoms.size()> cookies{};
    for (std::size_t i = 0; i < atoms.size(); ++i) {
        cookies[i] = xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(atoms[i].first)),
                                     atoms[i].first);
    }
    for (std::size_t i = 0; i < atoms.size(); ++i) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection_, cookies[i], nullptr);
        // A failed reply leaves that atom at 0.
        if (reply != nullptr) *atoms[i].second = reply->atom;
        std::free(reply);
    }
}

XWindows::~XWindows() {
    xcb_disconnect(connection_);
}

std::string XWindows::bytes(Window window, std::uint32_t property, std::uint8_t format) const {
    // All of it (the length counts 4-byte units): an icon's pictures take
    // far more than a title.
    constexpr std::uint32_t whole = std::numeric_limits<std::uint32_t>::max() / 4;
    xcb_get_property_cookie_t cookie = xcb_get_property(connection_, 0, window, property, XCB_ATOM_ANY, 0, whole);
    xcb_generic_error_t* error = nullptr;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(connection_, cookie, &error);
    // Any error is discarded: a missing window or property ends with a null reply and an empty
    // value.
    std::free(error);
    std::string value;
    // A unit size other than the one asked for gives empty, so an 8-bit title is never read as
    // cardinals.
    if (reply != nullptr && reply->format == format) {
        value.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                     static_cast<std::size_t>(xcb_get_property_value_length(reply)));
    }
    std::free(reply);
    return value;
}

std::vector<std::uint32_t> XWindows::cardinals(Window window, std::uint32_t property) const {
    const std::string value = bytes(window, property, 32);
    // Rounds down: a 10-byte value gives two cardinals and drops the last two bytes.
    std::vector<std::uint32_t> values(value.size() / sizeof(std::uint32_t));
    if (!values.empty()) std::memcpy(values.data(), value.data(), values.size() * sizeof(std::uint32_t));
    return values;
}

std::string XWindows::text(Window window, std::uint32_t property) const {
    return bytes(window, property, 8);
}

bool XWindows::windowManagerRuns() const {
    std::vector<std::uint32_t> check = cardinals(root_, netSupportingWmCheck_);
    if (check.empty()) return false;
    // The named window must name itself too; a property left by a manager that has ended points at
    // a window that is gone, whose lookup is empty.
    std::vector<std::uint32_t> itself = cardinals(check.front(), netSupportingWmCheck_);
    return !itself.empty() && itself.front() == check.front();
}

void XWindows::collect(Window window, pid_t pid, std::vector<Window>& found) const {
    xcb_query_tree_cookie_t cookie = xcb_query_tree(connection_, window);
    xcb_generic_error_t* error = nullptr;
    xcb_query_tree_reply_t* reply = xcb_query_tree_reply(connection_, cookie, &error);
    std::free(error);
    if (reply == nullptr) return;  // gone meanwhile
    const xcb_window_t* children = xcb_query_tree_children(reply);
    std::vector<Window> below(children, children + xcb_query_tree_children_length(reply));
    std::free(reply);
    // Iterates a copy, since the reply it came from is already freed.
    for (Window child : below) {
        // A managed window is a client's own (ICCCM): nothing of it lies below.
        if (state(child)) {
            std::vector<std::uint32_t> owner = cardinals(child, netWmPid_);
            // A window with no _NET_WM_PID never matches.
            if (!owner.empty() && owner.front() == static_cast<std::uint32_t>(pid)) found.push_back(child);
        } else {
            collect(child, pid, found);
        }
    }
}

std::vector<XWindows::Window> XWindows::managedWindowsOf(pid_t pid) const {
    std::vector<Window> found;
    // The search starts at the root, so frames a window manager puts around clients are walked
    // through.
    collect(root_, pid, found);
    return found;
}

std::optional<XWindows::State> XWindows::state(Window window) const {
    std::vector<std::uint32_t> values = cardinals(window, wmState_);
    if (values.empty()) return std::nullopt;
    // Values other than 0, 1 and 3 are cast unchanged; describe reports them as Withdrawn.
    return static_cast<State>(values.front());
}

XWindows::Window XWindows::activeWindow() const {
    std::vector<std::uint32_t> values = cardinals(root_, netActiveWindow_);
    return values.empty() ? 0 : values.front();
}

XWindows::Window XWindows::topWindow() const {
    std::vector<std::uint32_t> values = cardinals(root_, netClientListStacking_);
    // The list runs bottom to top, so the last entry is the window stacked highest.
    return values.empty() ? 0 : values.back();
}

std::string XWindows::title(Window window) const {
    std::string name = text(window, netWmName_);
    // An empty _NET_WM_NAME counts as absent, falling back to the older 8-bit WM_NAME.
    return name.empty() ? text(window, XCB_ATOM_WM_NAME) : name;
}

std::vector<XWindows::Icon> XWindows::icons(Window window) const {
    const std::vector<std::uint32_t> values = cardinals(window, netWmIcon_);
    std::vector<Icon> found;
    // at never passes values.size(), so this unsigned subtraction never wraps.
    for (std::size_t at = 0; values.size() - at >= 2;) {
        Icon icon{values[at], values[at + 1], {}};
        // Widened to 64 bits so a huge width times height cannot wrap: a 16 by 16 picture needs
        // 256 pixels after its two size words, 258 values in all.
        const std::uint64_t count = std::uint64_t{icon.width} * icon.height;
        at += 2;
        if (count > values.size() - at) break;  // cut short: not a picture
        const auto first = values.begin() + static_cast<std::ptrdiff_t>(at);
        icon.pixels.assign(first, first + static_cast<std::ptrdiff_t>(count));
        at += static_cast<std::size_t>(count);
        found.push_back(std::move(icon));
    }
    return found;
}

XWindows::Window XWindows::openWindow(const std::string& title) {
    // Picks the screen whose root is root_, falling back to the first screen.
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    const xcb_screen_t* screen = screens.data;
    for (; screens.rem > 0; xcb_screen_next(&screens)) {
        if (screens.data->root == root_) screen = screens.data;
    }
    Window window = xcb_generate_id(connection_);
    const std::uint32_t background = screen->white_pixel;
    // A 640 by 480 window at 100,100 on the root, with no border and a white background.
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, root_, 100, 100, 640, 480, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL, &background);
    auto setText = [&](std::uint32_t property, std::uint32_t type, const std::string& value) {
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, property, type, 8,
                            static_cast<std::uint32_t>(value.size()), value.data());
    };
    setText(XCB_ATOM_WM_NAME, XCB_ATOM_STRING, title);
    setText(netWmName_, utf8String_, title);
    // Instance and class, each ending in NUL; the explicit length 10 keeps both embedded NULs,
    // which a plain literal would cut at the first.
    setText(XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, std::string("work\0Work\0", 10));
    // WM_HINTS: it takes the keyboard (input) and starts normal (state).
    const std::array<std::uint32_t, 9> hints{1 | 2, 1, static_cast<std::uint32_t>(State::normal), 0, 0, 0, 0, 0, 0};
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32,
                        static_cast<std::uint32_t>(hints.size()), hints.data());
    xcb_map_window(connection_, window);
    // Requests are buffered on the connection; without the flush the server might never see the
    // window.
    xcb_flush(connection_);
    return window;
}

std::string XWindows::describe(Window window) const {
    auto named = [&](Window which) {
        char id[16];
        // A 32-bit id needs at most "0x" plus eight digits and a NUL, 11 bytes.
        std::snprintf(id, sizeof id, "0x%x", which);
        return "\"" + title(which) + "\" (" + id + ")";
    };
    std::string text = named(window) + ": WM_STATE ";
    std::optional<State> current = state(window);
    if (!current) {
        text += "none (unmanaged)";
    } else if (*current == State::normal) {
        text += "Normal";
    } else if (*current == State::iconic) {
        text += "Iconic";
    } else {
        text += "Withdrawn";
    }
    // These read the root's properties afresh, so the message shows the state at failure time.
    Window active = activeWindow();
    Window top = topWindow();
    text += "; the active window: " + (active == 0 ? std::string("none") : named(active));
    text += "; the top window: " + (top == 0 ? std::string("none") : named(top));
    return text;
}

}  // namespace quendral::testing
