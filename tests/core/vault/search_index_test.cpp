/*
 * Checks full-text search over a store of notes and entries: how typed words become a query, which
 * items come back with which words marked, and how the index follows the store. The fixture tests
 * write into one store, open an index on a file in a temporary folder, and hand the store to each
 * search. They never announce an edit to the index, so search itself has to notice what changed in
 * the store. Hits come back in order of rank.
 */
#include "core/vault/search_index.hpp"

#include "core/model/clock.hpp"
#include "core/model/entry_operations.hpp"
#include "core/model/note_operations.hpp"
#include "core/model/store.hpp"
#include "tests/core/vault/vault_test_support.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tamble::vault {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::TempVault;

// Joins a snippet into one string with the hit parts in brackets, so one comparison covers both
// text and marking: "Sow the ", "beans" as a hit, " in April." give "Sow the [beans] in April."
std::string shown(const SearchHit& hit) {
    std::string text;
    for (const SnippetPart& part : hit.snippet) {
        text += part.hit ? "[" + part.text + "]" : part.text;
    }
    return text;
}

struct SearchTest : ::testing::Test {
    TempVault folder;
    model::VirtualClock clock;
    // Built from the clock, so the clock has to stay declared above it.
    model::Store store{clock};

    // Opens the same file on each call, so a second call after the first index is gone stands for
    // a restart.
    std::unique_ptr<SearchIndex> openIndex() {
        auto index = SearchIndex::open(folder.path("tamble.db"));
        EXPECT_TRUE(index.ok());
        return std::move(index).value();
    }
    std::string note(const std::string& title, const std::string& text) {
        const std::string id = model::createNote(store);
        model::updateNoteTitle(store, id, title);
        model::updateNoteContent(store, id, model::Body(text));
        return id;
    }
    std::vector<std::string> found(SearchIndex& index, const std::string& typed) {
        auto hits = index.search(store, typed, 20);
        EXPECT_TRUE(hits.ok()) << (hits.ok() ? "" : hits.error());
        std::vector<std::string> ids;
        for (const SearchHit& hit : hits.value()) {
            // A hit on a note itself has an empty entryId; only then is the note's id taken.
            ids.push_back(hit.entryId.empty() ? hit.noteId : hit.entryId);
        }
        return ids;
    }
};

TEST(FtsQuery, every_typed_word_is_a_quoted_prefix_and_nothing_is_syntax) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"garden", "\"garden\"*"},
        {"  seed  beds ", "\"seed\"* \"beds\"*"},
        {"title:x OR NOT", "\"title:x\"* \"OR\"* \"NOT\"*"},
        {"say \"hi\"", "\"say\"* \"\"\"hi\"\"\"*"},
        {"- * ( )", ""},
        {"café", "\"café\"*"},
    };
    for (const auto& [typed, query] : cases) {
        // A quote inside a word is doubled, so "hi" with its quotes becomes three quotes, hi,
        // three quotes, then the star. Words of punctuation alone are dropped, which can leave an
        // empty query.
        EXPECT_EQ(ftsQueryOf(typed), query) << typed;
    }
}

TEST_F(SearchTest, finds_notes_and_entries_by_words_of_their_text_with_the_words_marked) {
    const std::string garden = note("Garden plan", "Sow the beans in April.");
    const std::string trip = note("Trip", "Pack the tent.");
    const std::string entry = model::createEntry(
        store, {.noteId = trip, .label = "Day one", .content = model::Body("Beans for lunch.")});
    auto index = openIndex();

    // The prefix "bean" has to reach "beans" and "Beans"; the order of the two is left open.
    auto hits = index->search(store, "bean", 20);
    ASSERT_TRUE(hits.ok());
    ASSERT_EQ(hits.value().size(), 2u);
    std::vector<std::string> texts;
    for (const SearchHit& hit : hits.value()) {
        texts.push_back(shown(hit));
    }
    EXPECT_THAT(texts, ::testing::UnorderedElementsAre("Sow the [beans] in April.", "[Beans] for lunch."));
    // A long text shows the words around the first found, the punctuation beside it unmarked.
    const std::string long_ =
        note("Long", "One two three four five six seven eight nine ten (lentils), eleven "
                     "twelve thirteen fourteen fifteen sixteen seventeen eighteen nineteen.");
    auto lentils = index->search(store, "lentil", 20);
    ASSERT_TRUE(lentils.ok());
    ASSERT_EQ(lentils.value().size(), 1u);
    EXPECT_EQ(shown(lentils.value().front()),
              "…five six seven eight nine ten ([lentils]), eleven twelve "
              "thirteen fourteen fifteen sixteen seventeen eighteen nineteen.");
    // Every typed word must match: the entry has "Beans" but no "April", so only the note is
    // found.
    EXPECT_THAT(found(*index, "beans april"), ElementsAre(garden));
    // "Day" stands in the entry's label and "lunch" in its text, so the two are searched as one.
    EXPECT_THAT(found(*index, "day lunch"), ElementsAre(entry));
    // A title word finds its note before a text word does.
    note("Tent", "Nothing else.");
    EXPECT_EQ(found(*index, "tent").size(), 2u);
    EXPECT_NE(found(*index, "tent").front(), trip);
    // Operators are words like any other.
    EXPECT_THAT(found(*index, "OR"), IsEmpty());
    // As an operator, OR would bring back the items with beans; as a word it must be matched too,
    // and nothing matches.
    EXPECT_EQ(found(*index, "beans OR peas").size(), 0u);
    EXPECT_THAT(found(*index, "\"unclosed"), IsEmpty());
}

TEST_F(SearchTest, follows_edits_and_deletions_and_keeps_what_it_indexed_across_a_restart) {
    const std::string garden = note("Garden", "Sow the beans.");
    {
        auto index = openIndex();
        EXPECT_THAT(found(*index, "beans"), ElementsAre(garden));
        model::updateNoteContent(store, garden, model::Body("Sow the peas."));
        EXPECT_THAT(found(*index, "beans"), IsEmpty());
        EXPECT_THAT(found(*index, "peas"), ElementsAre(garden));
    }
    // After a start, only what differs from the file is indexed again.
    auto index = openIndex();
    auto refreshed = index->refresh(store);
    ASSERT_TRUE(refreshed.ok());
    // The last search above had already indexed the peas edit and the store has not changed since,
    // so nothing is left to do.
    EXPECT_EQ(refreshed.value(), 0);
    EXPECT_THAT(found(*index, "peas"), ElementsAre(garden));
    model::deleteNote(store, {.noteId = garden});
    EXPECT_THAT(found(*index, "peas"), IsEmpty());
}

} // namespace
} // namespace tamble::vault
