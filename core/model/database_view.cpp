/*
 * Builds a note's database view, renders it as JSON and keeps recently built views.
 * buildDatabaseView gathers the rows, reads the cells its rules need, then filters, searches,
 * sorts, groups and calculates, in that order, so each step sees only what the ones before it
 * left. Until the sort is done, rows are not moved: a position is an index into the gathered rows,
 * and a slot is an index into the list of kept positions. databaseViewJson reads a finished view
 * and takes a window of its rows. DatabaseViewCache sits in front of the build and drops
 * everything when the store reports a change.
 */
#include "core/model/database_view.hpp"

#include "core/model/enum_names.hpp"
#include "core/model/note_classes.hpp"
#include "core/model/view_search.hpp"
#include "core/model/view_sorting.hpp"

#include <algorithm>
#include <iterator>
#include <numeric>

namespace tamble::model {

namespace {

using base::Json;

// Once this many views are held, DatabaseViewCache::view drops the front one before adding
// another.
constexpr std::size_t kKeptViews = 8;

// The column a rule or grouping names: the view's own (with its settings), else any known one.
std::optional<ViewColumn> namedColumn(const Store& store, const std::vector<ViewColumn>& shown,
                                      std::string_view id) {
    for (const ViewColumn& column : shown) {
        if (column.id == id) {
            return column;
        }
    }
    return columnById(store, id);
}

// Reads one column for the given positions; the cell at index i belongs to the row at
// positions[i], not to row i.
std::vector<CellValue> cellsAt(const CellReader& reader, const std::vector<ViewRow>& rows,
                               const ViewColumn& column, const std::vector<std::size_t>& positions) {
    std::vector<CellValue> cells;
    cells.reserve(positions.size());
    for (const std::size_t position : positions) {
        cells.push_back(reader.cell(rows[position], column));
    }
    return cells;
}

// When every sort column applies to cards, a card without any value would sort last, far from the
// entry it belongs to; it goes right after the first entry that has it as an attachment instead.
// These are such cards among the rows about to be sorted (`kept`, their positions), by their slots.
std::vector<std::size_t> bareCards(const std::vector<ViewRow>& rows, const std::vector<SortColumn>& rules,
                                   const std::vector<std::size_t>& kept) {
    const bool cardsSort = std::all_of(rules.begin(), rules.end(), [](const SortColumn& rule) {
        return rule.column().appliesTo(RowKind::Media);
    });
    std::vector<std::size_t> bare;
    // The test for empty rules is needed because all_of is true over an empty range: without it,
    // every card in an unsorted view would count as bare and be moved.
    if (rules.empty() || !cardsSort) {
        return bare;
    }
    for (std::size_t slot = 0; slot < kept.size(); ++slot) {
        // Two indexes are at work here: `rows` takes the gathered position, while emptyAt takes
        // the slot, because each SortColumn was filled in slot order.
        if (rows[kept[slot]].kind == RowKind::Media &&
            std::all_of(rules.begin(), rules.end(),
                        [&](const SortColumn& rule) { return rule.emptyAt(slot); })) {
            bare.push_back(slot);
        }
    }
    return bare;
}

// Moves the bare cards (sorted last, among themselves in the order found) after their entries;
// `order` holds slots of `kept`.
void placeBareCards(const CellReader& reader, const std::vector<ViewRow>& rows,
                    const std::vector<std::size_t>& kept, const std::vector<std::size_t>& bare,
                    std::vector<std::size_t>& order) {
    if (bare.empty()) {
        return;
    }
    // Read only once there is a card to place; the store has to know this column, as the result is
    // dereferenced directly.
    const ViewColumn files = *columnById(reader.store(), kAttachmentsColumn);
    for (const std::size_t card : bare) {
        const auto from = std::find(order.begin(), order.end(), card);
        // The card leaves the order before the search, so the iterator found for its entry is
        // still valid at the insert below.
        order.erase(from);
        const auto host = std::find_if(order.begin(), order.end(), [&](std::size_t slot) {
            const ViewRow& row = rows[kept[slot]];
            if (row.kind != RowKind::Entry) {
                return false;
            }
            const CellValue attached = reader.cell(row, files);
            const auto* items = attached.list();
            return items != nullptr &&
                   std::find(items->begin(), items->end(), rows[kept[card]].media->id) != items->end();
        });
        // A card that no kept entry has attached goes to the end, which is also where it lands
        // when its entry was filtered out.
        order.insert(host == order.end() ? order.end() : host + 1, card);
    }
}

Json columnJson(const ViewColumn& column) {
    Json json{{"id", column.id},
              {"name", column.name},
              {"type", enumName(kColumnTypeNames, column.type)},
              {"native", column.native()}};
    Json kinds = Json::array();
    // The loop index doubles as the RowKind value, so kRowKindNames has to list its names in the
    // order of the enumerators.
    for (std::size_t kindIdx = 0; kindIdx < kRowKindNames.size(); ++kindIdx) {
        if (column.appliesTo(static_cast<RowKind>(kindIdx))) {
            kinds.push_back(kRowKindNames[kindIdx]);
        }
    }
    json["kinds"] = std::move(kinds);
    base::writeOptional(json, "width", column.setting.width);
    base::writeOptional(json, "hidden", column.setting.hidden);
    base::writeOptional(json, "wrap", column.setting.wrap);
    base::writeOptional(json, "people", column.setting.people);
    base::writeOptional(json, "calc", column.setting.calc);
    if (column.def) {
        json["def"] = column.def->toJson();
    }
    return json;
}

// The vault path of a card when it is a picture kept in a vault; nothing for any other card.
std::optional<std::string> picturePath(const MediaPtr& media) {
    if (!media || media->kind != MediaKind::Image || !media->storageBucket.starts_with("local:") ||
        media->storageKey.empty()) {
        return std::nullopt;
    }
    return media->storageKey;
}

// A row's picture for the cards of a gallery or board: the row's card itself, or the first
// attached card that is a picture.
std::optional<std::string> rowPicture(const Store& store, const CellReader& reader, const ViewRow& row) {
    if (row.kind == RowKind::Media) {
        return picturePath(row.media);
    }
    static const ViewColumn files = *columnById(store, kAttachmentsColumn);
    if (!files.appliesTo(row.kind)) {
        return std::nullopt;
    }
    const CellValue attached = reader.cell(row, files);
    if (const auto* items = attached.list()) {
        // The first picture wins, not the first attachment: with a document followed by two
        // images, the first image is used. Ids that lead to no picture are passed over.
        for (const std::string& mediaId : *items) {
            if (auto path = picturePath(store.mediaById(mediaId))) {
                return path;
            }
        }
    }
    return std::nullopt;
}

// A date result carries its value in `date` and the other kinds carry theirs in `number`, so the
// kind decides which field is read.
Json calcJson(std::string_view calc, const CalcResult& result) {
    static constexpr std::array<std::string_view, 4> kKinds = {"count", "share", "number", "date"};
    Json json{{"calc", calc}, {"kind", enumName(kKinds, result.kind)}};
    if (result.kind == CalcResult::Kind::Date) {
        json["value"] = result.date;
    } else {
        json["value"] = base::numberJson(result.number);
    }
    return json;
}

} // namespace

// The checks run from the note's rights to its scope to its sorting, and the first that fails
// supplies the reason. A view that is both read-only and sorted therefore reports the read-only
// reason.
ReorderRight reorderRight(const Store& store, const Note& note, const ViewDefinition& view) {
    if (!mayEditNote(store, note.id) || isTimeNoteId(note.id)) {
        return {false, "read-only or a day"};
    }
    const ViewScope scope = view.scopeOrDefault();
    if (scope.kind != ScopeKind::Notebook) {
        return {false, "scope " + std::string(enumName(kScopeKindNames, scope.kind))};
    }
    if (scope.includeChildren.value_or(false)) {
        return {false, "sub-notebooks in"};
    }
    for (const SortRule& rule : view.sort) {
        // Only a rule on a column the store knows blocks reordering; a rule naming an unknown
        // column is passed over.
        if (columnById(store, rule.by)) {
            return {false, "sorted by " + rule.by};
        }
    }
    return {true, ""};
}

base::Result<DatabaseView> buildDatabaseView(const Store& store, std::string_view noteId,
                                             const DatabaseViewRequest& request) {
    const NotePtr note = store.noteById(noteId);
    if (!note) {
        return base::Error{"no note " + std::string(noteId)};
    }
    DatabaseView result;
    result.noteId = note->id;
    // A preview definition replaces the note's own view for this build only; the note is not
    // changed.
    result.view = request.view ? *request.view : viewInForce(*note);
    const ViewDefinition& view = result.view;
    const CellReader reader(store);
    std::vector<ViewRow> rows = gatherRows(store, *note, view.scopeOrDefault());
    // Counted here because `rows` still holds everything the scope gave; the filter and search
    // come later.
    result.gathered = rows.size();
    result.columns = viewColumns(store, view, rows);

    // The columns the filter, the sort and the grouping read, each once, with every row's cells in
    // them read in one pass over the rows.
    std::vector<ViewColumn> used;
    // Returns the index of a column in `used`, adding it on first use. A filter on A, a sort by A
    // and B and a grouping by B give used = [A, B], with A read once per row although two rules
    // need it. An unknown id gives nothing and adds nothing.
    const auto useColumn = [&](std::string_view id) -> std::optional<std::size_t> {
        for (std::size_t usedIdx = 0; usedIdx < used.size(); ++usedIdx) {
            if (used[usedIdx].id == id) {
                return usedIdx;
            }
        }
        auto column = namedColumn(store, result.columns, id);
        if (!column) {
            return std::nullopt;
        }
        used.push_back(std::move(*column));
        return used.size() - 1;
    };
    // A rule whose column is unknown is left out, so it neither rejects rows nor affects the
    // order.
    std::vector<std::pair<const FilterRule*, std::size_t>> filters;
    for (const FilterRule& rule : view.filter) {
        if (const auto usedIdx = useColumn(rule.by)) {
            filters.emplace_back(&rule, *usedIdx);
        }
    }
    std::vector<std::pair<SortDir, std::size_t>> sorts;
    for (const SortRule& rule : view.sort) {
        if (const auto usedIdx = useColumn(rule.by)) {
            sorts.emplace_back(rule.dir, *usedIdx);
        }
    }
    // Marks a view without a usable grouping, be it that none is set or that its column is
    // unknown; both leave result.groups unset.
    constexpr std::size_t kUngrouped = static_cast<std::size_t>(-1);
    const std::size_t groupIdx = view.group ? useColumn(view.group->by).value_or(kUngrouped) : kUngrouped;
    // These pointers go into `used`, so they are taken only after the last useColumn call: a later
    // push_back could move the columns and leave them dangling.
    std::vector<const ViewColumn*> usedColumns;
    for (const ViewColumn& column : used) {
        usedColumns.push_back(&column);
    }
    // The rows that pass the filter, and their cells in the used columns, row after row; a row
    // that fails leaves nothing behind.
    const std::size_t width = used.size();
    std::vector<std::size_t> kept;
    std::vector<CellValue> keptCells;
    std::vector<CellValue> rowCells(width);
    // Reserved, not filled: the pages of what no row uses are never touched.
    kept.reserve(rows.size());
    keptCells.reserve(rows.size() * width);
    for (std::size_t position = 0; position < rows.size(); ++position) {
        if (width > 0) {
            reader.cells(rows[position], usedColumns, rowCells.data());
        }
        // A row has to pass all the rules; with no rules all_of is true and every row is kept.
        const bool passes = std::all_of(filters.begin(), filters.end(), [&](const auto& filter) {
            return passesRule(rowCells[filter.second], *filter.first, used[filter.second], request.today);
        });
        if (passes) {
            kept.push_back(position);
            // Moving the cells out is fine because rowCells keeps its size and is read afresh for
            // the next row. Each kept row appends exactly `width` cells, which is what cellAt
            // relies on.
            std::move(rowCells.begin(), rowCells.end(), std::back_inserter(keptCells));
        }
    }
    std::vector<std::string> snippets;
    const std::vector<std::string> words = searchWords(request.search);
    if (!words.empty()) {
        std::vector<std::size_t> found;
        std::vector<CellValue> foundCells;
        // Indexed by gathered position, not by slot, so a snippet can still be found after the
        // slots are renumbered and sorted.
        std::vector<std::string> foundSnippets(rows.size());
        for (std::size_t slot = 0; slot < kept.size(); ++slot) {
            const std::size_t position = kept[slot];
            if (auto snippet = matchRow(reader, rows[position], result.columns, words)) {
                found.push_back(position);
                // The cells move along with their position, so that slot n of the shortened `kept`
                // still matches block n of the cells.
                const auto from = keptCells.begin() + static_cast<std::ptrdiff_t>(slot * width);
                std::move(from, from + static_cast<std::ptrdiff_t>(width), std::back_inserter(foundCells));
                foundSnippets[position] = std::move(*snippet);
            }
        }
        kept = std::move(found);
        keptCells = std::move(foundCells);
        snippets = std::move(foundSnippets);
    }
    // Finds a cell in the flat array: with three used columns, slot 2 and column 1 give 2 * 3 + 1
    // = 7.
    const auto cellAt = [&](std::size_t slot, std::size_t usedIdx) -> CellValue& {
        return keptCells[slot * width + usedIdx];
    };

    // The sort orders the slots of the kept rows.
    std::vector<SortColumn> rules;
    // Rules are added in the view's order, and each SortColumn receives one cell per slot, in slot
    // order.
    for (const auto& [dir, usedIdx] : sorts) {
        SortColumn& sorting = rules.emplace_back(used[usedIdx], dir);
        sorting.reserve(kept.size());
        for (std::size_t slot = 0; slot < kept.size(); ++slot) {
            sorting.add(reader, cellAt(slot, usedIdx));
        }
    }
    // Sorting slots leaves rows and cells in place. With kept = [4, 7, 9], an order of [2, 0, 1]
    // shows the gathered rows 9, 4, 7.
    std::vector<std::size_t> order(kept.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    const std::vector<std::size_t> bare = bareCards(rows, rules, kept);
    sortPositions(order, rules);
    placeBareCards(reader, rows, kept, bare, order);

    result.rows.reserve(order.size());
    std::vector<CellValue> groupCells;
    for (const std::size_t slot : order) {
        const std::size_t position = kept[slot];
        // Each slot occurs once in `order`, so a row is moved out once; the sorting and card
        // placement that read `rows` are over by now.
        result.rows.push_back(std::move(rows[position]));
        if (!snippets.empty()) {
            result.snippets.push_back(std::move(snippets[position]));
        }
        if (groupIdx != kUngrouped) {
            // Collected in shown order, so groupCells[i] belongs to result.rows[i].
            groupCells.push_back(std::move(cellAt(slot, groupIdx)));
        }
    }
    // From here on positions count in result.rows, the final order, and no longer in the gathered
    // rows.
    std::vector<std::size_t> shownOrder(result.rows.size());
    std::iota(shownOrder.begin(), shownOrder.end(), std::size_t{0});

    if (groupIdx != kUngrouped) {
        const ViewColumn& column = used[groupIdx];
        // Tells groupRows whether a filter rule names the grouping column itself.
        const bool filtered = std::any_of(view.filter.begin(), view.filter.end(),
                                          [&](const FilterRule& rule) { return rule.by == column.id; });
        result.groups =
            groupRows(reader, column, *view.group, groupCells, shownOrder, filtered, request.today.weekStart);
    }
    for (const ViewColumn& column : result.columns) {
        if (!column.setting.calc) {
            continue;
        }
        const auto calc = enumFromName<CalcKind>(kCalcKindNames, *column.setting.calc);
        if (!calc) {
            continue;
        }
        // Calculations cover the rows left after filter and search. The cells are read again
        // because a calculated column need not be among the used ones. Without a value the column
        // gets no entry.
        if (auto value = calculate(*calc, column, cellsAt(reader, result.rows, column, shownOrder))) {
            result.calculations[column.id] = *value;
        }
    }
    result.reorder = reorderRight(store, *note, view);
    return result;
}

Json databaseViewJson(const Store& store, const DatabaseView& view, const RowWindow& window) {
    const CellReader reader(store);
    Json answer{{"noteId", view.noteId},
                {"view", view.view.toJson()},
                {"layout", enumName(kViewLayoutNames, view.view.layout)},
                {"mayEdit", mayEditNote(store, view.noteId)}};
    Json columns = Json::array();
    for (const ViewColumn& column : view.columns) {
        columns.push_back(columnJson(column));
    }
    answer["columns"] = std::move(columns);
    answer["rowCount"] = view.rows.size();
    answer["gathered"] = view.gathered;
    answer["offset"] = window.offset;
    Json rows = Json::array();
    // The end is capped at the row count and the start at the end. Of 2500 rows, offset 2000 with
    // limit 2000 gives rows 2000 to 2499; offset 3000 gives none.
    const std::size_t end = std::min(view.rows.size(), window.offset + window.limit);
    for (std::size_t position = std::min(window.offset, end); position < end; ++position) {
        const ViewRow& row = view.rows[position];
        Json cells = Json::object();
        for (const ViewColumn& column : view.columns) {
            const CellValue cell = reader.cell(row, column);
            // Empty cells are left out, so a missing key means the row has no value in that
            // column.
            if (!cell.isNone()) {
                cells[column.id] = cellJson(cell);
            }
        }
        Json item{{"id", row.id()},
                  {"kind", enumName(kRowKindNames, row.kind)},
                  {"recordId", row.recordId()},
                  {"own", row.own},
                  {"title", reader.title(row)},
                  {"cells", std::move(cells)}};
        if (!view.snippets.empty()) {
            item["snippet"] = view.snippets[position];
        }
        if (row.in) {
            item["in"] = *row.in;
        }
        if (row.link) {
            item["linkId"] = row.link->id;
        }
        if (auto picture = rowPicture(store, reader, row)) {
            item["picture"] = std::move(*picture);
        }
        rows.push_back(std::move(item));
    }
    answer["rows"] = std::move(rows);
    if (view.groups) {
        Json groups = Json::array();
        // Groups are written whole, whatever the window: their positions count from the first row
        // of the view, not from the offset.
        for (const ViewGroup& group : *view.groups) {
            groups.push_back({{"key", group.key ? Json(*group.key) : Json(nullptr)},
                              {"label", group.label},
                              {"count", group.rows.size()},
                              {"rows", group.rows}});
        }
        answer["groups"] = std::move(groups);
    } else if (view.view.layout == ViewLayout::Board) {
        // This also appears when the board's grouping names an unknown column, as the groups are
        // unset then too.
        answer["notice"] = kBoardNeedsGroupMessage;
    }
    Json calculations = Json::object();
    for (const auto& [columnId, result] : view.calculations) {
        for (const ViewColumn& column : view.columns) {
            if (column.id == columnId) {
                // Reading the calc name without a check relies on buildDatabaseView storing
                // results only for columns that have one.
                calculations[columnId] = calcJson(*column.setting.calc, result);
            }
        }
    }
    answer["calculations"] = std::move(calculations);
    answer["reorder"] = view.reorder.allowed ? Json{{"allowed", true}}
                                             : Json{{"allowed", false}, {"reason", view.reorder.reason}};
    return answer;
}

DatabaseViewCache::DatabaseViewCache(Store& store) : store_(store) {
    // Any change clears all views, whichever collections the mask names. The callback holds
    // `this`, hence the unsubscribe in the destructor and the deleted copies.
    token_ = store_.subscribe([this](CollectionMask) { kept_.clear(); });
}

DatabaseViewCache::~DatabaseViewCache() {
    store_.unsubscribe(token_);
}

// The pointer goes into the cache: it is valid until the store next changes or newer views push
// this one out, so callers should not hold on to it.
base::Result<const DatabaseView*> DatabaseViewCache::view(std::string_view noteId,
                                                          const DatabaseViewRequest& request) {
    // The key holds everything the answer depends on besides the model, which clears the cache.
    std::string key = std::string(noteId) + '\n' + request.today.today.toString() + '\n' +
                      std::to_string(static_cast<int>(request.today.weekStart)) + '\n' + request.search +
                      '\n' + (request.view ? request.view->toJson().dump() : "") + '\n' +
                      store_.signedInUser().value_or("");
    // A hit does not move the entry, so the view built longest ago goes first, even if it was just
    // used.
    for (const Kept& kept : kept_) {
        if (kept.key == key) {
            return &kept.view;
        }
    }
    auto built = buildDatabaseView(store_, noteId, request);
    // Errors are not kept; the next request for the same note builds again.
    if (!built) {
        return base::Error{built.error()};
    }
    if (kept_.size() == kKeptViews) {
        kept_.pop_front();
    }
    kept_.push_back({std::move(key), std::move(built).value()});
    return &kept_.back().view;
}

} // namespace tamble::model
