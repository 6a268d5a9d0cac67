/*
 * Pins how paths are joined, how temporary files are named and recognised, and how a file name
 * maps to its iCloud placeholder and back. The temporary name that is built goes straight through
 * the recogniser, so the two must agree on its form.
 */
#include "core/platform/file_names.hpp"

#include <gtest/gtest.h>

using namespace tamble::platform;

TEST(FileNames, joins_paths_resolving_dots) {
    // A later absolute part does not restart the path, and `..` is dropped at the root but kept
    // once a relative path runs out: "a", "..", ".." leaves "..".
    struct Case {
        std::vector<std::string_view> parts;
        const char* joined;
    } cases[] = {
        {{"/a/b", "../c", "d"}, "/a/c/d"},
        {{"/", "a", ""}, "/a"},
        {{"a", "..", ".."}, ".."},
        {{}, "."},
        {{"/", ".."}, "/"},
        {{"/..", "a"}, "/a"},
        {{"a/./b/", "/c"}, "a/b/c"},
        {{"../..", "x"}, "../../x"},
        {{"Notes", "Trip.md"}, "Notes/Trip.md"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(joinPath(c.parts), c.joined);
    }
}

TEST(FileNames, names_temporary_files_and_recognises_them) {
    // The time goes into the name in base 36: 1700000000000 becomes loyw3v28.
    const std::string temporary = temporaryPathFor("Notes/Trip.md", 1'700'000'000'000);
    EXPECT_EQ(temporary, "Notes/Trip.md.tamble-loyw3v28.tmp");
    EXPECT_TRUE(isTemporaryFileName(splitFolderAndName(temporary).second));
    // The stamp before .tmp must be non-empty letters and digits, in either case.
    struct Case {
        const char* name;
        bool temporary;
    } cases[] = {
        {"Trip.md.tamble-lx0k2c3q.tmp", true},
        {"Trip.md.TAMBLE-LX0K2C3Q.TMP", true},
        {"Trip.md.tovak-abc.tmp", true},
        {"Trip.md.tamble-.tmp", false},
        {"Trip.md.tamble-ab_c.tmp", false},
        {"Trip.tmp", false},
        {"Trip.md", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isTemporaryFileName(c.name), c.temporary) << c.name;
    }
}

TEST(FileNames, maps_placeholders_to_real_names) {
    EXPECT_EQ(placeholderName("Trip.md"), ".Trip.md.icloud");
    EXPECT_EQ(realNameOfPlaceholder(".Trip.md.icloud"), "Trip.md");
    EXPECT_EQ(realNameOfPlaceholder(".icloud"), std::nullopt);
    // Without the leading dot and the .icloud ending, "." remains here and ".." in the next check,
    // and neither can name a file.
    EXPECT_EQ(realNameOfPlaceholder("...icloud"), std::nullopt);
    EXPECT_EQ(realNameOfPlaceholder("....icloud"), std::nullopt);
    EXPECT_EQ(realNameOfPlaceholder("Trip.md.icloud"), std::nullopt);
    EXPECT_EQ(notDownloadedMessage("Trip.md"), "\u201cTrip.md\u201d isn\u2019t downloaded from iCloud yet");
}
