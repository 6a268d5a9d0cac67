/*
 * Tests the operations that create, rename, merge, delete and remap tags. A tag is referred to in
 * two places, the tag lists of records and the hashtag nodes inside rich text bodies, so the tests
 * look at both after a change. They also check which events are logged, usually clearing the log
 * after the setup so that only the tested operation shows. The helpers at the top build small
 * document trees to put into bodies.
 */
#include "core/model/tag_operations.hpp"

#include "model_test_support.hpp"

#include <gtest/gtest.h>

namespace tamble::model {
namespace {

using base::Json;
using testing::makeEntry;
using testing::ModelFixture;
using testing::plainNote;

// The node carries the tag's name beside its id, which is why a rename or merge has to rewrite
// bodies too.
Json hashtag(const std::string& tagId, const std::string& name) {
    return Json{{"type", "hashtag"}, {"attrs", {{"tagId", tagId}, {"tagName", name}, {"color", "#000000"}}}};
}

// Takes an array of inline nodes and wraps it in one paragraph, so the tests find them again under
// ["content"][0]["content"].
Body paragraph(Json content) {
    return Body::fromTree(
        Json{{"type", "doc"}, {"content", Json::array({Json{{"type", "paragraph"}, {"content", content}}})}});
}

Json text(const std::string& value) {
    return Json{{"type", "text"}, {"text", value}};
}

struct TagOperationsTest : ::testing::Test {
    ModelFixture model;
    Store& store = model.store;

