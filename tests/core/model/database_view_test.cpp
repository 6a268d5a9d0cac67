/*
 * Turns view definitions stored as JSON on a note into grouped, filtered and sorted rows, and
 * sends changes made through such a view back to the store. The usual path is to store a view on
 * note n1, add entries, build the view and compare the row ids in order. Builds read the store as
 * it stands, so a test builds again after a change. Edits go by operation name with JSON arguments
 * through callOperation, which covers the reading of arguments as well as their effect. Rows
 * without a sort come in the order the entries were added, and many expected lists rest on that.
 */
#include "core/model/database_view.hpp"

#include "core/model/operation_calls.hpp"
#include "core/model/view_edits.hpp"
#include "core/model/view_search.hpp"

#include "model_test_support.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>

namespace tamble::model {
namespace {

using base::Json;
using testing::makeEntry;
using testing::ModelFixture;

NotePtr noteWithView(std::string id, std::string title, std::optional<Json> view) {
    Note note;
    note.id = std::move(id);
    note.title = std::move(title);
    note.viewDef = std::move(view);
    return makeNote(std::move(note));
}

// A definition without choices gets no options at all, rather than options with an empty list. The
// result is shared as const, so a test that needs a different definition has to make a new one.
PropertyDefPtr def(std::string id, std::string name, PropertyType type,
                   std::vector<PropertyChoice> choices = {}, double sortOrder = 0) {
    PropertyDef made;
    made.id = std::move(id);
    made.name = std::move(name);
    made.type = type;
    made.sortOrder = sortOrder;
    if (!choices.empty()) {
        made.options = PropertyOptions{std::move(choices), {}, {}};
    }
    return std::make_shared<const PropertyDef>(std::move(made));
}

// The reference store points into model, so model has to stay declared above it: members are set
// up in the order of their declaration.
struct DatabaseViewTest : ::testing::Test {
    ModelFixture model;
    Store& store = model.store;
    // A fixed day and week start keep the results the same whenever the tests run.
    const ViewToday today{{2025, 1, 15}, WeekStart::Sunday};

    // Status and Labels both use the ids A and B with different labels, so an id means something
    // only together with its property. C is a choice of Labels but not of Status, which gives the
    // grouping tests a stored value that no choice explains. The order of the choices matters too:
    // sorting by Status goes by position, Alpha before Beta.
    void SetUp() override {
        store.setPropertyDefs(RecordList<PropertyDef>(std::vector<PropertyDefPtr>{
            def("pts", "Points", PropertyType::Number, {}, 0),
            def("st", "Status", PropertyType::Select, {{"A", "Alpha", ""}, {"B", "Beta", ""}}, 1),
            def("lbl", "Labels", PropertyType::MultiSelect,
                {{"A", "Red", ""}, {"B", "Blue", ""}, {"C", "Green", ""}}, 2),
            def("ok", "Approved", PropertyType::Checkbox, {}, 3)}));
    }

    // Replaces the whole list of notes with a fresh n1, so other notes have to be set through the
    // store itself. Entries stay, which lets a test lay several views in turn over the same rows.
    void setView(const Json& view) { store.setNotes({noteWithView("n1", "Plans", view)}); }

    // Without a label the id becomes the title, which a later filter on the title "e2" depends on.
    // An empty object leaves the entry's properties unset instead of storing an empty object.
    void addEntry(const std::string& id, Json properties, std::string label = "", std::string date = "") {
        Entry entry = makeEntry(id, "n1", std::move(date));
        entry.label = label.empty() ? id : label;
        if (!properties.empty()) {
            entry.properties = std::move(properties);
        }
        // Takes the number of entries before this one goes in: the first gets 0, the second 1.
        // Views without a sort therefore show rows in the order of the calls.
        entry.sortOrder = static_cast<double>(store.entries().size());
        store.putEntry(std::move(entry));
    }

    // Works on n1 with the fixture's fixed day. A failed build is reported with its own error
    // text, so the log says more than that a list of ids differed.
    DatabaseView build(const std::string& search = "") {
        auto built = buildDatabaseView(store, "n1", {today, search, std::nullopt});
        EXPECT_TRUE(built.ok()) << (built.ok() ? "" : built.error());
        return std::move(built).value();
    }

