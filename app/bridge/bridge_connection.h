#pragma once

#include <cstddef>
#include <deque>
#include <span>
#include <string>
#include <vector>

#include "core/bridge/native_message_framer.h"
#include "core/model/browser.h"
#include "core/support/file_descriptor.h"

namespace quendral {

// One accepted host process: its non-blocking socket, the framer of what it
// sends and the bytes still to write to it. Used on the server's thread only.
class BridgeConnection {
public:
    struct ReadResult {
        bool open = true;                   // false: the connection must close
        std::vector<std::string> payloads;  // complete messages, in stream order
    };

    BridgeConnection(std::string id, FileDescriptor socket, const Browser* browser, std::size_t maxQueuedBytes);

    const std::string& id() const { return id_; }
    const Browser* browser() const { return browser_; }
    int fd() const { return socket_.get(); }
    bool wantsToWrite() const { return !outgoing_.empty(); }

    // One read into `buffer`. The end of the stream, a read error or a frame
    // past the framer's limit closes; payloads of that same read are dropped.
    ReadResult readAvailable(std::span<char> buffer);

    // Queues framed bytes and writes what the socket takes now. False when the
    // connection must close: a write failed (the peer would see a broken
    // frame) or the peer stopped reading and the queue passed its limit.
    bool write(std::string framed);

    // Writes queued bytes while the socket takes them; false as for write.
    bool flush();

private:
    std::string id_;
    FileDescriptor socket_;
    const Browser* browser_;
    std::size_t maxQueuedBytes_;
    NativeMessageFramer framer_;
    std::deque<std::string> outgoing_;
    std::size_t writtenOfFront_ = 0;
    std::size_t queuedBytes_ = 0;
};

}  // namespace quendral