    void SetUp() override {
        store.setNotes({plainNote("n1")});
        store.putEntry(makeEntry("e1", "n1"));
    }
};

TEST_F(TagOperationsTest, a_tag_name_is_created_once) {
    const std::string work = createTag(store, "work");
    // The typed name normalizes to "work", so the existing id comes back and no second event is
    // logged. "#2025" is no valid name and yields an empty id, also without an event.
    EXPECT_EQ(createTag(store, "  #Work "), work);
    EXPECT_EQ(createTag(store, "#2025"), "");
    EXPECT_EQ(model.eventTypes(), std::vector<std::string>{"tagCreated"});
    const std::string trip = createTag(store, "#Road Trip!!");
    EXPECT_EQ(store.tagById(trip)->name, "road-trip");
}

TEST_F(TagOperationsTest, renaming_onto_a_twin_offers_a_merge_instead) {
    const std::string plans = createTag(store, "plans");
    const std::string trips = createTag(store, "trips");
    store.clearMutationEvents();
    // "Plans!!" normalizes to the name the tag already has, so there is nothing to rename. "trips"
    // belongs to another tag, whose id is returned while both tags stay as they are.
    EXPECT_FALSE(renameTag(store, plans, "Plans!!").renamed);
    EXPECT_EQ(renameTag(store, plans, "trips").twinId, trips);
    EXPECT_TRUE(store.mutationEvents().empty());

    // editEntry changes the entry without logging, so the events checked below come from renameTag
    // alone.
    store.editEntry("e1",
                    [&](Entry& entry) { entry.content = paragraph(Json::array({hashtag(plans, "plans")})); });
    EXPECT_TRUE(renameTag(store, plans, "ideas").renamed);
    EXPECT_EQ(store.entryById("e1")->content.tree()["content"][0]["content"][0]["attrs"]["tagName"], "ideas");
    // The tag's own event carries the rename; bodies follow in memory only.
    EXPECT_EQ(model.eventTypes(), std::vector<std::string>{"tagUpdated"});
}

TEST_F(TagOperationsTest, merging_leaves_one_tag) {
    const std::string a = createTag(store, "a");
    const std::string b = createTag(store, "b");
    addTagToNote(store, "n1", a);
    addTagToNote(store, "n1", b);
    addTagToEntry(store, "e1", a);
    store.editEntry("e1", [&](Entry& entry) {
        entry.content = paragraph(Json::array({text("see "), hashtag(a, "a")}));
    });
    // The note carries both tags beforehand, so replacing "a" by "b" must not leave "b" in its
    // list twice.
    ASSERT_TRUE(mergeTags(store, a, b));
    EXPECT_EQ(store.noteById("n1")->tags, std::vector<std::string>{b});
    EXPECT_EQ(store.entryById("e1")->tags, std::vector<std::string>{b});
    EXPECT_EQ(store.tagById(a), nullptr);
    // Index 1, because the text "see " comes first in the paragraph.
    const Json node = store.entryById("e1")->content.tree()["content"][0]["content"][1];
    EXPECT_EQ(node["attrs"]["tagId"], b);
    EXPECT_EQ(node["attrs"]["tagName"], "b");
    // The deletion of the merged tag is the last event, after the changes to the records that used
    // it.
    EXPECT_EQ(store.mutationEvents().back().typeName(), "tagDeleted");
}

TEST_F(TagOperationsTest, deleting_a_tag_turns_its_hashtags_into_text) {
    const std::string ideas = createTag(store, "ideas");
    store.editEntry("e1", [&](Entry& entry) {
        entry.content = paragraph(Json::array({text("see "), hashtag(ideas, "ideas"), text(" today")}));
    });
    store.editNote("n1",
                   [&](Note& note) { note.content = paragraph(Json::array({hashtag(ideas, "ideas")})); });
    // The live body is held apart from the entry's stored content and differs from it here, so
    // each has to be rewritten on its own.
    store.setLiveBody("e1", paragraph(Json::array({hashtag(ideas, "ideas"), text("!")})));
    store.clearMutationEvents();
    ASSERT_TRUE(deleteTag(store, ideas));
    // The hashtag becomes plain text and is joined with its neighbours, so three nodes end up as
    // one.
    EXPECT_EQ(store.entryById("e1")->content.tree()["content"][0]["content"],
              Json::array({text("see ideas today")}));
    EXPECT_EQ(store.noteById("n1")->content->tree()["content"][0]["content"], Json::array({text("ideas")}));
    EXPECT_EQ(store.liveBody("e1")->tree()["content"][0]["content"], Json::array({text("ideas!")}));
    // Unlike a rename, a deletion logs the changed bodies of the note and the entry. The live body
    // adds no event of its own.
    EXPECT_EQ(model.eventTypes(),
              (std::vector<std::string>{"noteFieldUpdated", "entryFieldUpdated", "tagDeleted"}));
}

TEST_F(TagOperationsTest, open_editors_hear_of_merges_and_deletions_once_logged) {
    const std::string a = createTag(store, "a");
    const std::string b = createTag(store, "b", std::string("#abcdef"));
    std::vector<std::pair<std::string, Json>> told;
    store.onNotification([&](const std::string& name, const Json& detail) {
        // Listeners must be called after the batch has ended, when its events are already logged.
        EXPECT_FALSE(store.currentBatch());
        told.emplace_back(name, detail);
    });
    mergeTags(store, a, b);
    deleteTag(store, b);
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[0].first, kTagMergedNotification);
    // The detail of a merge describes the surviving tag in full, so a listener can redraw a
    // hashtag from it alone.
    EXPECT_EQ(told[0].second, (Json{{"from", a}, {"to", {{"id", b}, {"name", "b"}, {"color", "#abcdef"}}}}));
    EXPECT_EQ(told[1].first, kTagDeletedNotification);
    EXPECT_EQ(told[1].second, (Json{{"tagId", b}, {"name", "b"}}));
}

TEST_F(TagOperationsTest, a_records_tags_come_in_list_order_without_missing_ones) {
    const std::string a = createTag(store, "a");
    const std::string b = createTag(store, "b");
    // "gone" has no tag in the store and is left out of the result instead of leaving a gap; the
    // others keep the order of this list, not that of their creation.
    store.editNote("n1", [&](Note& note) { note.tags = std::vector<std::string>{b, "gone", a}; });
    Media card;
    card.id = "m";
    card.tags = std::vector<std::string>{a};
    store.setMedia(RecordList<Media>({std::make_shared<const Media>(card)}));
    std::vector<std::string> names;
    for (const TagPtr& tag : tagsOfNote(store, "n1")) {
        names.push_back(tag->name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"b", "a"}));
    ASSERT_EQ(tagsOfMedia(store, "m").size(), 1u);
    EXPECT_EQ(tagsOfMedia(store, "m")[0]->id, a);
    EXPECT_TRUE(tagsOfNote(store, "missing").empty());
}

