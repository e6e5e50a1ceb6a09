#pragma once

#include <string_view>

namespace quendral {

// Where the application's log lines go; one log per category ("status",
// "chrome", "sync"). Injected so tests can read what was logged.
class Log {
public:
    enum class Level { debug, info, notice, error, fault };

    virtual ~Log() = default;

    virtual void write(Level level, std::string_view message) = 0;

    // The everyday level ("default" in the unified log's terms).
    void notice(std::string_view message) { write(Level::notice, message); }
    void error(std::string_view message) { write(Level::error, message); }
};

}  // namespace quendral