    // Keeps the order of the rows, so one comparison checks both which rows are shown and how they
    // are sorted. These are bare record ids such as "e1" or "n2"; the operations below want a row
    // id with its kind in front, such as "entry:e1" or "note:n3".
    static std::vector<std::string> ids(const DatabaseView& view) {
        std::vector<std::string> out;
        for (const ViewRow& row : view.rows) {
            out.push_back(row.recordId());
        }
        return out;
    }

    // For operations that are expected to succeed: a failure is recorded with its name and error,
    // and the test goes on with a null answer. Refusals are checked with callOperation directly,
    // because this helper would count them as failures.
    Json call(std::string_view op, const Json& args) {
        auto answer = callOperation(store, op, args);
        EXPECT_TRUE(answer.ok()) << op << ": " << (answer.ok() ? "" : answer.error());
        return answer.ok() ? answer.value() : Json();
    }
};

// Status has the choices A and B, so those groups come first in that order. B is kept with no
// rows, as nothing asks for empty groups to be hidden. The value C is no choice of Status but
// still gets its own group, so e3 does not vanish, and e2 without a value ends up under
// "__none__".
TEST_F(DatabaseViewTest, board_groups_choices_then_unknown_then_nothing) {
    setView(Json::parse(R"({"v":1,"layout":"board","group":{"by":"st"}})"));
    addEntry("e1", {{"st", "A"}});
    addEntry("e2", Json::object());
    addEntry("e3", {{"st", "C"}});
    const DatabaseView view = build();
    ASSERT_TRUE(view.groups);
    std::vector<std::string> keys;
    std::vector<std::size_t> counts;
    for (const ViewGroup& group : *view.groups) {
        keys.push_back(group.storedKey());
        counts.push_back(group.rows.size());
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"A", "B", "C", "__none__"}));
    EXPECT_EQ(counts, (std::vector<std::size_t>{1, 0, 1, 1}));
    EXPECT_EQ(view.groups->front().label, "Alpha");
}

// The default order would be A, B, C, "__none__". The stored order names "__none__" and B, so A,
// which it leaves out, follows them. B then drops out because it has no rows and hideEmpty is set,
// and C drops out because it is hidden, although e3 is in it.
TEST_F(DatabaseViewTest, stored_group_order_hidden_and_empty_groups) {
    setView(Json::parse(R"({"v":1,"layout":"table","group":{"by":"st","order":["__none__","B"],"hidden":["C"],
        "hideEmpty":true}})"));
    addEntry("e1", {{"st", "A"}});
    addEntry("e2", Json::object());
    addEntry("e3", {{"st", "C"}});
    const DatabaseView view = build();
    std::vector<std::string> keys;
    for (const ViewGroup& group : *view.groups) {
        keys.push_back(group.storedKey());
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"__none__", "A"}));
}

// Turning the direction round reverses the rows that have a value and nothing else. Ascending
// gives 1, 2, 3 and then e2 without points; descending gives 3, 2, 1 and again e2. Reversing the
// finished ascending list would wrongly bring e2 to the front.
TEST_F(DatabaseViewTest, empty_cells_sort_last_in_both_directions) {
    addEntry("e1", {{"pts", 3}});
    addEntry("e2", Json::object());
    addEntry("e3", {{"pts", 1}});
    addEntry("e4", {{"pts", 2}});
    setView(Json::parse(R"({"v":1,"layout":"table","sort":[{"by":"pts","dir":"asc"}]})"));
    EXPECT_EQ(ids(build()), (std::vector<std::string>{"e3", "e4", "e1", "e2"}));
    setView(Json::parse(R"({"v":1,"layout":"table","sort":[{"by":"pts","dir":"desc"}]})"));
    EXPECT_EQ(ids(build()), (std::vector<std::string>{"e1", "e4", "e3", "e2"}));
}