TEST_F(TagOperationsTest, marked_hashtags_keep_their_marks_and_stay_apart_from_plain_text) {
    // A bold hashtag becomes bold text, and since its marks differ from those of "a ", the two
    // nodes are not joined as they were in the deletion test.
    Json bold = hashtag("t", "x");
    bold["marks"] = Json::array({Json{{"type", "bold"}}});
    const auto rewritten = hashtags::unwrite(paragraph(Json::array({text("a "), bold})), "t", "x");
    ASSERT_TRUE(rewritten);
    const Json content = rewritten->tree()["content"][0]["content"];
    ASSERT_EQ(content.size(), 2u);
    EXPECT_EQ(content[1], (Json{{"type", "text"}, {"text", "x"}, {"marks", bold["marks"]}}));
}

TEST_F(TagOperationsTest, lazy_notes_and_generated_entries_send_whole_lists) {
    const std::string t = createTag(store, "t");
    store.editEntry("e1", [](Entry& entry) { entry.generated = true; });
    store.clearMutationEvents();
    // The time note isn't in the tree yet, and its first tag is logged as a whole list. Adding the
    // same tag again logs nothing. The generated entry is logged as created before its tag list
    // follows, which makes three events in total.
    addTagToNote(store, "time-2025-03-03", t);
    addTagToNote(store, "time-2025-03-03", t);
    addTagToEntry(store, "e1", t);
    EXPECT_EQ(model.eventTypes(),
              (std::vector<std::string>{"noteTagsChanged", "entryCreated", "entryTagsChanged"}));
}

TEST_F(TagOperationsTest, remapping_points_lists_at_the_servers_tag) {
    const std::string local = createTag(store, "home");
    addTagToNote(store, "n1", local);
    store.clearMutationEvents();
    // The tag keeps its name under the new id. Only the note's changed list is logged; the change
    // of id itself adds no tag event.
    remapTag(store, local, "server-tag");
    EXPECT_EQ(store.tagById("server-tag")->name, "home");
    EXPECT_EQ(store.noteById("n1")->tags, std::vector<std::string>{"server-tag"});
    EXPECT_EQ(model.eventTypes(), std::vector<std::string>{"noteTagsChanged"});
}

TEST_F(TagOperationsTest, cloud_tags_replace_the_list_but_folder_tags_stay) {
    Note folderNote = *plainNote("v1", "In the folder");
    // The folder uses "kept" and "twin-local" through this list and "named" only through a hashtag
    // in the entry's body below; either kind of use must keep a tag alive.
    folderNote.tags = std::vector<std::string>{"kept", "twin-local"};
    store.setNotes({plainNote("n1"), plainNote("note-local-abc", "Folder", {makeNote(folderNote)})});
    Entry folderEntry = makeEntry("e2", "v1");
    folderEntry.content = paragraph(Json::array({hashtag("named", "named")}));
    store.putEntry(folderEntry);
    const auto tag = [](std::string id, std::string name) {
        return std::make_shared<const Tag>(Tag{std::move(id), std::move(name), "#000000", {}});
    };
    store.setTags(RecordList<Tag>({tag("gone", "gone"), tag("kept", "kept"), tag("twin-local", "home"),
                                   tag("named", "named"), tag("c1", "old name")}));
    store.clearMutationEvents();

    // "gone" is used nowhere in the folder and disappears. "c1" takes the cloud's name, and
    // "twin-local" gives way to "c2" because both are called "home", so the note's list now points
    // at "c2". Cloud tags come first, followed by those kept for the folder.
    mergeCloudTags(store, {*tag("c1", "work"), *tag("c2", "home")});
    std::vector<std::pair<std::string, std::string>> tags;
    for (const TagPtr& present : store.data().tags) {
        tags.emplace_back(present->id, present->name);
    }
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"c1", "work"}, {"c2", "home"}, {"kept", "kept"}, {"named", "named"}};
    EXPECT_EQ(tags, expected);
    EXPECT_EQ(store.noteById("v1")->tags, (std::vector<std::string>{"kept", "c2"}));
    // The folder's files carry the change; nothing is queued for the cloud.
    EXPECT_TRUE(store.mutationEvents().empty());
}

} // namespace
} // namespace tamble::model
