#include "core/bridge/batch_limits.h"

#include "core/bridge/app_to_extension.h"

#include <optional>
#include <string_view>

namespace quendral::ChromeOperations {

std::size_t encodedSize(const ChromeOperation& operation) {
    return AppToExtension::encode(operation.toJson()).size();
}

std::vector<std::vector<ChromeOperation>> batches(const std::vector<ChromeOperation>& operations,
                                                  BatchLimits limits) {
    std::vector<std::vector<ChromeOperation>> result;
    std::vector<ChromeOperation> current;
    // Encoding every operation to measure it costs as much as sending it;
    // a bound decides instead wherever it leaves no doubt, and the batch is
    // measured only once it may come near the limit.
    std::size_t runningBound = 0;
    std::optional<std::size_t> runningSize;  // once measured
    auto measured = [&](const ChromeOperation& operation) {
        try {
            return encodedSize(operation);
        } catch (const std::exception&) {
            return limits.maxBytes;  // unmeasurable: counted as a full batch, so it goes alone
        }
    };
    for (const ChromeOperation& operation : operations) {
        std::size_t bound = sizeBound(operation);
        std::optional<std::size_t> size;
        bool cut = !current.empty() && current.size() >= limits.maxCount;
        if (!cut && !current.empty() && (runningSize || runningBound + bound > limits.maxBytes)) {
            if (!runningSize) {
                runningSize = 0;
                for (const ChromeOperation& earlier : current) *runningSize += measured(earlier) + 1;
            }
            size = measured(operation);
            cut = *runningSize + *size > limits.maxBytes;
        }
        if (cut) {
            result.push_back(std::move(current));
            current.clear();
            runningBound = 0;
            runningSize.reset();
            size.reset();
        }
        current.push_back(operation);
        runningBound += bound + 1;  // the separator between array elements
        if (runningSize) *runningSize += (size ? *size : measured(operation)) + 1;
    }
    if (!current.empty()) result.push_back(std::move(current));
    return result;
}

std::size_t sizeBound(const ChromeOperation& operation) {
    // Keys, numbers and punctuation stay within the allowance; a text byte
    // becomes at most six (an escape), plus its quotes and a comma.
    constexpr std::size_t allowance = 160;
    std::size_t bound = allowance;
    auto text = [&](std::string_view value) { bound += 6 * value.size() + 3; };
    auto optionalText = [&](const std::optional<std::string>& value) {
        if (value) text(*value);
    };
    if (const auto* create = operation.as<ChromeOperation::Create>()) {
        text(create->ref);
        text(create->parent.value);
        text(create->title);
        optionalText(create->url);
    } else if (const auto* update = operation.as<ChromeOperation::Update>()) {
        text(update->id);
        optionalText(update->title);
        optionalText(update->url);
    } else if (const auto* move = operation.as<ChromeOperation::Move>()) {
        text(move->id);
        text(move->parent.value);
    } else if (const auto* remove = operation.as<ChromeOperation::Remove>()) {
        text(remove->id);
        for (const std::string& id : remove->expected) text(id);
    }
    return bound;
}

}  // namespace quendral::ChromeOperations
