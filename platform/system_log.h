#pragma once

#include <string>
#include <string_view>

#include "platform/log.h"

namespace quendral {

// Writes to the systemd journal with the fields QUENDRAL_SUBSYSTEM
// ("app.quendral.mac") and QUENDRAL_CATEGORY, or to standard error when no
// journal takes the line.
class SystemLog final : public Log {
public:
    explicit SystemLog(std::string category);

    void write(Level level, std::string_view message) override;

    // The line written to standard error: "Quendral[chrome] error: text".
    static std::string standardErrorLine(std::string_view category, Level level, std::string_view message);

private:
    int sendToJournal(Level level, std::string_view message) const;

    std::string category_;
};

}  // namespace quendral
