/*
 * Drives the model through callOperation, which takes an operation's name and a JSON object of
 * arguments and returns either a JSON answer or an error text, and then reads the Store directly
 * to see what changed. Some tests walk through a sequence in which later calls use ids answered by
 * earlier ones. Two others run tables: one pairs a call with a check of its effect on a new World
 * per row, the other pairs a call with the error it must give and shares one World that is
 * compared with a snapshot at the end. A rule can also turn a call down inside a successful
 * answer, through a notice or a twin's id, so an ok result alone does not prove that the change
 * was made.
 */
#include "core/model/operation_calls.hpp"

#include "core/model/entry_operations.hpp"
#include "core/model/note_operations.hpp"
#include "core/model/tag_operations.hpp"
#include "core/model/time_note.hpp"
#include "model_test_support.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace tamble::model {
namespace {

using base::Json;
using testing::makeEntry;
using testing::plainNote;

// Neither create call is given an id, so the later calls depend on the ids in the answers. The
// ASSERTs on ok() stop the test before value() is read from a call that failed.
TEST(OperationCalls, run_operations_by_name_with_json_arguments) {
    VirtualClock clock;
    Store store(clock);
    const auto created = callOperation(store, "createNote", {{"title", "Groceries"}});
    ASSERT_TRUE(created.ok()) << created.error();
    const std::string noteId = created.value().at("noteId");
    // Checked with ASSERT because the next line dereferences the note: a null one ends the test
    // here instead of crashing it.
    ASSERT_NE(store.noteById(noteId), nullptr);
    EXPECT_EQ(store.noteById(noteId)->title, "Groceries");

    const auto entry = callOperation(store, "createEntry",
                                     {{"noteId", noteId}, {"date", "2026-11-03"}, {"content", "Milk"}});
    ASSERT_TRUE(entry.ok()) << entry.error();
    const std::string entryId = entry.value().at("entryId");
    ASSERT_TRUE(
        callOperation(store, "updateEntryContent", {{"entryId", entryId}, {"content", "Milk, eggs"}}).ok());
    // The content went in as a plain JSON string and is held as a Body equal to one built from the
    // same text.
    EXPECT_EQ(store.entryById(entryId)->content, Body("Milk, eggs"));
}

TEST(OperationCalls, the_undo_key_takes_back_what_the_calendar_made_last) {
    VirtualClock clock;
    Store store(clock);
    // An empty object is enough to create a note, but it has to be an object: the refusal table
    // below shows an array being turned down.
    const std::string noteId = callOperation(store, "createNote", Json::object()).value().at("noteId");
    const std::string made = callOperation(store, "createEntry", {{"noteId", noteId}, {"date", "2026-12-15"}})
                                 .value()
                                 .at("entryId");
    const std::string copy = callOperation(store, "createEntry", {{"noteId", noteId}, {"date", "2026-12-16"}})
                                 .value()
                                 .at("entryId");
    // wasNewNote decides how much an undo removes. With true the note goes along with the entry;
    // left out, as for the copy on the next call, it counts as false and the note stays.
    ASSERT_TRUE(
        callOperation(store, "rememberCalendarCreation", {{"entryId", made}, {"wasNewNote", true}}).ok());
    ASSERT_TRUE(callOperation(store, "rememberCalendarCreation", {{"entryId", copy}}).ok());
    // An id that no entry has is refused, and the first undo below still reaches the copy, the
    // last creation that was accepted.
    EXPECT_FALSE(callOperation(store, "rememberCalendarCreation", {{"entryId", "missing"}}).ok());

    // The copy goes first, its note staying; then the entry made in a new note, with the note.
    EXPECT_EQ(callOperation(store, "undo", Json::object()).value(), (Json{{"undone", "calendar"}}));
    EXPECT_EQ(store.entryById(copy), nullptr);
    // Has to survive the first undo, because the entry remembered before the copy still lives in
    // this note.
    EXPECT_NE(store.noteById(noteId), nullptr);
    EXPECT_EQ(callOperation(store, "undo", Json::object()).value(), (Json{{"undone", "calendar"}}));
    EXPECT_EQ(store.entryById(made), nullptr);
    EXPECT_EQ(store.noteById(noteId), nullptr);
}

// Two notes, two entries of the first, a tag and two property definitions, all with known ids.
struct World {
    // Has to stay above the store: members are constructed in declaration order, and the store is
    // initialised from the clock.
    VirtualClock clock;
    Store store{clock};