// Case and accents do not separate titles, and digits count as whole numbers. Émile comes before
// eve because m precedes v, and item 9 before Item 10 because 9 is less than 10. Compared by
// bytes, É would land after Zed and "Item 10" before "item 9".
TEST_F(DatabaseViewTest, titles_sort_in_natural_order_with_accents) {
    addEntry("e1", Json::object(), "Item 10");
    addEntry("e2", Json::object(), "item 9");
    addEntry("e3", Json::object(), "Émile");
    addEntry("e4", Json::object(), "Zed");
    addEntry("e5", Json::object(), "eve");
    setView(Json::parse(R"({"v":1,"layout":"table","sort":[{"by":"native:title","dir":"asc"}]})"));
    EXPECT_EQ(ids(build()), (std::vector<std::string>{"e3", "e5", "e2", "e1", "e4"}));
}

// Sort keys are packed into sixteen bytes and numbers into their bits: titles that agree beyond
// those bytes, and negative numbers, must still sort by their whole values.
TEST_F(DatabaseViewTest, long_titles_and_negative_numbers_sort_by_their_whole_values) {
    // "Quarterly report" is exactly sixteen characters, so the four titles differ within them at
    // most by case and the rest has to decide. The bare title comes first, then "part 2", then
    // "part 2 draft", which continues it, and last "part 10", since 10 is more than 2.
    addEntry("e1", {{"pts", 1}}, "Quarterly report part 10");
    addEntry("e2", {{"pts", -0.5}}, "Quarterly report part 2 draft");
    addEntry("e3", {{"pts", 0}}, "quarterly report");
    addEntry("e4", {{"pts", -3}}, "Quarterly report part 2");
    setView(Json::parse(R"({"v":1,"layout":"table","sort":[{"by":"native:title","dir":"asc"}]})"));
    EXPECT_EQ(ids(build()), (std::vector<std::string>{"e3", "e4", "e2", "e1"}));
    // The bits of a negative double, read as a plain unsigned number, are larger than those of a
    // positive one, and -3 would come after -0.5. The expected order -3, -0.5, 0, 1 fails if the
    // sign is not taken into account when the key is made.
    setView(Json::parse(R"({"v":1,"layout":"table","sort":[{"by":"pts","dir":"asc"}]})"));
    EXPECT_EQ(ids(build()), (std::vector<std::string>{"e4", "e2", "e3", "e1"}));
}

