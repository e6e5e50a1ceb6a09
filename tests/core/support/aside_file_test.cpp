/*
 * Checks that keepAside copies a file to asidePath(file, date) and leaves the original in place.
 * It returns an empty error on success, file_exists when the aside copy is already there (that
 * copy is never overwritten), and no_such_file_or_directory when the source is missing.
 */
#include "core/support/aside_file.h"

#include <gtest/gtest.h>

#include "core/support/atomic_file.h"
#include "tests/support/common/temporary_folder.h"

namespace quendral::files {
namespace {

TEST(AsideFile, AFileKeptAsideStaysInPlaceAndNothingThereIsReplaced) {
    testing::TemporaryFolder folder;
    const auto file = folder / "settings.json";
    const Date date = *dates::parseISO8601("2025-03-14T09:16:30Z");
    writeAtomically(file, "{broken");
    EXPECT_FALSE(keepAside(file, date));
    EXPECT_EQ(readFile(file), "{broken");
    EXPECT_EQ(readFile(asidePath(file, date)), "{broken");

    writeAtomically(file, "{other");
    EXPECT_EQ(keepAside(file, date), std::errc::file_exists);
    EXPECT_EQ(readFile(asidePath(file, date)), "{broken");
    EXPECT_EQ(keepAside(folder / "missing", date), std::errc::no_such_file_or_directory);
}

}  // namespace
}  // namespace quendral::files
