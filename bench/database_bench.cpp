// How fast a note shows as a database: 100,000 entries with a number, a select and a date, one view
// that filters on the number, sorts by the date (empty dates last) and groups by the select.
// Against SQLite running the same query over the same rows in an in-memory table, in the same run:
// the same filter, ORDER BY the group's position and the date NULLS LAST, and the groups' counts
// by GROUP BY.
//
//   tamble_database_bench [ROUNDS]

#include "bench/bench_timing.hpp"
#include "core/model/clock.hpp"
#include "core/model/database_view.hpp"
#include "core/model/store.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace tamble;
using bench::medianMs;

constexpr int kRows = 100'000;
// The choice number is also its position among the options, which is why SQL can order the groups
// by the plain integer.
constexpr int kChoices = 6;
// Bound into both SQL queries. The view's filter spells out the same 250 in its JSON, so the two
// must change together or the row counts part.
constexpr double kAtLeast = 250;

volatile std::size_t sink = 0;

// A row's values, the same for the store and the table: some cells are left empty.
struct RowValues {
    // An empty value leaves its key out of the entry's properties and becomes NULL in the table.
    std::optional<double> points;
    std::optional<int> choice;
    std::optional<std::string> due;
};

RowValues valuesOf(int rowIdx) {
    RowValues values;
    // Unsigned arithmetic wraps, so the product is defined for every row and the same on each run.
    // Row 1 gives 2654435761, hence 761 points, choice 1 and the date 2026-01-05. Row 0 gives 0,
    // which leaves all three values empty.
    const unsigned mixed = static_cast<unsigned>(rowIdx) * 2654435761u;
    if (mixed % 20 != 0) {
        values.points = static_cast<double>(mixed % 1000);
    }
    if (mixed % 13 != 0) {
        values.choice = static_cast<int>((mixed >> 8) % kChoices);
    }
    if (mixed % 7 != 0) {
        // 900 possible dates, 2024-01-01 to 2026-06-18, for 100,000 rows: many rows share a date,
        // so the order among equals matters to the sort.
        values.due =
            base::CalendarDate{2024, 1, 1}.addDays(static_cast<long long>((mixed >> 4) % 900)).toString();
    }
    return values;
}

