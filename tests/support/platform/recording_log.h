#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/log.h"

namespace quendral::testing {

// Keeps every line written, for tests to read.
class RecordingLog final : public Log {
public:
    struct Line {
        Level level;
        std::string message;
        friend bool operator==(const Line&, const Line&) = default;
    };

    void write(Level level, std::string_view message) override { lines.push_back({level, std::string(message)}); }

    std::vector<Line> lines;
};

}  // namespace quendral::testing