// The same rows in an in-memory SQLite table give the same rows in the same order wherever the
// two agree on what a comparison means: numbers, choices by position, and empty cells last.
TEST_F(DatabaseViewTest, filters_and_sorts_agree_with_sqlite) {
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &raw), SQLITE_OK);
    // Closes the connection when the test ends. sqlite3_close refuses while a prepared statement
    // is still open, so the insert and the queries are finalized first.
    std::unique_ptr<sqlite3, int (*)(sqlite3*)> db(raw, sqlite3_close);
    ASSERT_EQ(sqlite3_exec(db.get(),
                           "CREATE TABLE rows(pos INTEGER, id TEXT, pts REAL, st INTEGER, ok INTEGER)",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db.get(), "INSERT INTO rows VALUES (?, ?, ?, ?, ?)", -1, &insert, nullptr);
    // Points are missing in every fifth row, the status in every third, and approval is given in
    // every fourth. These steps share no factor, so the gaps of one column meet changing values of
    // the others; rows 0, 15 and 30 lack both points and status.
    for (int rowIdx = 0; rowIdx < 40; ++rowIdx) {
        const std::string id = "e" + std::to_string(rowIdx);
        Json properties = Json::object();
        sqlite3_bind_int(insert, 1, rowIdx);
        // SQLITE_TRANSIENT makes SQLite take its own copy of the text, so the binding does not
        // depend on how long this turn's id lives.
        sqlite3_bind_text(insert, 2, id.c_str(), -1, SQLITE_TRANSIENT);
        if (rowIdx % 5 != 0) {
            // Gives whole numbers from -3 to 7, with repeats on purpose of the ties: rows 1 and 12
            // both get 4 - 3 = 1. Equal points then have to fall back on the order in which the
            // rows were added.
            const double points = (rowIdx * 37) % 11 - 3;
            properties["pts"] = points;
            sqlite3_bind_double(insert, 3, points);
        } else {
            sqlite3_bind_null(insert, 3);
        }
        if (rowIdx % 3 != 0) {
            // The entry stores the id of the choice while the table stores its position, A as 0
            // and B as 1, so that ORDER BY st sorts as the view does. Row 1 gets B and 1, row 2
            // gets A and 0, row 3 stays empty in both.
            properties["st"] = rowIdx % 3 == 1 ? "B" : "A";
            sqlite3_bind_int(insert, 4, rowIdx % 3 == 1 ? 1 : 0);
        } else {
            sqlite3_bind_null(insert, 4);
        }
        // Rows that are not approved get no value in the entry but a 0 in the table. The filter
        // "ok is false" agrees with "ok = 0" only if a missing checkbox counts as unchecked.
        if (rowIdx % 4 == 0) {
            properties["ok"] = true;
        }
        sqlite3_bind_int(insert, 5, rowIdx % 4 == 0 ? 1 : 0);
        addEntry(id, properties);
        ASSERT_EQ(sqlite3_step(insert), SQLITE_DONE);
        // The statement has to be reset before it can be bound again. A reset keeps the old
        // bindings, which is why empty cells are bound to null explicitly: otherwise they would
        // repeat the value of the row before.
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);

    // One question asked twice: view is the definition without its version and layout, which the
    // loop adds, while where and order say the same in SQL. A view without a sort is paired with
    // "pos", the order of adding.
    struct Case {
        const char* view;
        const char* where;
        const char* order;
    };
    // Empty cells are where the two could easily part. "pts < 2" is not true for NULL, so the view
    // must leave empty points out as well. "st IS NOT 0" is true for NULL, unlike "st <> 0", so
    // isNot keeps rows without a status. Both ends of between belong to the range.
    const std::vector<Case> cases = {
        {R"({"filter":[{"by":"pts","op":"gt","value":2}],"sort":[{"by":"pts","dir":"asc"}]})", "pts > 2",
         "pts ASC NULLS LAST"},
        {R"({"filter":[{"by":"pts","op":"lt","value":2}],"sort":[{"by":"pts","dir":"desc"}]})", "pts < 2",
         "pts DESC NULLS LAST"},
        {R"({"filter":[{"by":"pts","op":"between","value":[-1,4]}]})", "pts BETWEEN -1 AND 4", "pos"},
        {R"({"filter":[{"by":"pts","op":"isEmpty"}]})", "pts IS NULL", "pos"},
        {R"({"filter":[{"by":"st","op":"anyOf","value":["B"]}],"sort":[{"by":"pts","dir":"asc"}]})", "st = 1",
         "pts ASC NULLS LAST"},
        {R"({"filter":[{"by":"st","op":"isNot","value":"A"}]})", "st IS NOT 0", "pos"},
        {R"({"filter":[{"by":"ok","op":"is","value":false}]})", "ok = 0", "pos"},
        {R"({"sort":[{"by":"st","dir":"desc"},{"by":"pts","dir":"asc"}]})", "1",
         "st DESC NULLS LAST, pts ASC NULLS LAST"},
        {R"({"filter":[{"by":"pts","op":"isNotEmpty"},{"by":"st","op":"isEmpty"}],"sort":[{"by":"pts","dir":"desc"}]})",
         "pts IS NOT NULL AND st IS NULL", "pts DESC NULLS LAST"},
    };
    for (const Case& test : cases) {
        Json view = Json::parse(test.view);
        view["v"] = 1;
        view["layout"] = "table";
        setView(view);
        // Only fixed clauses of this table are put into the statement; no value of a row is.
        const std::string sql =
            std::string("SELECT id FROM rows WHERE ") + test.where + " ORDER BY " + test.order + ", pos";
        // The trailing pos in the statement settles ties. Without it SQLite may return equal rows
        // in whatever order suits it, and the comparison could fail although both sides are right.
        sqlite3_stmt* query = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db.get(), sql.c_str(), -1, &query, nullptr), SQLITE_OK) << sql;
        std::vector<std::string> expected;
        while (sqlite3_step(query) == SQLITE_ROW) {
            // The text belongs to SQLite and lasts until the next step, so it is copied into a
            // string at once.
            expected.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(query, 0)));
        }
        sqlite3_finalize(query);
        EXPECT_EQ(ids(build()), expected) << test.view;
    }
}

