#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/extension/fake_extension.h"
#include "tests/support/extension/host_process.h"

namespace quendral::testing {

// A Chrome-family browser running the extension in one profile: it starts the
// real host as the browser does, stays its parent, says hello and answers the
// application's requests on a thread of its own, with switches for tests.
class ExtensionStandIn {
public:
    struct Switches {
        enum class Delivery {
            whole,     // one write per message
            bytewise,  // one write per byte
            joined,    // the messages answering one request in one write
        };
        bool neverReply = false;
        // Replies wait until releaseReplies().
        bool holdReplies = false;
        // An apply runs, then the port closes before the reply (a crash).
        bool closeDuringApply = false;
        Delivery delivery = Delivery::whole;
    };

    ExtensionStandIn(const HostProcess::Options& host, FakeExtension extension, Switches switches);
    ExtensionStandIn(const HostProcess::Options& host, FakeExtension::Settings settings);
    // Closes the port and waits for the host, killing it when it lingers.
    ~ExtensionStandIn();
    ExtensionStandIn(const ExtensionStandIn&) = delete;
    ExtensionStandIn& operator=(const ExtensionStandIn&) = delete;

    // Says hello, then answers until the port ends.
    void start();
    // The extension's port closes: the host's standard input ends.
    void closePort();
    // Sends the replies held back so far, in order.
    void releaseReplies();
    // Messages of the extension's own (one write when several).
    void send(const std::vector<std::string>& payloads);
    // A header announcing more than the application accepts.
    void sendOversizeHeader();
    // Waits until `count` messages from the application were answered (or
    // dropped, or held, as the switches say).
    bool waitForRequests(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(20));
    // Waits until the port ended (the host's output closed).
    bool waitForPortEnd(std::chrono::milliseconds timeout = std::chrono::seconds(20));

    // Runs `action` on the extension while no request is being answered.
    template <typename Action>
    auto withExtension(Action action) {
        std::lock_guard lock(mutex_);
        return action(extension_);
    }

    HostProcess& host() { return host_; }
    // The application sent a message over 1 MiB, which breaks a browser's port.
    bool portBroken() const { return portBroken_; }

private:
    void serve();
    void answer(const std::string& payload);
    void progress(bool ended);
    void deliver(const std::vector<std::string>& payloads);

    HostProcess host_;
    FakeExtension extension_;
    Switches switches_;
    std::mutex mutex_;  // the extension, the held replies and the host's input
    std::vector<std::string> held_;
    std::thread serving_;
    std::mutex progressMutex_;
    std::condition_variable progressed_;
    std::size_t handled_ = 0;
    bool ended_ = false;
    std::atomic<bool> portBroken_ = false;
};

}  // namespace quendral::testing
