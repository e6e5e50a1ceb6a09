#include "core/bridge/batch_limits.h"

#include "core/bridge/app_to_extension.h"

namespace quendral::ChromeOperations {

std::size_t encodedSize(const ChromeOperation& operation) {
    return AppToExtension::encode(operation.toJson()).size();
}

std::vector<std::vector<ChromeOperation>> batches(const std::vector<ChromeOperation>& operations,
                                                  BatchLimits limits) {
    std::vector<std::vector<ChromeOperation>> result;
    std::vector<ChromeOperation> current;
    std::size_t runningSize = 0;
    for (const ChromeOperation& operation : operations) {
        std::size_t size = limits.maxBytes;
        try {
            size = encodedSize(operation);
        } catch (const std::exception&) {
            // Unmeasurable: count it as a full batch, so it goes alone.
        }
        if (!current.empty() &&
            (runningSize + size > limits.maxBytes || current.size() >= limits.maxCount)) {
            result.push_back(std::move(current));
            current.clear();
            runningSize = 0;
        }
        current.push_back(operation);
        runningSize += size + 1;  // the separator between array elements
    }
    if (!current.empty()) result.push_back(std::move(current));
    return result;
}

}  // namespace quendral::ChromeOperations
