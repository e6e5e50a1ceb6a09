#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <sys/types.h>
#include <unistd.h>

#include "core/model/browser.h"
#include "core/support/file_descriptor.h"
#include "core/support/json_writer.h"

namespace quendral {

class BridgeConnection;

// Why the server could not start listening. `code` is the errno of the step.
class BridgeServerError : public std::runtime_error {
public:
    enum class Kind { createSocket, pathTooLong, bind, setPermissions, listen, startLoop };
    BridgeServerError(Kind kind, int code, const std::filesystem::path& path);
    Kind kind;
    int code;
    std::filesystem::path path;
};

// The application's end of the host connections: a Unix-domain socket that
// every host process connects to once, for one extension port. One thread of
// its own accepts, reads, frames and writes; every event reaches the owner on
// its main thread through `postToMain`, in the order it happened.
class ChromeBridgeServer {
public:
    using Task = std::function<void()>;
    using PostToMain = std::function<void(Task)>;
    // Connection id (a fresh UUID), the browser that started the host (a
    // catalogue entry, or null when unknown), one complete message.
    using MessageHandler =
        std::function<void(const std::string& connection, const Browser* browser, const std::string& payload)>;
    using DisconnectHandler = std::function<void(const std::string& connection)>;
    // Names the browser of a parent process by its executable.
    using BrowserForExecutable = std::function<const Browser*(const std::filesystem::path& executable)>;

    struct Options {
        // Connections from processes of other users are refused.
        uid_t allowedUser = ::geteuid();
        // Bytes waiting for a peer that does not read; past this it is closed.
        std::size_t maxQueuedBytes = 16 * 1024 * 1024;
        // Empty: the catalogue's match of Linux executable folders.
        BrowserForExecutable browserForExecutable;
        // How long accepting rests when no descriptor is free; a closed
        // connection ends the rest sooner.
        std::chrono::milliseconds acceptPause{500};
    };

    static constexpr std::size_t readSize = 65536;
    static constexpr int backlog = 8;

    explicit ChromeBridgeServer(PostToMain postToMain);
    ChromeBridgeServer(PostToMain postToMain, Options options);
    ~ChromeBridgeServer();
    ChromeBridgeServer(const ChromeBridgeServer&) = delete;
    ChromeBridgeServer& operator=(const ChromeBridgeServer&) = delete;

    // Set both before start.
    MessageHandler onMessage;
    DisconnectHandler onDisconnect;

    // Creates the socket's folder (0700) and listens on the socket (0600),
    // replacing any file there, then starts the server's thread. Throws
    // files::FileError for the folder and BridgeServerError for the socket.
    void start(const std::filesystem::path& socket);

    // Encodes and frames on the caller's thread, then queues the write.
    // Throws NativeMessageError when the message is too large for the browser.
    void sendMessage(const json::Ordered& message, const std::string& connection);

    // Queues framed bytes for a connection; nothing when it is not open.
    void send(std::string framed, const std::string& connection);

    // Ends the thread and closes every socket, without reporting anything.
    // Running processes never need it: the server listens until they end.
    void stop();

private:
    void run();
    // Milliseconds for poll to wait: until the accept pause ends, else for ever.
    int pollTimeout() const;
    void runTasks();
    void acceptPending();
    void accept(FileDescriptor socket);
    void read(BridgeConnection& connection);
    void close(const std::string& connection);
    void queue(Task task);
    void wake();

    PostToMain postToMain_;
    Options options_;
    MessageHandler messageHandler_;
    DisconnectHandler disconnectHandler_;
    FileDescriptor listener_;
    FileDescriptor wake_;
    std::thread thread_;
    std::atomic<bool> stopping_ = false;
    std::mutex tasksMutex_;
    std::vector<Task> tasks_;
    // Touched on the server's thread only.
    std::map<std::string, std::unique_ptr<BridgeConnection>> connections_;
    // Set while accepting rests; kept as a deadline so that traffic on other
    // connections cannot keep the pause from ending.
    std::optional<std::chrono::steady_clock::time_point> acceptPausedUntil_;
    std::vector<char> readBuffer_;
};

}  // namespace quendral