    // Fills the store through its setters instead of callOperation, so a fault in a create
    // operation can't spoil the starting state of the other rows.
    World() {
        // Both notes are at the top level, so the rows that move n2 under n1 see its parentId go
        // from unset to n1.
        store.setNotes({plainNote("n1", "Home"), plainNote("n2", "Work")});
        // e1 is a day older than e2, and entries are listed newest first, so n1 starts out as e2,
        // e1. The duplicateEntry and reorderEntry rows count on that order.
        Entry milk = makeEntry("e1", "n1", "2026-11-03");
        milk.content = Body("Milk");
        store.putEntry(milk);
        store.putEntry(makeEntry("e2", "n1", "2026-11-04"));
        store.setTags(
            RecordList<Tag>({std::make_shared<const Tag>(Tag{"t1", "errands", "#336699", std::nullopt})}));
        PropertyDef status;
        status.id = "p1";
        status.name = "Status";
        status.type = PropertyType::Select;
        // A select value is stored as the id of a choice, not its name: for p1 the tables below
        // accept c1 and refuse Done.
        status.options = PropertyOptions{std::vector<PropertyChoice>{{"c1", "Done", "#00aa00"}}, {}, {}};
        // No type is set, so p2 keeps the default of PropertyDef. The refusal of the number 12
        // further down shows that default to be text.
        PropertyDef remarks;
        remarks.id = "p2";
        remarks.name = "Remarks";
        remarks.sortOrder = 1;
        store.setPropertyDefs(RecordList<PropertyDef>(
            {std::make_shared<const PropertyDef>(status), std::make_shared<const PropertyDef>(remarks)}));
    }

