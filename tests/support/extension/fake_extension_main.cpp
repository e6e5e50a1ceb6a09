// A browser with the extension, as a program of its own: it starts the host
// given by --host as its child, says hello and answers the application until
// the host ends, then exits with the host's status. Options:
//   --profile ID | --no-profile   the profile id of the hello ("P1" by default)
//   --version TEXT                the extension's version ("1.0.0")
//   --never-reply                 answer nothing
//   --reply-late MS               hold every reply back for MS milliseconds
//   --close-during-apply          apply, then close the port without replying
//   --bytewise | --joined         one write per byte, or replies joined
//   --oversize-header             after the hello, announce a message too large
//   --refuse-url URL              a URL this browser cannot store (repeatable)
//   --changed-after-apply         send "changed" after each apply

#include <cstdlib>
#include <iostream>
#include <string_view>
#include <thread>

#include "tests/support/extension/extension_stand_in.h"

namespace {

using quendral::testing::ExtensionStandIn;
using quendral::testing::FakeExtension;
using quendral::testing::HostProcess;

[[noreturn]] void usage(std::string_view problem) {
    std::cerr << "fake-extension: " << problem << "\n";
    std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
    HostProcess::Options host;
    FakeExtension::Settings settings;
    ExtensionStandIn::Switches switches;
    std::optional<int> replyLate;
    bool oversizeHeader = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view option = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) usage(std::string(option) + " needs a value");
            return argv[++i];
        };
        if (option == "--host") host.host = value();
        else if (option == "--profile") settings.profile = value();
        else if (option == "--no-profile") settings.profile.reset();
        else if (option == "--version") settings.version = value();
        else if (option == "--never-reply") switches.neverReply = true;
        else if (option == "--reply-late") replyLate = std::atoi(value().c_str());
        else if (option == "--close-during-apply") switches.closeDuringApply = true;
        else if (option == "--bytewise") switches.delivery = ExtensionStandIn::Switches::Delivery::bytewise;
        else if (option == "--joined") switches.delivery = ExtensionStandIn::Switches::Delivery::joined;
        else if (option == "--oversize-header") oversizeHeader = true;
        else if (option == "--refuse-url") settings.refusedURLs.insert(value());
        else if (option == "--changed-after-apply") settings.changedAfterApply = true;
        else usage("unknown option " + std::string(option));
    }
    if (host.host.empty()) usage("--host is required");
    switches.holdReplies = replyLate.has_value();

    ExtensionStandIn browser(host, FakeExtension(settings), switches);
    browser.start();
    if (oversizeHeader) browser.sendOversizeHeader();
    while (!browser.waitForPortEnd(std::chrono::milliseconds(replyLate.value_or(60'000)))) {
        if (replyLate) browser.releaseReplies();
    }
    std::optional<int> status = browser.host().waitForExit();
    std::cerr << browser.host().errorOutput();
    return status.value_or(1);
}
