/*
 * Wires a ChromeHub to fakes for tests. start builds a FakeHubServer carrying startError, keeps a
 * raw pointer to it and hands ownership to the hub along with the shared executors, clock,
 * defaults, log and paths. receive, disconnect and hello go through that server and then settle,
 * so the posted handler has run when they return.
 */
#include "tests/support/hub/hub_testbed.h"

namespace quendral::testing {

// Works because folder is declared before defaults, so its path exists first.
HubTestbed::HubTestbed() : defaults(std::make_unique<UserDefaults>(folder / "defaults.json")) {}

HubTestbed::~HubTestbed() {
    // Destroyed before the members it borrows from go away.
    hub.reset();
    // Ends whatever the hub left to finish, so no request stays open.
    main.runAll();
}

ChromeHub& HubTestbed::start() {
    auto fake = std::make_unique<FakeHubServer>(main);
    fake->startError = startError;
    // Set only here, so receive, disconnect and hello need start to have run first.
    server = fake.get();
    hub = std::make_unique<ChromeHub>(ChromeHub::Services{.server = std::move(fake),
                                                          .main = main,
                                                          .background = background,
                                                          .clock = clock,
                                                          .defaults = *defaults,
                                                          .log = log,
                                                          .socket = folder / "bridge.sock",
                                                          .paths = paths});
    return *hub;
}

void HubTestbed::receive(const std::string& connection, const nlohmann::json& message, const Browser* browser) {
    server->deliver(connection, message, browser);
    settle();
}

void HubTestbed::disconnect(const std::string& connection) {
    server->disconnect(connection);
    settle();
}

void HubTestbed::hello(const std::string& connection, const std::optional<std::string>& profile,
                       const Browser* browser, const std::optional<std::string>& version) {
    nlohmann::json message = {{"type", "hello"}};
    if (profile) message["profile"] = *profile;
    if (version) message["version"] = *version;
    receive(connection, message, browser);
}

void HubTestbed::settle() {
    main.runAll();
}

void HubTestbed::runBackground() {
    background.runPending();
    settle();
}

}  // namespace quendral::testing
