/*
 * Checks how names are chosen for pasted files, new drawings and sheets, markups and moved files.
 * Each choice cleans or replaces the wanted name first and then adds a number while the result is
 * taken. Taken names come from a callback over a set, or from a collection that ignores case for
 * markups.
 */
#include "core/vault/asset_names.hpp"

#include <gtest/gtest.h>

#include <set>

using namespace tamble::vault;
using tamble::model::MediaKind;

namespace {

// Fixed, so the stamp in pasted names is 20261103143000 and the default title reads 2:30 PM.
const LocalDateTime kNow{2026, 11, 3, 14, 30, 0};

// The callback refers to the set instead of copying it: names inserted later count as taken, and
// the set must outlive the callback.
IsTaken takenIn(const std::set<std::string>& names) {
    return [&names](std::string_view name) { return names.count(std::string(name)) > 0; };
}

} // namespace

TEST(AssetNames, names_pasted_files) {
    const std::set<std::string> none;
    // Generic names such as image, BLOB and Pasted give way to the time stamp, as does an empty
    // one. The extension comes from the name in lower case, or from the type when the name has no
    // usable one.
    struct Case {
        const char* fileName;
        const char* mime;
        const char* path;
    } cases[] = {
        {"Holiday Map.PNG", "", "assets/Holiday Map.png"},
        {"image.png", "image/png", "assets/Pasted image 20261103143000.png"},
        {"BLOB", "image/jpeg", "assets/Pasted image 20261103143000.jpg"},
        {"Pasted.webp", "", "assets/Pasted image 20261103143000.webp"},
        {"", "image/heic", "assets/Pasted image 20261103143000.heic"},
        {"notes", "application/octet-stream", "assets/notes"},
        {"a:b?.pdf", "", "assets/a-b-.pdf"},
        {"...", "image/gif", "assets/file.gif"},
        // A name carrying folders keeps only its last segment, so nothing lands outside assets/.
        {"../../etc/passwd", "", "assets/passwd"},
        {"..\\..\\evil.png", "", "assets/evil.png"},
        // An extension that is not plain letters and digits gives way to the type's.
        {"photo.p/ng", "image/png", "assets/ng.png"},
        {"photo.jp g", "image/jpeg", "assets/photo.jpg"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pastedAssetName(c.fileName, c.mime, kNow, takenIn(none)), c.path) << c.fileName;
    }
}

TEST(AssetNames, two_pictures_pasted_in_one_second_get_their_own_names) {
    std::set<std::string> taken;
    const std::string first = pastedAssetName("image.png", "image/png", kNow, takenIn(taken));
    // Pasted names are looked up without their folder, so the assets/ prefix is cut before the
    // name joins the set.
    taken.insert(first.substr(std::string("assets/").size()));
    const std::string second = pastedAssetName("image.png", "image/png", kNow, takenIn(taken));
    EXPECT_EQ(first, "assets/Pasted image 20261103143000.png");
    EXPECT_EQ(second, "assets/Pasted image 20261103143000-1.png");
}

TEST(AssetNames, new_drawings_and_sheets) {
    EXPECT_EQ(defaultMediaName(kNow), "Nov 3, 2:30 PM");
    EXPECT_EQ(defaultMediaName({2026, 1, 9, 0, 5, 0}), "Jan 9, 12:05 AM");

    // Here the lookup uses the whole path. The colon becomes a hyphen before it, so 2:30 is sought
    // as 2-30, found taken and numbered -1.
    const std::set<std::string> taken = {"assets/Nov 3, 2-30 PM.svg"};
    const NewMediaPath drawing = newMediaPath(MediaKind::Drawing, "Nov 3, 2:30 PM", takenIn(taken));
    EXPECT_EQ(drawing.path, "assets/Nov 3, 2-30 PM-1.svg");
    EXPECT_EQ(drawing.mime, "image/svg+xml");
    const NewMediaPath sheet = newMediaPath(MediaKind::Sheet, "  ", takenIn(taken));
    EXPECT_EQ(sheet.path, "assets/sheet.csv");
    EXPECT_EQ(sheet.mime, "text/csv");
}

TEST(AssetNames, markups_are_unique_ignoring_case) {
    tamble::format::TakenNames existing;
    existing.add("photo (MARKUP).svg");
    EXPECT_EQ(markupPath("photo.jpg", MediaKind::Image, existing), "assets/photo (markup)-1.svg");
    // With no stem before the extension, the kind's name stands in for it.
    EXPECT_EQ(markupPath(".pdf", MediaKind::Pdf, existing), "assets/PDF (markup).svg");
    EXPECT_EQ(markupPath("", MediaKind::Image, existing), "assets/File (markup).svg");
}

TEST(AssetNames, moved_files_number_before_the_extension) {
    // Counting starts at 1 and passes over taken numbers, so map.png moves on to map-2.png.
    const std::set<std::string> taken = {"map.png", "map-1.png", "README"};
    EXPECT_EQ(movedFileName("map.png", takenIn(taken)), "map-2.png");
    EXPECT_EQ(movedFileName("README", takenIn(taken)), "README-1");
    EXPECT_EQ(movedFileName("new.png", takenIn(taken)), "new.png");
}
