#pragma once

#include "core/base/result.hpp"
#include "core/model/store.hpp"
#include "core/model/view_calculations.hpp"
#include "core/model/view_columns.hpp"
#include "core/model/view_definition.hpp"
#include "core/model/view_filters.hpp"
#include "core/model/view_groups.hpp"
#include "core/model/view_rows.hpp"

#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tamble::model {

/// How a view is asked for: the day its date rules count from, and an optional search.
struct DatabaseViewRequest {
    ViewToday today;
    std::string search;
    /// A definition to show instead of the note's view in force (a preview).
    std::optional<ViewDefinition> view;
};

/// Whether rows may be dragged into another order, and if not, why (as the interface says it).
struct ReorderRight {
    bool allowed = false;
    std::string reason;
};

/// A note's database as its view shows it: the columns, the rows that pass the filter and the
/// search in their order, the groups, the calculations and whether rows may be reordered.
struct DatabaseView {
    std::string noteId;
    ViewDefinition view;
    std::vector<ViewColumn> columns;
    std::vector<ViewRow> rows;
    /// Per row, the snippet a search found; empty without a search.
    std::vector<std::string> snippets;
    /// The groups in order when the view is grouped by a known column.
    std::optional<std::vector<ViewGroup>> groups;
    std::map<std::string, CalcResult> calculations;
    ReorderRight reorder;
    /// All rows the scope gathered, before the filter and the search.
    std::size_t gathered = 0;
};

/// The message a board without a grouping shows.
inline constexpr std::string_view kBoardNeedsGroupMessage =
    "To view a board first choose a way to group items above.";

/// Builds the view of a note; an error for an unknown note.
base::Result<DatabaseView> buildDatabaseView(const Store& store, std::string_view noteId,
                                             const DatabaseViewRequest& request);

/// Whether rows of the view may be reordered by hand, and the reason when not.
ReorderRight reorderRight(const Store& store, const Note& note, const ViewDefinition& view);

/// Which part of the rows an answer carries.
struct RowWindow {
    std::size_t offset = 0;
    std::size_t limit = 2000;
};

/// The view as the page reads it: {noteId, view, layout, mayEdit, columns, rowCount, gathered,
/// offset, rows: [{id, kind, recordId, own, title, cells, snippet?, in?, linkId?}], groups?: [{key,
/// label, count, rows: [position…]}], calculations: {columnId: {calc, kind, value}}, reorder:
/// {allowed, reason?}, notice?} with the rows of the window.
base::Json databaseViewJson(const Store& store, const DatabaseView& view, const RowWindow& window = {});

/// The last eight views built, each kept until the model changes.
class DatabaseViewCache {
  public:
    explicit DatabaseViewCache(Store& store);
    ~DatabaseViewCache();
    DatabaseViewCache(const DatabaseViewCache&) = delete;
    DatabaseViewCache& operator=(const DatabaseViewCache&) = delete;

    base::Result<const DatabaseView*> view(std::string_view noteId, const DatabaseViewRequest& request);

  private:
    struct Kept {
        std::string key;
        DatabaseView view;
    };
    Store& store_;
    int token_ = 0;
    std::deque<Kept> kept_;
};

} // namespace tamble::model