// Without a stored list the columns depend on what the rows hold: with no rows the title alone is
// left, and once e1 has values its two properties appear at the end, Points before Status as in
// their definitions.
TEST_F(DatabaseViewTest, columns_without_a_list_follow_the_rows) {
    setView(Json::parse(R"({"v":1,"layout":"table"})"));
    std::vector<std::string> none;
    for (const ViewColumn& column : build().columns) {
        none.push_back(column.id);
    }
    EXPECT_EQ(none, std::vector<std::string>{"native:title"});
    addEntry("e1", {{"st", "A"}, {"pts", 1}});
    std::vector<std::string> shown;
    for (const ViewColumn& column : build().columns) {
        shown.push_back(column.id);
    }
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "native:content"), 0);
    // Compares just the last two columns, which leaves open which native columns stand before
    // them.
    EXPECT_EQ(std::vector<std::string>(shown.end() - 2, shown.end()),
              (std::vector<std::string>{"pts", "st"}));
    // A listed id that matches no definition, here "gone", is dropped, so three settings give two
    // columns. The others keep their stored order and width.
    setView(Json::parse(
        R"({"v":1,"layout":"table","columns":[{"id":"st","width":120},{"id":"gone"},{"id":"native:date"}]})"));
    const DatabaseView listed = build();
    ASSERT_EQ(listed.columns.size(), 2u);
    EXPECT_EQ(listed.columns[0].setting.width, 120);
    EXPECT_EQ(listed.columns[1].id, "native:date");
}

// What the code does not understand has to survive reading and writing: the key "future", the
// column's "tint" and the filter with the operator "someday". That filter is missing from the
// parsed list, so it hides no rows, yet toJson gives it back unchanged.
TEST_F(DatabaseViewTest, stored_view_keeps_unknown_keys_and_merges_changes) {
    const Json stored = Json::parse(
        R"({"v":1,"layout":"wall","future":{"x":1},"sort":[{"by":"pts","dir":"desc"}],"columns":[{"id":"pts","tint":"red"}],"filter":[{"by":"st","op":"someday"}]})");
    const ViewDefinition view = ViewDefinition::fromJson(stored);
    EXPECT_EQ(view.layout, ViewLayout::Wall);
    EXPECT_TRUE(view.filter.empty());
    EXPECT_EQ(view.toJson(), stored);

    setView(Json::parse(R"({"v":1,"layout":"table","sort":[{"by":"pts","dir":"asc"}]})"));
    // The given view is a set of changes, not a replacement: null removes the sort, the group is
    // added, and the layout, which is not mentioned, stays a table.
    call("changeNoteView", {{"noteId", "n1"}, {"view", {{"sort", nullptr}, {"group", {{"by", "st"}}}}}});
    EXPECT_EQ(*store.noteById("n1")->viewDef, Json::parse(R"({"v":1,"layout":"table","group":{"by":"st"}})"));
    // Going back to the layout "notes" with the group removed leaves nothing to store, so the
    // definition itself goes away. The two accepted calls make one event each; setting the notes
    // directly makes none.
    call("changeNoteView", {{"noteId", "n1"}, {"view", {{"layout", "notes"}, {"group", nullptr}}}});
    EXPECT_FALSE(store.noteById("n1")->viewDef);
    EXPECT_EQ(model.eventTypes(), (std::vector<std::string>{"noteViewDefChanged", "noteViewDefChanged"}));
    EXPECT_FALSE(
        callOperation(store, "changeNoteView", {{"noteId", "n1"}, {"view", {{"layout", "grid"}}}}).ok());
}

// The note belongs to someone else, so the change goes into an override beside the stored view,
// which stays a table. viewInForce gives the override precedence, hence the board.
TEST_F(DatabaseViewTest, a_viewer_changes_their_own_override) {
    setView(Json::parse(R"({"v":1,"layout":"table"})"));
    store.setNoteOwner("n1", "someone-else");
    call("changeNoteView", {{"noteId", "n1"}, {"view", {{"layout", "board"}}}});
    EXPECT_EQ(*store.noteById("n1")->viewDef, Json::parse(R"({"v":1,"layout":"table"})"));
    EXPECT_EQ(viewInForce(*store.noteById("n1")).layout, ViewLayout::Board);
    // Choosing the layout that the stored view already has leaves no difference between the two,
    // and the override is removed rather than kept as an equal copy.
    call("changeNoteView", {{"noteId", "n1"}, {"view", {{"layout", "table"}}}});
    EXPECT_FALSE(store.noteById("n1")->viewOverride);
}