// Lets through the three codes that mean success, a finished statement or a row at hand. Anything
// else ends the program with status 1, so callers go on without testing the code themselves.
void check(int code, sqlite3* db) {
    if (code != SQLITE_OK && code != SQLITE_DONE && code != SQLITE_ROW) {
        std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
        std::exit(1);
    }
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    model::VirtualClock clock(1796000000000, {2026, 12, 14});
    model::Store store(clock);

    std::vector<model::PropertyChoice> choices;
    for (int choiceIdx = 0; choiceIdx < kChoices; ++choiceIdx) {
        // The ids c0 to c5 are what the entries store under "stage" below; both places must build
        // them alike.
        choices.push_back({"c" + std::to_string(choiceIdx), "Stage " + std::to_string(choiceIdx), ""});
    }
    const auto def = [](std::string id, model::PropertyType type,
                        std::vector<model::PropertyChoice> options) {
        model::PropertyDef made;
        made.id = std::move(id);
        made.name = made.id;
        made.type = type;
        if (!options.empty()) {
            made.options = model::PropertyOptions{std::move(options), {}, {}};
        }
        return std::make_shared<const model::PropertyDef>(std::move(made));
    };
    store.setPropertyDefs(model::RecordList<model::PropertyDef>(std::vector<model::PropertyDefPtr>{
        def("points", model::PropertyType::Number, {}), def("stage", model::PropertyType::Select, choices),
        def("due", model::PropertyType::Date, {})}));
    model::Note note;
    note.id = "board";
    note.title = "Board";
    // The SQL further down restates this filter, sort and grouping by hand. A change here needs
    // the same change there, or the two times no longer measure the same query.
    note.viewDef = base::Json::parse(R"({"v":1,"layout":"table",
        "filter":[{"by":"points","op":"gte","value":250}],
        "sort":[{"by":"due","dir":"asc"}],
        "group":{"by":"stage"}})");
    store.setNotes({model::makeNote(std::move(note))});

    sqlite3* raw = nullptr;
    check(sqlite3_open(":memory:", &raw), raw);
    // Closes the database when main returns. SQLite refuses to close a connection that still has
    // open statements, so each one is finalized before that.
    std::unique_ptr<sqlite3, int (*)(sqlite3*)> db(raw, sqlite3_close);
    check(sqlite3_exec(
              db.get(),
              "CREATE TABLE rows(pos INTEGER PRIMARY KEY, id TEXT, points REAL, stage INTEGER, due TEXT)",
              nullptr, nullptr, nullptr),
          db.get());
    // One transaction around all the inserts; without it SQLite would run each of the 100,000 as a
    // transaction of its own.
    check(sqlite3_exec(db.get(), "BEGIN", nullptr, nullptr, nullptr), db.get());
    sqlite3_stmt* insert = nullptr;
    check(sqlite3_prepare_v2(db.get(), "INSERT INTO rows VALUES (?, ?, ?, ?, ?)", -1, &insert, nullptr),
          db.get());
    std::vector<model::EntryPtr> entries;
    for (int rowIdx = 0; rowIdx < kRows; ++rowIdx) {
        const RowValues values = valuesOf(rowIdx);
        model::Entry entry;
        entry.id = "entry-" + std::to_string(rowIdx);
        entry.noteId = "board";
        entry.label = "Task " + std::to_string(rowIdx);
        entry.sortOrder = rowIdx;
        base::Json properties = base::Json::object();
        // All five parameters are bound for every row, empty ones as NULL. Resetting a statement
        // keeps its old bindings, so a skipped one would carry over the previous row's value.
        sqlite3_bind_int(insert, 1, rowIdx);
        // SQLITE_TRANSIENT has SQLite copy the text at once, so the string may be moved or
        // destroyed afterwards.
        sqlite3_bind_text(insert, 2, entry.id.c_str(), -1, SQLITE_TRANSIENT);
        values.points ? sqlite3_bind_double(insert, 3, *values.points) : sqlite3_bind_null(insert, 3);
        values.choice ? sqlite3_bind_int(insert, 4, *values.choice) : sqlite3_bind_null(insert, 4);
        values.due ? sqlite3_bind_text(insert, 5, values.due->c_str(), -1, SQLITE_TRANSIENT)
                   : sqlite3_bind_null(insert, 5);
        check(sqlite3_step(insert), db.get());
        sqlite3_reset(insert);
        if (values.points) {
            properties["points"] = *values.points;
        }
        if (values.choice) {
            properties["stage"] = "c" + std::to_string(*values.choice);
        }
        if (values.due) {
            properties["due"] = *values.due;
        }
        entry.properties = std::move(properties);
        entries.push_back(std::make_shared<const model::Entry>(std::move(entry)));
    }
    sqlite3_finalize(insert);
    check(sqlite3_exec(db.get(), "COMMIT", nullptr, nullptr, nullptr), db.get());
    store.setEntries(model::RecordList<model::Entry>(std::move(entries)));

    const model::DatabaseViewRequest request{{clock.today()}, "", std::nullopt};
    std::size_t engineRows = 0;
    std::size_t engineGroups = 0;
    // The counts are overwritten in each round and end as those of the last. Taking the front row
    // needs a view that isn't empty; row 1 with its 761 points passes the filter.
    const double engine = medianMs(rounds, [&] {
        const auto view = model::buildDatabaseView(store, "board", request);
        engineRows = view.value().rows.size();
        engineGroups = view.value().groups->size();
        sink = sink + view.value().rows.front().recordId().size();
    });

    // The same in SQL: the rows in group order and by date within a group, and each group's count.
    sqlite3_stmt* rowsQuery = nullptr;
    sqlite3_stmt* groupQuery = nullptr;
    // SQLite puts NULL first in ascending order, so both keys ask for it last. Rows without points
    // drop out, since comparing NULL is never true, and pos settles equal dates by insertion
    // order.
    check(sqlite3_prepare_v2(
              db.get(),
              "SELECT id, stage FROM rows WHERE points >= ?1 ORDER BY stage NULLS LAST, due NULLS LAST, pos",
              -1, &rowsQuery, nullptr),
          db.get());
    // GROUP BY gathers the rows without a stage into one group of their own, so six choices can
    // give seven groups.
    check(sqlite3_prepare_v2(db.get(), "SELECT stage, COUNT(*) FROM rows WHERE points >= ?1 GROUP BY stage",
                             -1, &groupQuery, nullptr),
          db.get());
    std::size_t sqlRows = 0;
    std::size_t sqlGroups = 0;
    // Preparing the statements stays outside the clock; binding, stepping through both queries and
    // copying the ids are inside.
    const double sql = medianMs(rounds, [&] {
        std::vector<std::string> ids;
        sqlite3_bind_double(rowsQuery, 1, kAtLeast);
        while (sqlite3_step(rowsQuery) == SQLITE_ROW) {
            // The text belongs to SQLite and lasts only until the next step or reset, so it is
            // copied into a string here.
            ids.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(rowsQuery, 0)));
        }
        // Rewinds the statement so that the next round can bind and run it again.
        sqlite3_reset(rowsQuery);
        sqlite3_bind_double(groupQuery, 1, kAtLeast);
        sqlGroups = 0;
        while (sqlite3_step(groupQuery) == SQLITE_ROW) {
            ++sqlGroups;
        }
        sqlite3_reset(groupQuery);
        sqlRows = ids.size();
        sink = sink + ids.size();
    });
    sqlite3_finalize(rowsQuery);
    sqlite3_finalize(groupQuery);

    // Built once before the clock starts, so the JSON time leaves out filtering, sorting and
    // grouping.
    const auto shown = model::buildDatabaseView(store, "board", request);
    // A third of the rounds, 5 of the usual 15. With 1 or 2 rounds the division gives 0, and the
    // lower bound keeps one.
    const double json = medianMs(std::max(1, rounds / 3), [&] {
        sink = sink + model::databaseViewJson(store, shown.value(), {0, 100}).dump().size();
    });

    std::printf(
        "== a note as a database: %d rows, filter (number), sort (date), group (select), median of %d\n",
        kRows, rounds);
    std::printf(
        "engine: filter, sort and group          %7.2f ms   (%zu rows in %zu groups; goal <= 50 ms)\n",
        engine, engineRows, engineGroups);
    std::printf("sqlite: same query, in-memory table     %7.2f ms   (%zu rows in %zu groups)\n", sql, sqlRows,
                sqlGroups);
    std::printf("ratio engine / sqlite                   %7.2f     (goal <= 2)\n", engine / sql);
    std::printf("first 100 rows of it as the page's JSON %7.2f ms\n", json);
    // Different row counts mean the two sides answered different queries, so the times can't be
    // compared and the program ends with status 1. Missing a time goal leaves the status at 0.
    if (engineRows != sqlRows) {
        std::fprintf(stderr, "the engine and SQLite disagree on the rows: %zu against %zu\n", engineRows,
                     sqlRows);
        return 1;
    }
    return 0;
}
