// Stands in for the application when the host launches it: reports what it
// inherited (arguments, descriptors, session, parent, signal handling) into
// "fake-application.json" in the support folder, then listens on the bridge
// socket and sends every message straight back, until it is killed or a
// minute has passed.

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "app/bridge/chrome_bridge_server.h"
#include "core/bridge/native_message_framer.h"
#include "core/model/bridge.h"
#include "core/support/atomic_file.h"
#include "tests/support/platform/fake_executor.h"

namespace {

nlohmann::json inheritedState() {
    nlohmann::json descriptors = nlohmann::json::object();
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        std::filesystem::path target = std::filesystem::read_symlink(entry.path(), error);
        descriptors[entry.path().filename().string()] = error ? "" : target.string();
    }
    struct sigaction pipeAction {};
    ::sigaction(SIGPIPE, nullptr, &pipeAction);
    return {{"pid", ::getpid()},
            {"parent", ::getppid()},
            {"session", ::getsid(0)},
            {"sigpipeDefault", pipeAction.sa_handler == SIG_DFL},
            {"workingDirectory", std::filesystem::current_path(error).string()},
            {"descriptors", descriptors}};
}

}  // namespace

int main(int argc, char** argv) {
    using namespace quendral;
    // Read before anything of this program opens a descriptor.
    nlohmann::json state = inheritedState();
    state["arguments"] = std::vector<std::string>(argv + std::min(argc, 1), argv + argc);
    UserPaths paths = UserPaths::fromEnvironment();
    files::writeAtomically(Bridge::supportDirectory(paths) / "fake-application.json", state.dump());

    quendral::testing::FakeExecutor mainThread;
    ChromeBridgeServer server([&mainThread](ChromeBridgeServer::Task task) { mainThread.post(std::move(task)); });
    server.onMessage = [&server](const std::string& connection, const Browser*, const std::string& payload) {
        server.send(NativeMessageFramer::frame(payload), connection);
    };
    server.start(Bridge::socketURL(paths));
    mainThread.runUntil([] { return false; }, std::chrono::minutes(1));
}
