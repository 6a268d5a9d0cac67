/*
 * Pins the exact text of derived ids, checks that recurrence ids parse back into their parts, and
 * checks the form of UUIDs.
 */
#include "core/base/ids.hpp"
#include "core/base/uuid.hpp"

#include <gtest/gtest.h>

#include <set>

namespace tamble::base {
namespace {

// Hash values below come from the JavaScript reference implementation of contentHash.
TEST(Ids, derives_ids_from_content_hash) {
    EXPECT_EQ(vaultIdForPath("/Users/ann/Notes"), "4ec8dfe4");
    EXPECT_EQ(localRootNoteId("4ec8dfe4"), "note-local-4ec8dfe4");
    EXPECT_EQ(localStorageBucket("4ec8dfe4"), "local:4ec8dfe4");
    // The media id and the note id of one path share the same hash, so only the prefix tells them
    // apart.
    EXPECT_EQ(localMediaId("abcd1234", "Folder/Note.md"), "lm-d578151e7aa25997");
    EXPECT_EQ(localNoteId("abcd1234", "Folder/Note.md"), "ln-d578151e7aa25997");
    EXPECT_EQ(placementId("note-1", "media-2"), "lp-b64cff2090d09985");
    EXPECT_EQ(linkId("note-1", "entry", "e-9"), "lnk-4d9706eab669eac4");
}

TEST(Ids, normalises_paths_before_hashing) {
    // The two spellings of "é", one code point or "e" with a combining accent, must give one id.
    EXPECT_EQ(vaultIdForPath("/Users/ann/Caf\u00e9"), vaultIdForPath("/Users/ann/Cafe\u0301"));
    EXPECT_EQ(localMediaId("v", "Caf\u00e9.png"), localMediaId("v", "Cafe\u0301.png"));
}

TEST(Ids, recurrence_ids_round_trip) {
    EXPECT_EQ(recurrenceOccurrenceId("n1", "2025-03-04"), "n1__recur__2025-03-04");
    EXPECT_EQ(recurrenceFileId("2025-03-04"), "recur-2025-03-04");

    // The note id may itself contain the separator, so the split has to be at the last one,
    // leaving "a__recur__b".
    const auto parsed = parseRecurrenceOccurrenceId("a__recur__b__recur__2025-03-04");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->noteId, "a__recur__b");
    EXPECT_EQ(parsed->date, "2025-03-04");
    // The date must exist in the calendar, and the note id before the separator must not be empty.
    EXPECT_FALSE(parseRecurrenceOccurrenceId("n1__recur__2025-02-30"));
    EXPECT_FALSE(parseRecurrenceOccurrenceId("__recur__2025-03-04"));

    EXPECT_EQ(parseRecurrenceFileId("recur-2024-02-29"), "2024-02-29");
    EXPECT_FALSE(parseRecurrenceFileId("recur-2023-02-29"));
}

TEST(Uuid, mints_distinct_version_four_ids) {
    std::set<std::string> seen;
    for (int round = 0; round < 64; ++round) {
        const std::string id = mintUuid();
        ASSERT_TRUE(isCanonicalUuid(id)) << id;
        // Index 14 opens the third group and holds the version digit; index 19 opens the fourth
        // and holds the variant, which is 8, 9, a or b.
        EXPECT_EQ(id[14], '4') << id;
        EXPECT_NE(std::string_view("89ab").find(id[19]), std::string_view::npos) << id;
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 64u);
}

TEST(Uuid, rejects_non_canonical_forms) {
    EXPECT_TRUE(isCanonicalUuid("0f8fad5b-d9cb-469f-a165-70867728950e"));
    // Upper case, missing hyphens and a last group one digit short are each refused.
    EXPECT_FALSE(isCanonicalUuid("0F8FAD5B-D9CB-469F-A165-70867728950E"));
    EXPECT_FALSE(isCanonicalUuid("0f8fad5bd9cb469fa16570867728950e"));
    EXPECT_FALSE(isCanonicalUuid("0f8fad5b-d9cb-469f-a165-70867728950"));
}

} // namespace
} // namespace tamble::base
