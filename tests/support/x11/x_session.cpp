#include "tests/support/x11/x_session.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

extern char** environ;

namespace quendral::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// How long the server or the window manager may take to start or to end:
// far more than either needs, even on a loaded machine.
constexpr std::chrono::seconds startLimit = 60s;
constexpr std::chrono::seconds endLimit = 10s;

std::string readLog(const fs::path& log) {
    std::ifstream file(log);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Starts `arguments` with this process's environment and `overrides` on top:
// standard input from /dev/null, standard output to `output` (to the log
// when -1), standard error to the log, no other descriptor.
pid_t spawn(std::vector<std::string> arguments, const std::map<std::string, std::string>& overrides, int output,
            const fs::path& log) {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        std::string text(*entry);
        if (!overrides.contains(text.substr(0, text.find('=')))) environment.push_back(std::move(text));
    }
    for (const auto& [name, value] : overrides) environment.push_back(name + "=" + value);
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);

    int logFile = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (logFile < 0 || null < 0) throw std::runtime_error("cannot open " + log.string() + " or /dev/null");
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(null, STDIN_FILENO);
        ::dup2(output >= 0 ? output : logFile, STDOUT_FILENO);
        ::dup2(logFile, STDERR_FILENO);
        ::close_range(3, ~0U, 0);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(logFile);
    ::close(null);
    if (pid < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    return pid;
}

bool exited(pid_t pid) {
    int status = 0;
    return ::waitpid(pid, &status, WNOHANG) == pid;
}

void requireInstalled(const char* program) {
    if (::access(program, X_OK) != 0) {
        throw std::runtime_error(std::string(program) + " is missing: script/install-dependencies installs it");
    }
}

// The display number Xvfb writes to `pipe` once it listens (-displayfd).
std::string displayNumber(int pipe) {
    std::string text;
    auto deadline = std::chrono::steady_clock::now() + startLimit;
    while (text.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd ready{pipe, POLLIN, 0};
        if (::poll(&ready, 1, 100) <= 0) continue;
        char buffer[32];
        ssize_t got = ::read(pipe, buffer, sizeof buffer);
        if (got <= 0) break;  // it ended without a display
        text.append(buffer, static_cast<std::size_t>(got));
    }
    std::size_t end = text.find('\n');
    return end == std::string::npos || end == 0 ? std::string() : text.substr(0, end);
}

}  // namespace

