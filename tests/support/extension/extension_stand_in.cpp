/*
 * Runs a FakeExtension against a real host process. start sends the hello, then a serving thread
 * reads frames from the host and answers them. mutex_ serialises use of the extension and every
 * write to the host's input between the test thread and the serving thread. progressMutex_ and
 * progressed_ count the frames handled and mark the port's end for waiters. The destructor closes
 * the port, waits up to five seconds for the host, kills it when it lingers, then joins the
 * thread.
 */
#include "tests/support/extension/extension_stand_in.h"

#include <cstdint>

#include "core/bridge/native_message_framer.h"

namespace quendral::testing {

ExtensionStandIn::ExtensionStandIn(const HostProcess::Options& host, FakeExtension extension, Switches switches)
    : host_(host), extension_(std::move(extension)), switches_(switches) {}

ExtensionStandIn::ExtensionStandIn(const HostProcess::Options& host, FakeExtension::Settings settings)
    : ExtensionStandIn(host, FakeExtension(std::move(settings)), Switches{}) {}

ExtensionStandIn::~ExtensionStandIn() {
    closePort();
    // The host exiting, or being killed, ends its output, which lets the serving loop stop before
    // the join.
    if (!host_.waitForExit(std::chrono::seconds(5))) host_.kill();
    if (serving_.joinable()) serving_.join();
}

void ExtensionStandIn::start() {
    std::string hello = withExtension([](FakeExtension& extension) { return extension.hello(); });
    {
        std::lock_guard lock(mutex_);
        // The hello is written before the serving thread exists, so it always comes before any
        // reply.
        deliver({hello});
    }
    serving_ = std::thread([this] { serve(); });
}

void ExtensionStandIn::closePort() {
    std::lock_guard lock(mutex_);
    host_.closeInput();
}

void ExtensionStandIn::releaseReplies() {
    std::lock_guard lock(mutex_);
    for (const std::string& reply : held_) deliver({reply});
    held_.clear();
}

void ExtensionStandIn::send(const std::vector<std::string>& payloads) {
    std::lock_guard lock(mutex_);
    host_.channel().writeFrames(payloads);
}

void ExtensionStandIn::sendOversizeHeader() {
    // The header announces one byte more than maxFromChrome; it goes out as raw bytes in host byte
    // order with no payload.
    std::uint32_t length = NativeMessageFramer::maxFromChrome + 1;
    std::lock_guard lock(mutex_);
    host_.channel().writeBytes({reinterpret_cast<const char*>(&length), sizeof length});
}

bool ExtensionStandIn::waitForRequests(std::size_t count, std::chrono::milliseconds timeout) {
    std::unique_lock lock(progressMutex_);
    // handled_ counts every frame read: answered, dropped, held or oversized.
    return progressed_.wait_for(lock, timeout, [&] { return handled_ >= count; });
}

bool ExtensionStandIn::waitForPortEnd(std::chrono::milliseconds timeout) {
    // Before start there is no serving thread to set ended_, so the channel is asked directly.
    if (!serving_.joinable()) return host_.channel().waitForEnd(timeout);
    std::unique_lock lock(progressMutex_);
    return progressed_.wait_for(lock, timeout, [this] { return ended_; });
}

void ExtensionStandIn::progress(bool ended) {
    {
        std::lock_guard lock(progressMutex_);
        if (ended) {
            ended_ = true;
        } else {
            ++handled_;
        }
    }
    // Waiters are notified after the lock is released, so they can take it at once.
    progressed_.notify_all();
}

void ExtensionStandIn::serve() {
    FrameChannel& channel = host_.channel();
    while (!channel.ended()) {
        std::optional<std::string> payload = channel.readFrame(std::chrono::hours(1));
        // A read that brings nothing sends the loop back to check whether the channel ended.
        if (!payload) continue;
        // A payload over maxToChrome closes the port, as a browser would, and gets no answer, but
        // it still counts as handled.
        if (payload->size() > NativeMessageFramer::maxToChrome) {
            portBroken_ = true;
            closePort();
        } else {
            answer(*payload);
        }
        progress(/*ended=*/false);
    }
    // Marked after the loop ends, so waitForPortEnd returns only once reading has stopped.
    progress(/*ended=*/true);
}

void ExtensionStandIn::answer(const std::string& payload) {
    std::lock_guard lock(mutex_);
    std::vector<std::string> replies = extension_.handle(payload);
    // The extension has already handled the apply and changed its state, but the input closes
    // instead of the reply going out; this switch is checked before the others.
    if (switches_.closeDuringApply && extension_.received().back() == "apply") {
        host_.closeInput();
    } else if (switches_.neverReply || replies.empty()) {
        return;
    } else if (switches_.holdReplies) {
        held_.insert(held_.end(), replies.begin(), replies.end());
    } else {
        deliver(replies);
    }
}

// Called with mutex_ held.
void ExtensionStandIn::deliver(const std::vector<std::string>& payloads) {
    FrameChannel& channel = host_.channel();
    // bytewise writes one byte at a time, which makes the host put frames together from partial
    // reads; joined sends all of one request's replies in a single write.
    switch (switches_.delivery) {
        case Switches::Delivery::whole:
            for (const std::string& payload : payloads) channel.writeFrame(payload);
            break;
        case Switches::Delivery::bytewise:
            for (const std::string& payload : payloads) channel.writeFrame(payload, /*bytewise=*/true);
            break;
        case Switches::Delivery::joined:
            channel.writeFrames(payloads);
            break;
    }
}

}  // namespace quendral::testing
