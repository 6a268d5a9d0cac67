/*
 * Checks the keys that media files are recorded under and the JSON records behind them. A file in
 * assets/ is keyed by its path inside that folder, others by their vault path with a leading
 * slash. Reading resolves keys to vault paths and drops records it cannot use; writing turns the
 * paths into keys again.
 */
#include "core/vault/media_registry.hpp"

#include <gtest/gtest.h>

using namespace tamble::vault;
using tamble::base::Json;
using tamble::model::MediaKind;

TEST(MediaRegistry, keys_and_vault_paths_convert_both_ways) {
    // The whole folder name has to match: assetsx/z.png only begins like assets/, so it gets the
    // leading slash.
    struct Case {
        const char* path;
        const char* key;
    } cases[] = {
        {"assets/x.png", "x.png"},
        {"assets/sub/y.pdf", "sub/y.pdf"},
        {"Trips/map.png", "/Trips/map.png"},
        {"assetsx/z.png", "/assetsx/z.png"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(mediaKey(c.path), c.key);
        EXPECT_EQ(vaultPathOfMediaKey(c.key), c.path);
    }
}

TEST(MediaRegistry, keys_leading_outside_the_vault_name_nothing) {
    // "sub/../../x.png" goes down one folder and up two. "/Notes/./a.png" stays inside the vault
    // and is refused all the same.
    for (const char* key : {"", "/", "../x.png", "/../x.png", "//etc/passwd", "sub/../../x.png", "..\\x.png",
                            "/Notes/./a.png"}) {
        EXPECT_EQ(vaultPathOfMediaKey(key), std::nullopt) << key;
    }
}

TEST(MediaRegistry, reads_records_leniently_and_writes_them_back) {
    // Three of six records survive: the others lack an id, have a kind that is not accepted, or
    // have a key leading outside the vault. A bad field costs only itself, as with the 3 among the
    // tags, the name 5 and the annotates path.
    const Json media = Json::parse(R"({
      "x.png": {"id": "lm-1", "kind": "image", "name": "X", "mime": "image/png", "tags": ["trip", 3],
                "collectionId": "c1", "bookmarkedAt": 1700000000000, "properties": {"Rating": 4}},
      "/Notes/m.svg": {"id": "lm-2", "kind": "drawing", "annotates": "x.png", "name": 5},
      "no-id.png": {"kind": "image"},
      "odd.bin": {"id": "lm-3", "kind": "video"},
      "../escape.png": {"id": "lm-4", "kind": "image"},
      "/Notes/bad.svg": {"id": "lm-5", "kind": "drawing", "annotates": "../../etc"}
    })");
    const auto entries = readMediaEntries(media);
    ASSERT_EQ(entries.size(), 3u);
    const MediaEntry& picture = entries.at("assets/x.png");
    EXPECT_EQ(picture.kind, MediaKind::Image);
    EXPECT_EQ(picture.tags, std::vector<std::string>{"trip"});
    EXPECT_EQ(picture.bookmarkedAt, 1700000000000.0);
    const MediaEntry& markup = entries.at("Notes/m.svg");
    // This stays a media key, while the map around it is keyed by vault path.
    EXPECT_EQ(markup.annotates, "x.png");
    EXPECT_EQ(markup.name, std::nullopt);
    EXPECT_EQ(entries.at("Notes/bad.svg").annotates, std::nullopt);

    EXPECT_EQ(readMediaEntries(mediaEntriesJson(entries)), entries);
    EXPECT_EQ(mediaEntryJson(markup),
              Json::parse(R"({"id": "lm-2", "kind": "drawing", "annotates": "x.png"})"));
}
