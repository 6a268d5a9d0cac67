/*
 * Exposes the view edits as named operations that take checked arguments and answer JSON. Each
 * table entry declares its arguments and holds a handler that unpacks them, calls the matching
 * function from view_edits and turns the result into an answer or an error. The handlers keep no
 * state of their own: everything they change lives in the Store passed to them.
 */
#include "core/model/view_operation_calls.hpp"

#include "core/model/property_operations.hpp"
#include "core/model/store.hpp"
#include "core/model/view_edits.hpp"

namespace tamble::model {

namespace {

using base::Json;
using Answer = base::Result<Json>;

constexpr ArgNeed kOptional = ArgNeed::Optional;

// The day comes from the store's clock, while the week start is the caller's to give. Sunday
// stands in when weekStartDay is left out, the same default as in ViewToday.
ViewToday todayOf(const Store& store, const OperationArgs& args) {
    return {store.clock().today(), args.given("weekStartDay")
                                       ? weekStartFromDay(static_cast<long long>(args.index("weekStartDay")))
                                       : WeekStart::Sunday};
}

// The edits of an editCells call: a list of {rowId, columnId, value}; property values are checked
// against their definition as setNoteProperty checks them.
base::Result<std::vector<CellEdit>> readEdits(const Store& store, const Json& list) {
    // An empty list is refused too, so a call without edits gets an error instead of an answer of
    // 0 changed.
    if (!list.is_array() || list.empty()) {
        return base::Error{"edits must be a list of {rowId, columnId, value}"};
    }
    std::vector<CellEdit> edits;
    for (const Json& item : list) {
        // Each item is tested to be an object before its fields are read, and the value below is
        // read only once both ids were found.
        const auto rowId = item.is_object() ? base::readString(item, "rowId") : std::nullopt;
        const auto columnId = item.is_object() ? base::readString(item, "columnId") : std::nullopt;
        if (!rowId || !columnId) {
            return base::Error{"edits must be a list of {rowId, columnId, value}"};
        }
        // A missing value reads as null, which clears the cell.
        Json value = item.value("value", Json());
        // Only columns that are property definitions are checked here. Other ids, such as those of
        // built-in columns, pass through and are left to editCells.
        if (const PropertyDefPtr def = store.propertyDefById(*columnId)) {
            if (auto problem = propertyValueProblem(*def, value)) {
                // The first problem ends the reading, and as nothing has been written yet, one bad
                // edit rejects the whole call.
                return base::Error{*problem};
            }
        }
        edits.push_back({*rowId, *columnId, std::move(value)});
    }
    return edits;
}

} // namespace

// The names used as keys are what callers ask for, so renaming one breaks them. An argument
// without a kind or a need uses the defaults of its declaration.
OperationTable viewOperations() {
    OperationTable table;
    table["changeNoteView"] = {
        {{"noteId"}, {"view", ArgKind::Object}}, [](Store& store, const OperationArgs& args) -> Answer {
            // changeNoteView answers a problem or nothing, the reverse of a Result: a value here
            // means failure. moveRowToGroup and reorderViewRow work the same way. Success has
            // nothing to report and answers an empty object.
            if (auto problem = changeNoteView(store, args.text("noteId"), args.value("view"))) {
                return base::Error{*problem};
            }
            return Json::object();
        }};
    table["editCells"] = {{{"edits", ArgKind::Any}}, [](Store& store, const OperationArgs& args) -> Answer {
                              // The whole list is read before editCells runs, so the edits reach
                              // the store as one batch that a single undoCellEdits takes back.
                              const auto edits = readEdits(store, args.value("edits"));
                              if (!edits) {
                                  return base::Error{edits.error()};
                              }
                              const auto outcome = editCells(store, edits.value());
                              if (!outcome) {
                                  return base::Error{outcome.error()};
                              }
                              return Json{{"changed", outcome.value().changed}};
                          }};
    table["undoCellEdits"] = {
        {}, [](Store& store, const OperationArgs&) -> Answer {
            const auto outcome = undoCellEdits(store);
            // Having nothing to undo is no error. The answer keeps the usual shape with a count of
            // 0 and an empty list, so callers need no special case.
            if (!outcome) {
                return Json{{"restored", 0}, {"skipped", Json::array()}};
            }
            Json skipped = Json::array();
            for (const auto& [rowId, columnId] : outcome->skipped) {
                skipped.push_back({{"rowId", rowId}, {"columnId", columnId}});
            }
            return Json{{"restored", outcome->restored}, {"skipped", std::move(skipped)}};
        }};
    table["createViewRow"] = {{{"noteId"},
                               {"groupKey", ArgKind::Text, kOptional},
                               {"belowRowId", ArgKind::Text, kOptional},
                               {"date", ArgKind::Date, kOptional}},
                              [](Store& store, const OperationArgs& args) -> Answer {
                                  // The braces fill ViewRowCreation by position, so these
                                  // arguments must follow the order of its fields: note, group,
                                  // row above, date. Three of them are optional texts, and
                                  // swapping two would still compile.
                                  auto made = createViewRow(
                                      store, {args.text("noteId"), args.optionalText("groupKey"),
                                              args.optionalText("belowRowId"), args.optionalText("date")});
                                  if (!made) {
                                      return base::Error{made.error()};
                                  }
                                  // The new row is named in both forms: an entry with the id "abc"
                                  // has the row id "entry:abc", the form other operations take as
                                  // rowId.
                                  return Json{{"entryId", made.value()}, {"rowId", "entry:" + made.value()}};
                              }};
    table["linkIntoView"] = {{{"noteId"}, {"rowId"}}, [](Store& store, const OperationArgs& args) -> Answer {
                                 auto linked = linkIntoNote(store, args.text("noteId"), args.text("rowId"));
                                 if (!linked) {
                                     return base::Error{linked.error()};
                                 }
                                 return Json{{"linkId", linked.value()}};
                             }};
    table["moveRowToGroup"] = {
        {{"noteId"}, {"rowId"}, {"from", ArgKind::Text, kOptional}, {"to", ArgKind::Text, kOptional}},
        [](Store& store, const OperationArgs& args) -> Answer {
            // The two group keys are both optional texts, so their order matters: the group the
            // row leaves comes first, then the one it enters.
            if (auto problem = moveRowToGroup(store, args.text("noteId"), args.text("rowId"),
                                              args.optionalText("from"), args.optionalText("to"))) {
                return base::Error{*problem};
            }
            return Json::object();
        }};
    table["reorderViewRow"] = {
        {{"noteId"}, {"rowId"}, {"toIndex", ArgKind::Index}, {"weekStartDay", ArgKind::Index, kOptional}},
        [](Store& store, const OperationArgs& args) -> Answer {
            // The index counts among the entries the view shows. Date rules can decide which those
            // are, so today and the week start go along; a caller whose week does not start on
            // Sunday should pass weekStartDay to have the positions match its screen.
            if (auto problem = reorderViewRow(store, args.text("noteId"), args.text("rowId"),
                                              args.index("toIndex"), todayOf(store, args))) {
                return base::Error{*problem};
            }
            return Json::object();
        }};
    return table;
}

} // namespace tamble::model
