/*
 * Tests ChromeOperations::batches, which cuts operations into consecutive batches under the byte
 * and count limits of BatchLimits, and also tests the size measures it uses. Each operation costs
 * its encoded size plus one byte for a comma, and an operation too big for the byte limit still
 * travels alone in its own batch. Fixed cases name the expected batch lengths, a broad case
 * compares against a reference that measures every operation, and the last test matches measured
 * bytes against real Apply messages.
 */
#include "core/bridge/batch_limits.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/bridge/app_to_extension.h"

namespace quendral {
namespace {

using Operations = std::vector<ChromeOperation>;

// Ids differ by index, so neighbouring operations stay distinct when batches are joined and
// compared.
ChromeOperation small(int i) {
    return ChromeOperation::update(std::to_string(i), "t", std::nullopt);
}

// An update whose encoded form has exactly `size` bytes.
ChromeOperation ofSize(const std::string& id, std::size_t size) {
    // Title characters 'x' need no escaping, so each adds one byte to the empty update's size;
    // size must be at least that overhead or the subtraction wraps.
    std::size_t overhead = ChromeOperations::encodedSize(ChromeOperation::update(id, "", std::nullopt));
    return ChromeOperation::update(id, std::string(size - overhead, 'x'), std::nullopt);
}

std::vector<std::size_t> batchSizes(const std::vector<Operations>& batches) {
    std::vector<std::size_t> sizes;
    for (const Operations& batch : batches) sizes.push_back(batch.size());
    return sizes;
}

// Comparing the concatenation with the input proves nothing was dropped, repeated or reordered.
Operations joined(const std::vector<Operations>& batches) {
    Operations all;
    for (const Operations& batch : batches) all.insert(all.end(), batch.begin(), batch.end());
    return all;
}

struct BatchCase {
    const char* name;
    Operations operations;
    BatchLimits limits;
    std::vector<std::size_t> expectedSizes;
};

Operations manySmall(int count) {
    Operations operations;
    for (int i = 0; i < count; ++i) operations.push_back(small(i));
    return operations;
}

class BatchesTest : public testing::TestWithParam<BatchCase> {};

TEST_P(BatchesTest, CutsInOrderWithinTheLimits) {
    const BatchCase& c = GetParam();
    auto batches = ChromeOperations::batches(c.operations, c.limits);
    EXPECT_EQ(batchSizes(batches), c.expectedSizes);
    EXPECT_EQ(joined(batches), c.operations);
}

// BatchLimits takes maxBytes, then maxCount. The standard limits hold 500 operations per batch,
// since 1001 small ones cut into 500, 500 and 1. Under a 200-byte limit, two 100-byte operations
// cost 100 + 1 + 100 = 201 bytes and must split.
INSTANTIATE_TEST_SUITE_P(
    Cases, BatchesTest,
    testing::Values(
        BatchCase{"Empty", {}, BatchLimits::standard, {}},
        BatchCase{"OneThousandAndOneSmall", manySmall(1001), BatchLimits::standard, {500, 500, 1}},
        BatchCase{"ExactlyTheCount", manySmall(500), BatchLimits::standard, {500}},
        BatchCase{"FourHundredThousandBytesEach",
                  {ofSize("1", 400000), ofSize("2", 400000), ofSize("3", 400000)},
                  BatchLimits::standard, {1, 1, 1}},
        BatchCase{"OversizeAloneBetweenNeighbours",
                  {small(1), small(2), ofSize("big", 900000), small(3), small(4)},
                  BatchLimits::standard, {2, 1, 2}},
        // 99 + 1 + 100 = 200 fits; the next would make 301.
        BatchCase{"SeparatorByteCounts", {ofSize("1", 99), ofSize("2", 100), ofSize("3", 100)},
                  BatchLimits{200, 500}, {2, 1}},
        BatchCase{"SeparatorByteTipsTheBalance", {ofSize("1", 100), ofSize("2", 100)}, BatchLimits{200, 500},
                  {1, 1}},
        BatchCase{"CountOfOne", manySmall(3), BatchLimits{786432, 1}, {1, 1, 1}}),
    [](const auto& info) { return info.param.name; });

// Every operation measured by its encoding: where the batches must be cut.
std::vector<std::size_t> measuredCuts(const Operations& operations, BatchLimits limits) {
    // This is the reference cut. running holds the bytes of the open batch, with one separator
    // counted per operation. A new batch opens when the open one is non-empty and this operation
    // would pass maxBytes, or when the open batch already holds maxCount. With limits 200/500 and
    // sizes 99, 100, 100, running reaches 100, then 201, and 201 + 100 > 200 cuts, giving 2, 1.
    std::vector<std::size_t> sizes;
    std::size_t running = 0;
    for (const ChromeOperation& operation : operations) {
        std::size_t size = ChromeOperations::encodedSize(operation);
        if (!sizes.empty() && sizes.back() > 0 && (running + size > limits.maxBytes || sizes.back() >= limits.maxCount)) {
            sizes.push_back(0);
            running = 0;
        }
        if (sizes.empty()) sizes.push_back(0);
        ++sizes.back();
        running += size + 1;
    }
    return sizes;
}

TEST(BatchesTest, CutWhereMeasuringEveryOperationWouldCut) {
    // Texts of every length, escapes (controls, quotes, slashes) and bytes
    // that are not UTF-8, under limits that bring the bound near the edge.
    Operations operations;
    const std::string pieces[] = {"a", "/", "\"", "\x01", "\xFF", "\xC3\xA9", "\n"};
    for (int i = 0; i < 400; ++i) {
        std::string text;
        // Lengths (i * 37) % 90 run from 0 to 89, and the pieces escape to different widths.
        for (int j = 0; j < (i * 37) % 90; ++j) text += pieces[static_cast<std::size_t>(i + j) % std::size(pieces)];
        std::string id = std::to_string(i);
        // The four operation kinds come in turn, with the text placed in titles, URLs, a parent id
        // and an expect list.
        switch (i % 4) {
            case 0: operations.push_back(ChromeOperation::create("new-" + id, ChromeNodeRef::created("new-1"), i, text, text)); break;
            case 1: operations.push_back(ChromeOperation::update(id, text, std::nullopt)); break;
            case 2: operations.push_back(ChromeOperation::move(id, ChromeNodeRef::existing(text), i)); break;
            default: operations.push_back(ChromeOperation::remove(id, true, {text, id})); break;
        }
    }
    // Tight and loose byte limits, a count limit of 7, and the standard limits.
    for (BatchLimits limits : {BatchLimits{300, 500}, BatchLimits{1000, 500}, BatchLimits{5000, 7}, BatchLimits{40000, 500},
                               BatchLimits::standard}) {
        for (const ChromeOperation& operation : operations) {
            // sizeBound must never fall below the exact size, and batches must then cut exactly
            // where measuring each operation would.
            EXPECT_LE(ChromeOperations::encodedSize(operation), ChromeOperations::sizeBound(operation));
        }
        EXPECT_EQ(batchSizes(ChromeOperations::batches(operations, limits)), measuredCuts(operations, limits))
            << limits.maxBytes << " bytes, " << limits.maxCount << " operations";
    }
}

TEST(BatchesTest, MeasuresSlashesAsTheyAreSent) {
    auto operation = ChromeOperation::create("r", ChromeNodeRef::existing("1"), 0, "a/b", "https://x/y");
    // dump() leaves slashes bare; the title holds one and the URL three, 4 in all.
    std::string plain = operation.toJson().dump();
    EXPECT_EQ(ChromeOperations::encodedSize(operation), plain.size() + 4);  // a backslash before each slash
}

TEST(BatchesTest, BatchSizesAreTheBytesOfTheApplyMessages) {
    Operations operations;
    for (int i = 0; i < 60; ++i) {
        operations.push_back(ChromeOperation::create("r" + std::to_string(i), ChromeNodeRef::existing("1"), i,
                                                     "Title / " + std::to_string(i), "https://example.com/a/b/" +
                                                     std::string(static_cast<std::size_t>(i * 7), 'q')));
        operations.push_back(ChromeOperation::remove(std::to_string(i), i % 2 == 0, {"x/" + std::to_string(i)}));
        operations.push_back(ChromeOperation::update(std::to_string(i), "bad \xFF utf-8", std::nullopt));
    }
    BatchLimits limits{2000, 500};
    // Both messages use the same id and empty refs, so the size difference is only the operations
    // array's elements and commas.
    const std::string emptyApply = AppToExtension::encode(AppToExtension::Apply{"ID", {}, {}}.toJson());
    auto batches = ChromeOperations::batches(operations, limits);
    ASSERT_GT(batches.size(), 10u);
    for (const Operations& batch : batches) {
        std::size_t measured = 0;
        // Adding one per operation counts n separators where the array has n - 1 commas, hence the
        // - 1 below.
        for (const ChromeOperation& operation : batch) measured += ChromeOperations::encodedSize(operation) + 1;
        std::string sent = AppToExtension::encode(AppToExtension::Apply{"ID", batch, {}}.toJson());
        // The operations array of the sent message: its elements and one comma between each two.
        EXPECT_EQ(sent.size() - emptyApply.size(), measured - 1);
        // A single operation may exceed maxBytes, so only batches of two or more must fit.
        if (batch.size() > 1) {
            EXPECT_LE(measured, limits.maxBytes);
        }
    }
}

}  // namespace
}  // namespace quendral
