/*
 * Exercises the operations that create, retype, merge, delete and remap property definitions,
 * together with the entry and note values that refer to them. A definition is made first and
 * values are set under its id; each operation must then leave definitions, values and views
 * agreeing with one another. Results are read back from one shared store, and its list of mutation
 * events shows what would be passed on. Several tests clear that list after their setup so that
 * only the operation's own events are seen.
 */
#include "core/model/property_operations.hpp"

#include "core/model/note_tree.hpp"

#include "model_test_support.hpp"

#include <gtest/gtest.h>

namespace tamble::model {
namespace {

using base::Json;
using testing::makeEntry;
using testing::ModelFixture;
using testing::plainNote;

struct PropertyOperationsTest : ::testing::Test {
    ModelFixture model;
    Store& store = model.store;

    void SetUp() override {
        store.setNotes({plainNote("n1"), plainNote("n2")});
        for (const char* id : {"e1", "e2", "e3"}) {
            store.putEntry(makeEntry(id, "n1"));
        }
    }

    // Gives null both when the entry has no property map and when the map lacks this property.
    // Tests that care about the difference look at properties directly. The entry must exist,
    // because the pointer is followed unchecked.
    Json valueOf(const std::string& entryId, const std::string& propertyId) {
        const auto& properties = store.entryById(entryId)->properties;
        return properties && properties->contains(propertyId) ? (*properties)[propertyId] : Json();
    }
};

TEST_F(PropertyOperationsTest, a_definition_name_is_created_once) {
    const std::string id = createPropertyDef(store, " Status ", PropertyType::Text);
    EXPECT_EQ(store.propertyDefById(id)->name, "Status");
    // The name matches apart from case, so the existing id comes back although another type was
    // asked for. "tags" is refused with an empty id. Neither call adds an event, as the single
    // "propertyDefCreated" below shows.
    EXPECT_EQ(createPropertyDef(store, "status", PropertyType::Number), id);
    EXPECT_EQ(createPropertyDef(store, "tags", PropertyType::Text), "");
    EXPECT_EQ(model.eventTypes(), std::vector<std::string>{"propertyDefCreated"});
    const std::string other = createPropertyDef(store, "Owner", PropertyType::Text);
    EXPECT_EQ(store.propertyDefById(other)->sortOrder, 1);
    // An update answers with the reason when it is refused, and the definition keeps its old name.
    EXPECT_EQ(updatePropertyDef(store, {other, std::string("STATUS")}), "STATUS is already a property");
    EXPECT_EQ(store.propertyDefById(other)->name, "Owner");
}

TEST_F(PropertyOperationsTest, text_values_become_choices_and_then_fail_to_read_as_numbers) {
    const std::string id = createPropertyDef(store, "Priority", PropertyType::Text);
    setEntryProperty(store, "e1", id, "High");
    setEntryProperty(store, "e2", id, "high");
    setEntryProperty(store, "e3", id, "Low, Mid");

    // The preview changes nothing, so it can be asked for before the user agrees. It sees three
    // values, all of them convertible.
    const auto preview = previewTypeChange(store, id, PropertyType::Select);
    EXPECT_EQ(preview.values, 3);
    EXPECT_EQ(preview.cleared, 0);
    EXPECT_EQ(preview.cut, 0);
    EXPECT_EQ(changePropertyType(store, id, PropertyType::Select),
              "Priority is now Select · 3 values converted where they could be");
    const auto& choices = *store.propertyDefById(id)->options->choices;
    // Three values give two choices: "High" and "high" differ only in case and share one, spelled
    // as first seen. "Low, Mid" stays whole, because a Select value holds one option and its comma
    // does not split it.
    ASSERT_EQ(choices.size(), 2u);
    EXPECT_EQ(choices[0].name, "High");
    EXPECT_EQ(choices[1].name, "Low, Mid");
    EXPECT_EQ(choices[1].color, choiceColor(1));
    EXPECT_EQ(valueOf("e1", id), choices[0].id);
    EXPECT_EQ(valueOf("e2", id), choices[0].id);
    EXPECT_EQ(valueOf("e3", id), choices[1].id);

    // Values now hold choice ids, so the conversion must go through the choice names. "High" and
    // "Low, Mid" are not numbers, and all three values are lost.
    EXPECT_EQ(previewTypeChange(store, id, PropertyType::Number).cleared, 3);
    changePropertyType(store, id, PropertyType::Number);
    for (const char* entryId : {"e1", "e2", "e3"}) {
        EXPECT_TRUE(valueOf(entryId, id).is_null()) << entryId;
        // Removing the last property drops the map itself, so an entry without values has no map
        // instead of an empty one.
        EXPECT_EQ(store.entryById(entryId)->properties, std::nullopt);
    }
    EXPECT_FALSE(store.propertyDefById(id)->options);
}

TEST_F(PropertyOperationsTest, deleting_a_definition_clears_values_and_views_that_use_it) {
    const std::string id = createPropertyDef(store, "Stage", PropertyType::Text);
    setEntryProperty(store, "e1", id, "Draft");
    store.editNote("n1", [&](Note& note) {
        // The view uses the property twice, for grouping and for sorting. Deleting it has to
        // remove both references, leaving the sort list present but empty.
        note.viewDef = Json{{"layout", "board"}, {"groupBy", id}, {"sort", Json::array({Json{{"key", id}}})}};
    });
    store.clearMutationEvents();
    EXPECT_EQ(deletePropertyDef(store, id), "Stage deleted · 1 value deleted");
    EXPECT_EQ(store.propertyDefById(id), nullptr);
    EXPECT_EQ(store.entryById("e1")->properties, std::nullopt);
    EXPECT_EQ(*store.noteById("n1")->viewDef, (Json{{"layout", "board"}, {"sort", Json::array()}}));
    // Values and views are cleaned up before the definition goes, so no event in the sequence
    // refers to a definition already deleted.
    EXPECT_EQ(model.eventTypes(),
              (std::vector<std::string>{"entryPropertySet", "noteViewDefChanged", "propertyDefDeleted"}));
}

TEST_F(PropertyOperationsTest, merging_moves_values_by_choice_name) {
    PropertyOptions fromOptions;
    fromOptions.choices = std::vector<PropertyChoice>{{"a1", "Done", "#111111"}, {"a2", "Later", "#222222"}};
    PropertyOptions toOptions;
    toOptions.choices = std::vector<PropertyChoice>{{"b1", "done", "#333333"}};
    const std::string from = createPropertyDef(store, "State", PropertyType::Select, fromOptions);
    const std::string to = createPropertyDef(store, "Status", PropertyType::Select, toOptions);
    setEntryProperty(store, "e1", from, "a1");
    setEntryProperty(store, "e2", from, "a2");
    setEntryProperty(store, "e3", from, "a1");
    setEntryProperty(store, "e3", to, "b1");
    // A Select cannot be merged into a Text property. The call returns false and leaves its
    // message in the store's guard notice, and the merge below shows that both definitions are
    // still usable.
    EXPECT_FALSE(mergePropertyDefs(store, from, createPropertyDef(store, "Notes", PropertyType::Text)));
    EXPECT_EQ(store.guardNotice()->message, kMergeRefusedMessage);

    ASSERT_TRUE(mergePropertyDefs(store, from, to));
    EXPECT_EQ(store.propertyDefById(from), nullptr);
    // "Done" matches "done" by name, so a1 becomes b1. "Later" has no partner and is added to the
    // target with its id, which lets e2 keep a2. That makes two choices.
    EXPECT_EQ(store.propertyDefById(to)->options->choices->size(), 2u);
    EXPECT_EQ(valueOf("e1", to), "b1");
    EXPECT_EQ(valueOf("e2", to), "a2");
    EXPECT_EQ(valueOf("e3", to), "b1");
    EXPECT_TRUE(valueOf("e1", from).is_null());
}

TEST_F(PropertyOperationsTest, removing_a_choice_clears_it_from_values) {
    PropertyOptions options;
    options.choices = std::vector<PropertyChoice>{{"c1", "Red", "#111111"}, {"c2", "Blue", "#222222"}};
    const std::string id = createPropertyDef(store, "Colours", PropertyType::MultiSelect, options);
    setEntryProperty(store, "e1", id, Json::array({"c1", "c2"}));
    setEntryProperty(store, "e2", id, Json::array({"c1"}));
    deletePropertyChoice(store, id, "c1");
    EXPECT_EQ(valueOf("e1", id), Json::array({"c2"}));
    // The list held only c1, so nothing remains and the value is removed instead of being left as
    // an empty list.
    EXPECT_EQ(store.entryById("e2")->properties, std::nullopt);
}

TEST_F(PropertyOperationsTest, lazy_notes_send_their_whole_map) {
    // This note is not among those set up; setting a property brings it into the tree. Its event
    // therefore has the full map, while the already present n1 sends one property at a time.
    setNoteProperty(store, "time-2025-03-03", "p1", "x");
    setNoteProperty(store, "n1", "p1", "y");
    // An empty string means clearing: the event has null as its value, and the note loses its map.
    setNoteProperty(store, "n1", "p1", "");
    ASSERT_EQ(store.mutationEvents().size(), 3u);
    EXPECT_EQ(store.mutationEvents()[0].toJson(), (Json{{"type", "notePropertiesChanged"},
                                                        {"noteId", "time-2025-03-03"},
                                                        {"properties", {{"p1", "x"}}}}));
    EXPECT_TRUE(store.mutationEvents()[2].payload["value"].is_null());
    EXPECT_EQ(store.noteById("n1")->properties, std::nullopt);
    EXPECT_NE(findNoteInTree("time-2025-03-03", store.notes()), nullptr);
}

TEST_F(PropertyOperationsTest, remapping_points_values_at_the_servers_id_without_events) {
    const std::string id = createPropertyDef(store, "Stage", PropertyType::Text);
    setEntryProperty(store, "e1", id, "Draft");
    // Drops the events of the setup, so the empty list checked at the end speaks for the remap
    // alone.
    store.clearMutationEvents();
    remapPropertyDef(store, id, "server-id");
    EXPECT_EQ(store.propertyDefById("server-id")->name, "Stage");
    EXPECT_EQ(valueOf("e1", "server-id"), "Draft");
    EXPECT_TRUE(store.mutationEvents().empty());
}

} // namespace
} // namespace tamble::model