    // Gives the ids in the order orderedEntries lists them, so that a row can compare the whole
    // listing with one vector. A wrong place, a lost entry and an extra one all show up in that
    // single comparison.
    std::vector<std::string> orderOf(std::string_view noteId) const {
        std::vector<std::string> ids;
        for (const auto& entry : orderedEntries(store, noteId)) {
            ids.push_back(entry->id);
        }
        return ids;
    }
};

// What must hold afterwards, given the store and the answer.
using Check = std::function<bool(const World&, const Json&)>;

// A row names an operation, gives its arguments and says what must hold afterwards. The check gets
// the answer as well as the World, because a create operation reports there the id under which the
// new record can be found.
TEST(OperationCalls, every_group_of_operations_changes_the_model) {
    const struct {
        const char* name;
        Json args;
        // Null marks a row whose call must be refused: a std::function made from nullptr tests as
        // false, and the loop branches on that.
        Check holds;
    } cases[] = {
        // Notes.
        {"createNote",
         {{"parentId", "n1"}, {"title", "Plans"}},
         [](const World& w, const Json& answer) {
             // The note is tested for null before its fields, so a wrong id in the answer fails
             // the row instead of crashing the run.
             const NotePtr note = w.store.noteById(answer.at("noteId").get<std::string>());
             return note && note->title == "Plans" && note->parentId == "n1";
         }},
        {"updateNoteEmoji",
         {{"noteId", "n1"}, {"emoji", "🏠"}},
         [](const World& w, const Json&) { return w.store.noteById("n1")->emoji == "🏠"; }},
        {"updateNoteColor",
         {{"noteId", "n1"}, {"color", "#aa0000"}},
         [](const World& w, const Json&) { return w.store.noteById("n1")->color == "#aa0000"; }},
        {"updateNoteContent",
         {{"noteId", "n1"}, {"content", {{"type", "doc"}, {"content", Json::array()}}}},
         [](const World& w, const Json&) { return !w.store.noteById("n1")->content->isText(); }},
        {"updateNoteBookmarked",
         {{"noteId", "n2"}, {"pin", true}, {"at", 5}},
         [](const World& w, const Json&) { return w.store.noteById("n2")->bookmarkedAt == 5.0; }},
        {"updateNoteRecurrence",
         {{"noteId", "n2"}, {"recurrence", {{"freq", "daily"}, {"startDate", "2026-11-01"}}}},
         [](const World& w, const Json&) { return w.store.noteById("n2")->recurrence.has_value(); }},
        {"moveNote",
         {{"noteId", "n2"}, {"parentId", "n1"}},
         [](const World& w, const Json&) { return w.store.noteById("n2")->parentId == "n1"; }},
        {"transplantNote",
         {{"noteId", "n2"}, {"newParentId", "n1"}, {"noteContent", {{"n2", "Moved"}}}},
         [](const World& w, const Json&) {
             // One call does two things here: it puts n2 under n1 and replaces its body with the
             // one filed under its id in noteContent. A plain string there becomes a text body.
             const NotePtr note = w.store.noteById("n2");
             return note->parentId == "n1" && note->content == Body("Moved");
         }},
        {"deleteNote",
         {{"noteId", "n1"}},
         [](const World& w, const Json&) { return !w.store.noteById("n1") && !w.store.entryById("e1"); }},
        {"deleteNotes",
         {{"noteIds", {"n1", "n2"}}},
         [](const World& w, const Json&) { return w.store.notes().empty(); }},
        // Entries.
        {"createEntry",
         {{"noteId", "n2"},
          {"date", "2026-11-05"},
          {"timeStart", "09:00"},
          {"isTask", true},
          {"tags", {"t1"}},
          {"properties", {{"p1", "c1"}}}},
         [](const World& w, const Json& answer) {
             const EntryPtr entry = w.store.entryById(answer.at("entryId").get<std::string>());
             // isTask is an optional, so it is compared with true: tested on its own, it would
             // also pass when it holds false.
             return entry && entry->noteId == "n2" && entry->timeStart == "09:00" && entry->isTask == true &&
                    entry->tags == std::vector<std::string>{"t1"} && entry->properties == Json{{"p1", "c1"}};
         }},
        {"duplicateEntry",
         {{"entryId", "e1"}},
         [](const World& w, const Json& answer) {
             const std::string copy = answer.at("entryId");
             // The copy lands straight after its source and not at either end by rule: e2, e1
             // becomes e2, e1, copy.
             return copy != "e1" && w.store.entryById(copy)->content == Body("Milk") &&
                    w.orderOf("n1") == std::vector<std::string>{"e2", "e1", copy};
         }},
        {"updateEntryLabel",
         {{"entryId", "e1"}, {"label", "Shopping"}},
         [](const World& w, const Json&) { return w.store.entryById("e1")->label == "Shopping"; }},
        {"updateEntryDate",
         {{"entryId", "e1"}, {"date", "2026-12-01"}, {"dateEnd", "2026-12-02"}},
         [](const World& w, const Json&) {
             // The row after this one passes an empty date, which is accepted and leaves the entry
             // undated. Text that is no date, such as 3 Nov for createEntry, is refused.
             const EntryPtr entry = w.store.entryById("e1");
             return entry->date == "2026-12-01" && entry->dateEnd == "2026-12-02";
         }},
        {"updateEntryDate",
         {{"entryId", "e1"}, {"date", ""}},
         [](const World& w, const Json&) { return w.store.entryById("e1")->date.empty(); }},
        {"updateEntryTime",
         {{"entryId", "e1"}, {"timeStart", "10:00"}, {"timeEnd", "11:30"}},
         [](const World& w, const Json&) { return w.store.entryById("e1")->timeEnd == "11:30"; }},
        {"updateEntryLocation",
         {{"entryId", "e1"}, {"location", "Market"}},
         [](const World& w, const Json&) { return w.store.entryById("e1")->location == "Market"; }},
        {"updateEntryColor",
         {{"entryId", "e1"}, {"color", "#00ff00"}},
         [](const World& w, const Json&) { return w.store.entryById("e1")->color == "#00ff00"; }},
        {"updateEntryTask",
         {{"entryId", "e1"}, {"isTask", true}},
         [](const World& w, const Json&) { return w.store.entryById("e1")->isTask == true; }},
        {"toggleEntryCompleted",
         {{"entryId", "e1"}},
         [](const World& w, const Json&) { return w.store.entryById("e1")->isCompleted == true; }},
        {"updateEntrySortOrder",
         {{"entryId", "e1"}, {"sortOrder", 2.5}},
         [](const World& w, const Json&) { return w.store.entryById("e1")->sortOrder == 2.5; }},
        {"reorderEntry",
         {{"entryId", "e1"}, {"toIndex", 0}},
         [](const World& w, const Json&) {
             // Index 0 is the front of the listing, so e2, e1 becomes e1, e2. The older entry now
             // leads, which shows the order set by hand winning over the dates.
             return w.orderOf("n1") == std::vector<std::string>{"e1", "e2"};
         }},
        {"moveEntry",
         {{"entryId", "e1"}, {"noteId", "n2"}},
         [](const World& w, const Json&) { return w.store.entryById("e1")->noteId == "n2"; }},
        {"deleteEntry",
         {{"entryIds", {"e1", "e2"}}},
         [](const World& w, const Json&) { return w.store.entries().empty(); }},
        // Tags.
        {"createTag",
         {{"name", "#Road Trip"}, {"color", "#123456"}},
         [](const World& w, const Json& answer) {
             // The name is normalised before it is stored: the leading # goes, capitals become
             // small letters and the space becomes a hyphen, so #Road Trip ends up as road-trip.
             return w.store.tagById(answer.at("tagId").get<std::string>())->name == "road-trip";
         }},
        {"updateTag",
         {{"tagId", "t1"}, {"name", "Chores"}, {"color", "#654321"}},
         [](const World& w, const Json&) {
             // The new name is normalised as in createTag, from Chores to chores. This works
             // because no other tag here is called chores; the last test of this group shows what
             // happens when one is.
             const TagPtr tag = w.store.tagById("t1");
             return tag->name == "chores" && tag->color == "#654321";
         }},
        {"renameTag",
         {{"tagId", "t1"}, {"name", "tasks"}},
         [](const World& w, const Json&) { return w.store.tagById("t1")->name == "tasks"; }},
        {"addTagToNote",
         {{"noteId", "n1"}, {"name", "garden"}},
         [](const World& w, const Json& answer) {
             // Called with a name instead of a tagId. No tag is called garden yet, so the call
             // makes one, puts it on the note and answers with its id.
             return w.store.noteById("n1")->tags ==
                        std::vector<std::string>{answer.at("tagId").get<std::string>()} &&
                    w.store.tagById(answer.at("tagId").get<std::string>())->name == "garden";
         }},
        {"addTagToEntry",
         {{"entryId", "e1"}, {"tagId", "t1"}},
         [](const World& w, const Json& answer) {
             // With a tagId there is no new tag to report, so the answer is empty, unlike the form
             // by name above.
             return answer.empty() && w.store.entryById("e1")->tags == std::vector<std::string>{"t1"};
         }},
        {"mergeTags", {{"from", "t1"}, {"into", "t1"}}, nullptr},
        {"deleteTag", {{"tagId", "t1"}}, [](const World& w, const Json&) { return !w.store.tagById("t1"); }},
        // Properties.
        {"createPropertyDef",
         {{"name", " Due  date "}, {"type", "date"}},
         [](const World& w, const Json& answer) {
             // Spaces are trimmed at both ends and runs of them inside become one, so the two
             // spaces in the middle of the argument turn into the single one of Due date.
             const PropertyDefPtr def = w.store.propertyDefById(answer.at("propertyId").get<std::string>());
             return def->name == "Due date" && def->type == PropertyType::Date;
         }},
        {"updatePropertyDef",
         {{"propertyId", "p2"}, {"name", "Comments"}, {"sortOrder", 7}},
         [](const World& w, const Json&) {
             // Name and order can change in one call. The type can't: the refusal table shows
             // updatePropertyDef turning it away in favour of changePropertyType.
             const PropertyDefPtr def = w.store.propertyDefById("p2");
             return def->name == "Comments" && def->sortOrder == 7;
         }},
        {"deletePropertyDef",
         {{"propertyId", "p2"}},
         [](const World& w, const Json& answer) {
             // The notice still quotes the name of the definition, although the store no longer
             // holds it by the time the answer is read.
             return !w.store.propertyDefById("p2") && answer.at("notice") == "Remarks deleted";
         }},
        {"changePropertyType",
         {{"propertyId", "p2"}, {"type", "url"}},
         [](const World& w, const Json&) {
             return w.store.propertyDefById("p2")->type == PropertyType::Url;
         }},
        {"setNoteProperty",
         {{"noteId", "n1"}, {"propertyId", "p1"}, {"value", "c1"}},
         [](const World& w, const Json&) {
             return w.store.noteById("n1")->properties == Json{{"p1", "c1"}};
         }},
        {"setNoteProperties",
         {{"noteId", "n1"}, {"properties", {{"p2", "Soon"}, {"p1", nullptr}}}},
         [](const World& w, const Json&) {
             // A null value is not stored as null: p2 gets its text while p1 leaves no key behind,
             // so the whole map equals one with p2 alone.
             return w.store.noteById("n1")->properties == Json{{"p2", "Soon"}};
         }},
        {"setEntryProperty",
         {{"entryId", "e1"}, {"propertyId", "p2"}, {"value", "Fresh"}},
         [](const World& w, const Json&) {
             return w.store.entryById("e1")->properties == Json{{"p2", "Fresh"}};
         }},
    };
    for (const auto& test : cases) {
        // Rows such as deleteNotes empty the store, which would leave nothing for the later rows
        // to work on if they shared a World.
        World world;
        const auto result = callOperation(world.store, test.name, test.args);
        // The row without a check is mergeTags, where t1 would be merged into itself.
        if (!test.holds) {
            // A rule refused the call: it says so instead of answering as if it had worked.
            EXPECT_FALSE(result.ok()) << test.name;
            // Skips the lines below, since a refused call has no value to read and calling an
            // empty std::function throws std::bad_function_call.
            continue;
        }
        // An ASSERT, because value() is read next; it ends the whole table at the first call that
        // fails. The check itself is an EXPECT, so a wrong effect in one row still lets the
        // following rows run.
        ASSERT_TRUE(result.ok()) << test.name << ": " << result.error();
        EXPECT_TRUE(test.holds(world, result.value()))
            << test.name << " " << test.args.dump() << " → " << result.value().dump();
    }
}

// A notice is not an error. The call succeeds, but entryId is empty and notice carries the text of
// the rule, so a caller has to look at entryId before using it.
TEST(OperationCalls, a_rule_refusing_an_operation_answers_with_its_notice) {
    World world;
    // dayNoteId turns a calendar date into the id of that day's note, and such a note takes no
    // entries of its own.
    const auto result = callOperation(world.store, "createEntry", {{"noteId", dayNoteId({2026, 11, 3})}});
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(result.value().at("entryId"), "");
    EXPECT_EQ(result.value().at("notice"), kDaysListDatedMessage);
}

// The rows can share one World because none of them may change it. The comparison after the loop
// therefore covers the whole table: if it fails, some row changed the store, but it doesn't tell
// which.
TEST(OperationCalls, refuse_unknown_names_and_bad_arguments_without_changing_anything) {
    World world;
    Store& store = world.store;
    // Taken by value before the first call, so it keeps the earlier state while the calls run on
    // the live store.
    const StoreData before = store.data();
    // The rows cover unknown names, arguments of the wrong shape, and well-formed arguments that
    // the model turns down, such as the tag t9 that doesn't exist or the entry id e1 that is
    // taken. Shape can be strict: 9:00 is refused for want of a second hour digit, while the table
    // above passes 09:00. For toIndex, -1 and 1.5 break different halves of the same condition and
    // so share a message.
    const struct {
        const char* name;
        // A key that is there with the wrong type is told apart from one that is absent: noteId as
        // null must be a string, while a title left out is a missing argument.
        Json args;
        // The start of the expected error, not necessarily its full text. The recurrence row ends
        // in a colon and a space, leaving open the detail that follows.
        const char* error;
    } cases[] = {
        {"frobnicate", Json::object(), "unknown operation: frobnicate"},
        {"updateNoteTitle", {{"noteId", "n1"}}, "missing or invalid argument: title"},
        {"updateNoteContent", {{"noteId", "n1"}, {"content", 42}}, "content must be text or a document"},
        {"updateNoteTitle", Json::array(), "the arguments must be a JSON object"},
        {"updateNoteTitle", {{"noteId", 7}, {"title", "x"}}, "noteId must be a string"},
        {"updateNoteTitle", {{"noteId", nullptr}, {"title", "x"}}, "noteId must be a string"},
        {"createNote", {{"title", false}}, "title must be a string"},
        {"updateNoteBookmarked", {{"noteId", "n1"}, {"pin", "yes"}}, "pin must be true or false"},
        {"updateNoteRecurrence",
         {{"noteId", "n1"}, {"recurrence", {{"freq", "hourly"}}}},
         "recurrence must be a repeat rule or null: "},
        {"createEntry", {{"noteId", "n1"}, {"date", "3 Nov"}}, "date must be a date YYYY-MM-DD"},
        {"createEntry", {{"noteId", "n1"}, {"timeStart", "9:00"}}, "timeStart must be a time HH:MM"},
        {"createEntry", {{"noteId", "n1"}, {"tags", {"t1", 3}}}, "tags must be a list of strings"},
        {"createEntry", {{"noteId", "n1"}, {"tags", {"t9"}}}, "no tag t9"},
        {"createEntry", {{"noteId", "n1"}, {"id", "e1"}}, "an entry e1 already exists"},
        {"updateEntrySortOrder", {{"entryId", "e1"}, {"sortOrder", "1"}}, "sortOrder must be a number"},
        {"reorderEntry", {{"entryId", "e1"}, {"toIndex", -1}}, "toIndex must be a whole number of 0 or more"},
        {"reorderEntry",
         {{"entryId", "e1"}, {"toIndex", 1.5}},
         "toIndex must be a whole number of 0 or more"},
        {"deleteEntry", {{"silent", true}}, "missing or invalid argument: entryId"},
        {"transplantNote",
         {{"noteId", "n2"}, {"noteContent", {{"n2", 1}}}},
         "noteContent must map ids to bodies"},
        {"createTag", {{"name", "#2025"}}, "not a valid tag name: #2025"},
        {"renameTag", {{"tagId", "t1"}, {"name", "!!"}}, "not a valid tag name: !!"},
        {"addTagToNote", {{"noteId", "n1"}, {"tagId", "t9"}}, "no tag t9"},
        {"addTagToNote", {{"noteId", "n1"}}, "missing or invalid argument: tagId"},
        {"createPropertyDef",
         {{"name", "Size"}, {"type", "colour"}},
         "type must be one of text, number, select, multi_select, date, checkbox, url"},
        {"createPropertyDef",
         {{"name", "Title"}, {"type", "text"}},
         "The file format already uses that name"},
        {"updatePropertyDef",
         {{"propertyId", "p2"}, {"type", "number"}},
         "a property's type changes through changePropertyType, which converts its values"},
        {"setNoteProperty",
         {{"noteId", "n1"}, {"propertyId", "p1"}, {"value", "Done"}},
         "the value of Status must be a Select value (select)"},
        {"setNoteProperty",
         {{"noteId", "n1"}, {"propertyId", "p9"}, {"value", 1}},
         "no property definition p9"},
        {"setNoteProperty", {{"noteId", "n1"}, {"propertyId", "p1"}}, "missing or invalid argument: value"},
        {"setEntryProperty",
         {{"entryId", "e1"}, {"propertyId", "p2"}, {"value", 12}},
         "the value of Remarks must be a Text value (text)"},
    };
    for (const auto& test : cases) {
        const auto result = callOperation(store, test.name, test.args);
        ASSERT_FALSE(result.ok()) << test.name << " " << test.args.dump();
        // Cuts the error to the length of the expected text before comparing. substr stops at the
        // end of a shorter string, so an error that is too short fails the comparison and doesn't
        // throw.
        EXPECT_EQ(result.error().substr(0, std::string(test.error).size()), test.error) << test.args.dump();
    }
    EXPECT_EQ(store.notes(), before.notes);
    EXPECT_TRUE(store.data().entries.sameAs(before.entries));
    EXPECT_TRUE(store.data().tags.sameAs(before.tags));
    EXPECT_TRUE(store.data().propertyDefs.sameAs(before.propertyDefs));
}

TEST(OperationCalls, undo_takes_back_the_last_calendar_creation) {
    World world;
    // The four values are the entry, its note, whether the note was new, and the time. Undo goes
    // by this stack and not by how an entry came about: e2 was put in by the fixture, yet the push
    // alone makes it the one to take back.
    world.store.pushCalUndo({"e2", "n1", false, world.clock.nowMs()});
    const auto result = callOperation(world.store, "undo", Json::object());
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(result.value(), (Json{{"undone", "calendar"}}));
    EXPECT_EQ(world.store.entryById("e2"), nullptr);
    EXPECT_NE(world.store.entryById("e1"), nullptr);
    // The stack is empty now, so a second undo changes nothing.
    EXPECT_EQ(callOperation(world.store, "undo", Json::object()).value(), Json::object());
    // Having nothing to undo is no failure: the answer above is ok and empty, and e1 is the one
    // entry left of the two.
    EXPECT_EQ(world.store.entries().size(), 1u);
}

TEST(OperationCalls, a_name_that_another_tag_has_offers_the_twin_instead_of_renaming) {
    World world;
    // Makes the tag through the model function itself, which returns the id directly and not
    // inside a JSON answer.
    const std::string chores = createTag(world.store, "chores");
    const auto result = callOperation(world.store, "updateTag", {{"tagId", "t1"}, {"name", "Chores"}});
    ASSERT_TRUE(result.ok()) << result.error();
    // Chores normalises to chores, which the new tag already has. The call still succeeds, but it
    // hands back the id of that tag as twinId and leaves t1 as it was, so a caller must look for
    // twinId before taking the rename as done.
    EXPECT_EQ(result.value(), (Json{{"twinId", chores}}));
    EXPECT_EQ(world.store.tagById("t1")->name, "errands");
}

} // namespace
} // namespace tamble::model