TEST_F(DatabaseViewTest, cell_edits_undo_as_one_batch_and_skip_cells_changed_since) {
    setView(Json::parse(R"({"v":1,"layout":"table"})"));
    addEntry("e1", {{"pts", 1}});
    addEntry("e2", Json::object());
    // One call edits a property, a title and a done state over two rows. The answer counts cells,
    // so it says 3 and not 2.
    const Json answer =
        call("editCells", {{"edits",
                            {{{"rowId", "entry:e1"}, {"columnId", "pts"}, {"value", 5}},
                             {{"rowId", "entry:e2"}, {"columnId", "native:title"}, {"value", "Two"}},
                             {{"rowId", "entry:e2"}, {"columnId", "native:done"}, {"value", "done"}}}}});
    EXPECT_EQ(answer["changed"], 3);
    EXPECT_EQ(store.entryById("e2")->label, "Two");
    EXPECT_TRUE(store.entryById("e2")->isCompleted.value_or(false));
    // A value of the wrong type for its definition changes nothing.
    EXPECT_FALSE(callOperation(store, "editCells",
                               {{"edits", {{{"rowId", "entry:e1"}, {"columnId", "st"}, {"value", "Z"}}}}})
                     .ok());
    // Changes the title outside the batch, so the cell no longer holds the "Two" that the batch
    // wrote. Undoing must not overwrite the newer text: it restores the other two cells and names
    // this one as skipped. The refused edit in between leaves no batch of its own, so the undo
    // still reaches the first one.
    call("updateEntryLabel", {{"entryId", "e2"}, {"label", "Changed"}});
    const Json undone = call("undoCellEdits", Json::object());
    EXPECT_EQ(undone["restored"], 2);
    EXPECT_EQ(undone["skipped"], Json::parse(R"([{"rowId":"entry:e2","columnId":"native:title"}])"));
    EXPECT_EQ((*store.entryById("e1")->properties)["pts"], 1);
    EXPECT_EQ(store.entryById("e2")->label, "Changed");
    // Undoing the done cell has to give back an entry that is no task, not merely a task that is
    // unfinished.
    EXPECT_FALSE(store.entryById("e2")->isTask.value_or(false));
    EXPECT_FALSE(
        callOperation(store, "editCells",
                      {{"edits", {{{"rowId", "entry:e1"}, {"columnId", "native:created"}, {"value", "x"}}}}})
            .ok());
}

// Labels hold several values, so a move swaps one of them and leaves the rest: from A to B turns
// ["A","C"] into ["C","B"], with the new label at the end.
TEST_F(DatabaseViewTest, moving_rows_between_groups_changes_the_grouped_cell) {
    setView(Json::parse(R"({"v":1,"layout":"board","group":{"by":"lbl"}})"));
    addEntry("e1", {{"lbl", {"A", "C"}}});
    call("moveRowToGroup", {{"noteId", "n1"}, {"rowId", "entry:e1"}, {"from", "A"}, {"to", "B"}});
    EXPECT_EQ((*store.entryById("e1")->properties)["lbl"], Json::parse(R"(["C","B"])"));
    // Moving to "__none__", or leaving out the target, takes the label away and adds none. With
    // the last label gone the entry has no properties at all, rather than an empty list of labels.
    call("moveRowToGroup", {{"noteId", "n1"}, {"rowId", "entry:e1"}, {"from", "C"}, {"to", "__none__"}});
    call("moveRowToGroup", {{"noteId", "n1"}, {"rowId", "entry:e1"}, {"from", "B"}});
    EXPECT_FALSE(store.entryById("e1")->properties);

    setView(Json::parse(R"({"v":1,"layout":"board","group":{"by":"native:done"}})"));
    // The group key is the text "false", not a JSON boolean, and stands for tasks still to be
    // done. Moving a plain entry there therefore makes it a task as well as leaving it
    // uncompleted.
    call("moveRowToGroup", {{"noteId", "n1"}, {"rowId", "entry:e1"}, {"to", "false"}});
    EXPECT_TRUE(store.entryById("e1")->isTask.value_or(false));
    EXPECT_FALSE(store.entryById("e1")->isCompleted.value_or(false));
    // A key such as "2025-01" covers a month and names no single day that could be written into
    // the row, and the move is refused.
    setView(Json::parse(R"({"v":1,"layout":"board","group":{"by":"native:date"}})"));
    EXPECT_FALSE(
        callOperation(store, "moveRowToGroup", {{"noteId", "n1"}, {"rowId", "entry:e1"}, {"to", "2025-01"}})
            .ok());
}

