/*
 * Checks the line written to standard error: the category in brackets after the program name, then
 * the level, then the message with newlines turned into spaces, and one final newline.
 */
#include "platform/system_log.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace quendral {
namespace {

TEST(SystemLog, StandardErrorLineNamesTheCategoryAndLevelOnOneLine) {
    EXPECT_EQ(SystemLog::standardErrorLine("chrome", Log::Level::notice, "Profile P1 disconnected"),
              "Quendral[chrome] notice: Profile P1 disconnected\n");
    EXPECT_EQ(SystemLog::standardErrorLine("sync", Log::Level::error, "two\nlines"),
              "Quendral[sync] error: two lines\n");
}

TEST(SystemLog, WithoutAJournalLinesGoToStandardError) {
    // When a journal socket exists, lines go to the journal, so there is nothing to capture.
    if (std::filesystem::exists("/run/systemd/journal/socket")) GTEST_SKIP() << "a journal takes the lines";
    SystemLog log("chrome");
    ::testing::internal::CaptureStderr();
    // The printf directives are expected to appear verbatim, so the message text is not read as a
    // format.
    log.error("Extension error: %s %n");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Quendral[chrome] error: Extension error: %s %n\n");
}

}  // namespace
}  // namespace quendral
