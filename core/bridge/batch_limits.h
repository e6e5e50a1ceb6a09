#pragma once

#include <cstddef>
#include <vector>

#include "core/model/chrome_operation.h"

namespace quendral {

// How much one apply request may carry.
struct BatchLimits {
    std::size_t maxBytes = 0;  // bytes of encoded operations, one separator byte each
    std::size_t maxCount = 0;  // operations

    static const BatchLimits standard;  // 786432 bytes, 500 operations

    friend bool operator==(const BatchLimits&, const BatchLimits&) = default;
};

inline constexpr BatchLimits BatchLimits::standard{786432, 500};

namespace ChromeOperations {

// Cuts the operations, in order, into batches within the limits. Each is
// measured as it is written inside an apply message. The first operation of a
// batch is always taken, so one larger than maxBytes makes a batch of its own.
std::vector<std::vector<ChromeOperation>> batches(const std::vector<ChromeOperation>& operations,
                                                  BatchLimits limits);

// The bytes of one operation inside an apply message.
std::size_t encodedSize(const ChromeOperation& operation);
// Bytes its encoding never exceeds, found without encoding it.
std::size_t sizeBound(const ChromeOperation& operation);

}  // namespace ChromeOperations

}  // namespace quendral