TEST_F(DatabaseViewTest, new_rows_land_in_their_group_and_below_their_row) {
    setView(Json::parse(R"({"v":1,"layout":"board","group":{"by":"st"}})"));
    addEntry("e1", Json::object(), "one", "2025-02-01");
    addEntry("e2", Json::object(), "two");
    // The new row gets the value of the group it is made in, so the next build puts it there
    // without a further edit.
    const Json made = call("createViewRow", {{"noteId", "n1"}, {"groupKey", "B"}});
    EXPECT_EQ((*store.entryById(made["entryId"].get<std::string>())->properties)["st"], "B");
    // A row made below another takes over its date, here that of e1.
    const Json below = call("createViewRow", {{"noteId", "n1"}, {"belowRowId", "entry:e1"}});
    const EntryPtr entry = store.entryById(below["entryId"].get<std::string>());
    EXPECT_EQ(entry->date, "2025-02-01");
    // A table with neither groups nor sort shows the plain order of the rows. The row made below
    // e1 must come second, ahead of e2, although it was created last.
    setView(Json::parse(R"({"v":1,"layout":"table"})"));
    const std::vector<std::string> order = ids(build());
    ASSERT_GE(order.size(), 2u);
    EXPECT_EQ(order[1], entry->id);
}

TEST_F(DatabaseViewTest, hand_order_only_without_sort_and_of_the_note_alone) {
    addEntry("e1", Json::object());
    addEntry("e2", Json::object());
    addEntry("e3", Json::object());
    setView(Json::parse(R"({"v":1,"layout":"table","sort":[{"by":"native:date","dir":"asc"}]})"));
    // The build says why rows cannot be moved by hand, and the operation refuses on its own as
    // well, so a caller that ignores the reason still cannot store an order.
    EXPECT_EQ(build().reorder.reason, "sorted by native:date");
    EXPECT_FALSE(
        callOperation(store, "reorderViewRow", {{"noteId", "n1"}, {"rowId", "entry:e3"}, {"toIndex", 0}})
            .ok());
    setView(Json::parse(R"({"v":1,"layout":"table","scope":{"kind":"notebook","includeChildren":true}})"));
    EXPECT_EQ(build().reorder.reason, "sub-notebooks in");
    // The filter hides e2, whose title is its id, so the target index counts among e1 and e3.
    // Moving e3 to 0 swaps those two around the hidden row: once the filter is gone, e2 still
    // holds the middle place.
    setView(Json::parse(
        R"({"v":1,"layout":"table","filter":[{"by":"native:title","op":"isNot","value":"e2"}]})"));
    call("reorderViewRow", {{"noteId", "n1"}, {"rowId", "entry:e3"}, {"toIndex", 0}});
    setView(Json::parse(R"({"v":1,"layout":"table"})"));
    EXPECT_EQ(ids(build()), (std::vector<std::string>{"e3", "e2", "e1"}));
}