XSession::XSession(const fs::path& folder) : folder_(folder) {
    requireInstalled(serverProgram);
    requireInstalled(windowManagerProgram);
    fs::create_directories(folder_);
    try {
        std::array<int, 2> pipe{};
        if (::pipe2(pipe.data(), O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        server_ = spawn({serverProgram, "-displayfd", "1", "-screen", "0", "1280x800x24", "-nolisten", "tcp"}, {},
                        pipe[1], folder_ / "xvfb.log");
        ::close(pipe[1]);
        std::string number = displayNumber(pipe[0]);
        ::close(pipe[0]);
        if (number.empty()) throw std::runtime_error("Xvfb did not start:\n" + readLog(folder_ / "xvfb.log"));
        display_ = ":" + number;

        // Openbox names itself on the screen before it handles requests: a
        // window mapped in between would stay unmapped. The command it runs
        // once started says when it does.
        const fs::path started = folder_ / "openbox-started";
        fs::remove(started);
        windowManager_ = spawn({windowManagerProgram, "--sm-disable", "--startup",
                                "/usr/bin/touch '" + started.string() + "'"},
                               {{"DISPLAY", display_}, {"HOME", folder_.string()}}, -1, folder_ / "openbox.log");
        XWindows windows(display_);
        auto deadline = std::chrono::steady_clock::now() + startLimit;
        while (!fs::exists(started) || !windows.windowManagerRuns()) {
            if (exited(windowManager_)) {
                windowManager_ = -1;
                throw std::runtime_error("openbox ended at start:\n" + readLog(folder_ / "openbox.log"));
            }
            if (std::chrono::steady_clock::now() > deadline) {
                throw std::runtime_error("openbox does not manage the screen:\n" +
                                         readLog(folder_ / "openbox.log"));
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
    end(windowManager_);
    end(server_);
}

void XSession::end(pid_t& pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    auto deadline = std::chrono::steady_clock::now() + endLimit;
    bool ended = false;
    while (!(ended = exited(pid)) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
    if (!ended) {
        ::kill(pid, SIGKILL);
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    pid = -1;
}

std::map<std::string, std::string> XSession::environment() const {
    return {{"DISPLAY", display_}, {"QT_QPA_PLATFORM", "xcb"}};
}

XWindows::XWindows(const std::string& display) {
    int screenNumber = 0;
    connection_ = xcb_connect(display.c_str(), &screenNumber);
    if (xcb_connection_has_error(connection_) != 0) {
        xcb_disconnect(connection_);
        throw std::runtime_error("cannot connect to the X display " + display);
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    for (int skipped = 0; skipped < screenNumber && screens.rem > 0; ++skipped) xcb_screen_next(&screens);
    root_ = screens.data->root;

    const std::array<std::pair<const char*, std::uint32_t*>, 7> atoms{{
        {"WM_STATE", &wmState_},
        {"_NET_ACTIVE_WINDOW", &netActiveWindow_},
        {"_NET_CLIENT_LIST_STACKING", &netClientListStacking_},
        {"_NET_WM_PID", &netWmPid_},
        {"_NET_SUPPORTING_WM_CHECK", &netSupportingWmCheck_},
        {"_NET_WM_NAME", &netWmName_},
        {"UTF8_STRING", &utf8String_},
    }};
    std::array<xcb_intern_atom_cookie_t, atoms.size()> cookies{};
    for (std::size_t i = 0; i < atoms.size(); ++i) {
        cookies[i] = xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(atoms[i].first)),
                                     atoms[i].first);
    }
    for (std::size_t i = 0; i < atoms.size(); ++i) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection_, cookies[i], nullptr);
        if (reply != nullptr) *atoms[i].second = reply->atom;
        std::free(reply);
    }
}

XWindows::~XWindows() {
    xcb_disconnect(connection_);
}

std::vector<std::uint32_t> XWindows::cardinals(Window window, std::uint32_t property) const {
    xcb_get_property_cookie_t cookie = xcb_get_property(connection_, 0, window, property, XCB_ATOM_ANY, 0, 1024);
    xcb_generic_error_t* error = nullptr;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(connection_, cookie, &error);
    std::free(error);
    std::vector<std::uint32_t> values;
    if (reply != nullptr && reply->format == 32) {
        const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
        values.assign(data, data + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    return values;
}

std::string XWindows::text(Window window, std::uint32_t property) const {
    xcb_get_property_cookie_t cookie = xcb_get_property(connection_, 0, window, property, XCB_ATOM_ANY, 0, 1024);
    xcb_generic_error_t* error = nullptr;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(connection_, cookie, &error);
    std::free(error);
    std::string value;
    if (reply != nullptr && reply->format == 8) {
        value.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                     static_cast<std::size_t>(xcb_get_property_value_length(reply)));
    }
    std::free(reply);
    return value;
}

bool XWindows::windowManagerRuns() const {
    std::vector<std::uint32_t> check = cardinals(root_, netSupportingWmCheck_);
    if (check.empty()) return false;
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
    for (Window child : below) {
        // A managed window is a client's own (ICCCM): nothing of it lies below.
        if (state(child)) {
            std::vector<std::uint32_t> owner = cardinals(child, netWmPid_);
            if (!owner.empty() && owner.front() == static_cast<std::uint32_t>(pid)) found.push_back(child);
        } else {
            collect(child, pid, found);
        }
    }
}

std::vector<XWindows::Window> XWindows::managedWindowsOf(pid_t pid) const {
    std::vector<Window> found;
    collect(root_, pid, found);
    return found;
}

std::optional<XWindows::State> XWindows::state(Window window) const {
    std::vector<std::uint32_t> values = cardinals(window, wmState_);
    if (values.empty()) return std::nullopt;
    return static_cast<State>(values.front());
}

XWindows::Window XWindows::activeWindow() const {
    std::vector<std::uint32_t> values = cardinals(root_, netActiveWindow_);
    return values.empty() ? 0 : values.front();
}

XWindows::Window XWindows::topWindow() const {
    std::vector<std::uint32_t> values = cardinals(root_, netClientListStacking_);
    return values.empty() ? 0 : values.back();
}

std::string XWindows::title(Window window) const {
    std::string name = text(window, netWmName_);
    return name.empty() ? text(window, XCB_ATOM_WM_NAME) : name;
}

XWindows::Window XWindows::openWindow(const std::string& title) {
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    const xcb_screen_t* screen = screens.data;
    for (; screens.rem > 0; xcb_screen_next(&screens)) {
        if (screens.data->root == root_) screen = screens.data;
    }
    Window window = xcb_generate_id(connection_);
    const std::uint32_t background = screen->white_pixel;
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, root_, 100, 100, 640, 480, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL, &background);
    auto setText = [&](std::uint32_t property, std::uint32_t type, const std::string& value) {
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, property, type, 8,
                            static_cast<std::uint32_t>(value.size()), value.data());
    };
    setText(XCB_ATOM_WM_NAME, XCB_ATOM_STRING, title);
    setText(netWmName_, utf8String_, title);
    setText(XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, std::string("work\0Work\0", 10));
    // WM_HINTS: it takes the keyboard (input) and starts normal (state).
    const std::array<std::uint32_t, 9> hints{1 | 2, 1, static_cast<std::uint32_t>(State::normal), 0, 0, 0, 0, 0, 0};
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32,
                        static_cast<std::uint32_t>(hints.size()), hints.data());
    xcb_map_window(connection_, window);
    xcb_flush(connection_);
    return window;
}

std::string XWindows::describe(Window window) const {
    auto named = [&](Window which) {
        char id[16];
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
    Window active = activeWindow();
    Window top = topWindow();
    text += "; the active window: " + (active == 0 ? std::string("none") : named(active));
    text += "; the top window: " + (top == 0 ? std::string("none") : named(top));
    return text;
}

}  // namespace quendral::testing
