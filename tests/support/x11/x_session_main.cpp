// A test run under X as a program of its own, for a test that kills one in
// the middle: starts an X session and, on it, the program given, in a home
// of its own, all under FOLDER. Once the program has a window up it writes
// "ready" on a line and waits to be killed.
//   x-session FOLDER PROGRAM [ARGUMENT...]

#include <chrono>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <thread>

#include <unistd.h>

#include "tests/support/extension/host_process.h"
#include "tests/support/x11/x_session.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using quendral::testing::HostProcess;
using quendral::testing::XSession;
using quendral::testing::XWindows;

// Far more than a window takes to come up, even on a loaded machine.
constexpr std::chrono::seconds windowLimit = 100s;

void waitForAWindow(HostProcess& program, const XWindows& screen) {
    auto deadline = std::chrono::steady_clock::now() + windowLimit;
    while (screen.managedWindowsOf(program.pid()).empty()) {
        if (program.waitForExit(0ms)) throw std::runtime_error("the program ended before it showed a window");
        if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("the program shows no window");
        std::this_thread::sleep_for(10ms);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: x-session FOLDER PROGRAM [ARGUMENT...]\n";
        return 2;
    }
    const fs::path folder = argv[1];
    try {
        XSession session(folder / "x");
        XWindows screen(session.display());
        HostProcess::Options options;
        options.host = argv[2];
        options.arguments.assign(argv + 3, argv + argc);
        options.environment = quendral::testing::ownHomeEnvironment(folder / "home");
        fs::create_directories(folder / "home" / "run");
        for (const auto& [name, value] : session.environment()) options.environment[name] = value;
        options.outputFile = folder / "program.log";
        HostProcess program(options);
        waitForAWindow(program, screen);
        std::cout << "ready" << std::endl;
        for (;;) ::pause();
    } catch (const std::exception& error) {
        std::cerr << "x-session: " << error.what() << "\n";
        return 1;
    }
}