TEST_F(DatabaseViewTest, search_finds_every_word_and_cuts_a_snippet_around_the_first) {
    setView(Json::parse(R"({"v":1,"layout":"table","columns":[{"id":"st"}]})"));
    addEntry("e1", {{"st", "A"}}, "Groceries");
    addEntry("e2", Json::object(), "Chores");
    // Stored entries are shared and not changed in place, so the test edits a copy and puts it
    // back under the same id.
    Entry long_entry = *store.entryById("e2");
    long_entry.content = Body(std::string(50, 'x') + " then the milk arrives");
    store.putEntry(long_entry);
    // The words may match in different cells: "alpha" is the label of the choice A, not the stored
    // id, and "groc" is the beginning of the title. Case does not matter.
    EXPECT_EQ(ids(build("alpha groc")), std::vector<std::string>{"e1"});
    const DatabaseView found = build("MILK");
    ASSERT_EQ(ids(found), std::vector<std::string>{"e2"});
    // The fifty letters before the match are cut at a word's edge and replaced by an ellipsis, so
    // the snippet begins with a whole word.
    EXPECT_EQ(found.snippets.front(), "…then the milk arrives");
    // One word is found in e1 and the other in e2, but no row has both, so nothing is shown. A
    // text short enough comes back whole, without an ellipsis.
    EXPECT_TRUE(ids(build("alpha chores")).empty());
    EXPECT_EQ(searchSnippet("short text", {"text"}), "short text");
}

TEST_F(DatabaseViewTest, calculations_over_the_shown_rows) {
    setView(Json::parse(
        R"({"v":1,"layout":"table","filter":[{"by":"pts","op":"gt","value":1}],"columns":[{"id":"pts","calc":"sum"},{"id":"ok","calc":"checked"},{"id":"st","calc":"median"}]})"));
    addEntry("e1", {{"pts", 1}, {"ok", true}});
    addEntry("e2", {{"pts", 2}, {"ok", true}});
    addEntry("e3", {{"pts", 4}});
    // The filter leaves e2 and e3, so the sum is 2 + 4 = 6 and one box is checked, although the
    // hidden e1 is checked too. A median of choices makes no sense and is left out instead of
    // being given as zero.
    const DatabaseView view = build();
    EXPECT_EQ(view.calculations.at("pts").number, 6);
    EXPECT_EQ(view.calculations.at("ok").number, 1);
    EXPECT_FALSE(view.calculations.contains("st"));
    const Json json = databaseViewJson(store, view);
    EXPECT_EQ(json["rowCount"], 2);
    EXPECT_EQ(json["calculations"]["pts"], Json::parse(R"({"calc":"sum","kind":"number","value":6})"));
    EXPECT_EQ(json["rows"][0]["cells"]["pts"], 2);
}

TEST_F(DatabaseViewTest, scopes_gather_sub_notes_other_notes_and_links) {
    Note child;
    child.id = "n2";
    child.title = "Child";
    child.parentId = "n1";
    Note parent;
    parent.id = "n1";
    parent.title = "Plans";
    // The link is stated at both ends: the child names its parent, and the parent holds the child.
    parent.children = {makeNote(child)};
    parent.viewDef =
        Json::parse(R"({"v":1,"layout":"table","scope":{"kind":"notebook","includeChildren":true}})");
    Note other;
    other.id = "n3";
    other.title = "Other";
    store.setNotes({makeNote(parent), makeNote(other)});
    addEntry("e1", Json::object());
    Entry childEntry = makeEntry("e2", "n2");
    store.putEntry(childEntry);
    store.putEntry(makeEntry("e3", "n3"));
    // A sub-note is a row itself and is followed by its entries, after the note's own. The
    // unrelated n3 stays out.
    EXPECT_EQ(ids(build()), (std::vector<std::string>{"e1", "n2", "e2"}));
    // This scope lists its notes by id, and "off" takes the note's own rows out, so e1 disappears
    // while n3 and its entry come in.
    call(
        "changeNoteView",
        {{"noteId", "n1"}, {"view", {{"scope", {{"kind", "notebooks"}, {"ids", {"n3"}}, {"off", {"n1"}}}}}}});
    EXPECT_EQ(ids(build()), (std::vector<std::string>{"n3", "e3"}));
    call("changeNoteView", {{"noteId", "n1"}, {"view", {{"scope", nullptr}}}});
    // With the scope back to the note alone, a link brings in the single row n3 without its entry
    // e3. The row is marked as not the note's own.
    call("linkIntoView", {{"noteId", "n1"}, {"rowId", "note:n3"}});
    const DatabaseView linked = build();
    EXPECT_EQ(ids(linked), (std::vector<std::string>{"e1", "n3"}));
    EXPECT_FALSE(linked.rows.back().own);
}

} // namespace
} // namespace tamble::model
