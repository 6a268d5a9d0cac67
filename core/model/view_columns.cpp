/*
 * Works out the columns a view shows. Built-in columns come from one fixed table made on first
 * use, the others are made on demand from the store's property definitions, and both give the same
 * ViewColumn record with its own copy of the view's settings. A view with an explicit column list
 * has it resolved id by id; a view without one gets its columns from the kinds and property values
 * found in its rows.
 */
#include "core/model/view_columns.hpp"

#include <algorithm>
#include <unordered_set>

namespace tamble::model {

namespace {

// Bit masks of the row kinds, joined with | in the table below and tested with & against the kinds
// present in a view.
constexpr unsigned kEntry = rowKindBit(RowKind::Entry);
constexpr unsigned kNote = rowKindBit(RowKind::Note);
constexpr unsigned kMedia = rowKindBit(RowKind::Media);

// The setting starts with the column's own id, so a column that gets no settings from a view still
// carries a matching setting.id.
ViewColumn builtin(std::string_view id, std::string_view name, ColumnType type, ColumnSource source,
                   unsigned kinds) {
    ViewColumn column;
    column.id = std::string(id);
    column.name = std::string(name);
    column.type = type;
    column.source = source;
    column.kinds = kinds;
    column.setting.id = column.id;
    return column;
}

// `def` must not be null. The column keeps the pointer, so choices() can read the options without
// going back to the store.
ViewColumn definitionColumn(const PropertyDefPtr& def) {
    ViewColumn column;
    column.id = def->id;
    column.name = def->name;
    column.type = columnTypeOf(def->type);
    column.source = ColumnSource::Property;
    column.def = def;
    column.kinds = kEntry | kNote | kMedia;
    column.setting.id = column.id;
    return column;
}

} // namespace

// The reference points into the definition or at a static empty list, never at a temporary. In the
// first case it is good only as long as the definition lives.
const std::vector<PropertyChoice>& ViewColumn::choices() const {
    static const std::vector<PropertyChoice> none;
    if (def && def->options && def->options->choices) {
        return *def->options->choices;
    }
    return none;
}

// Title must stay first, because viewColumns takes front() as the only column of a view without
// rows. The table is shared and constant, so an entry is copied before its setting is changed.
const std::vector<ViewColumn>& builtinColumns() {
    static const std::vector<ViewColumn> columns = {
        builtin(kTitleColumn, "Title", ColumnType::Title, ColumnSource::Title, kEntry | kNote | kMedia),
        builtin(kKindColumn, "Kind", ColumnType::Kind, ColumnSource::Kind, kEntry | kNote | kMedia),
        builtin(kContentColumn, "Content", ColumnType::Text, ColumnSource::Content, kEntry | kNote),
        builtin(kDateColumn, "Date", ColumnType::Date, ColumnSource::Date, kEntry | kNote),
        builtin(kTimeColumn, "Time", ColumnType::Time, ColumnSource::Time, kEntry),
        builtin(kDoneColumn, "Done", ColumnType::Checkbox, ColumnSource::Done, kEntry),
        builtin(kColorColumn, "Color", ColumnType::Color, ColumnSource::Color, kEntry | kNote),
        builtin(kTagsColumn, "Tags", ColumnType::Tags, ColumnSource::Tags, kEntry | kNote | kMedia),
        builtin(kParentColumn, "Notebook", ColumnType::Parent, ColumnSource::Parent, kEntry | kNote | kMedia),
        builtin(kSharedWithColumn, "Shared with", ColumnType::People, ColumnSource::SharedWith,
                kEntry | kNote | kMedia),
        builtin(kAttachmentsColumn, "Files", ColumnType::Files, ColumnSource::Attachments, kEntry | kNote),
        builtin(kCreatedColumn, "Created", ColumnType::Datetime, ColumnSource::Created,
                kEntry | kNote | kMedia),
        builtin(kModifiedColumn, "Modified", ColumnType::Datetime, ColumnSource::Modified,
                kEntry | kNote | kMedia),
    };
    return columns;
}

// Url leaves the switch for the return below it, so every path gives a type.
ColumnType columnTypeOf(PropertyType type) {
    switch (type) {
    case PropertyType::Text:
        return ColumnType::Text;
    case PropertyType::Number:
        return ColumnType::Number;
    case PropertyType::Select:
        return ColumnType::Select;
    case PropertyType::MultiSelect:
        return ColumnType::MultiSelect;
    case PropertyType::Date:
        return ColumnType::Date;
    case PropertyType::Checkbox:
        return ColumnType::Checkbox;
    case PropertyType::Url:
        break;
    }
    return ColumnType::Url;
}

// Built-in ids are compared first and so win over a definition with the same id. The result is a
// copy, which lets viewColumns overwrite its setting.
std::optional<ViewColumn> columnById(const Store& store, std::string_view id) {
    for (const ViewColumn& column : builtinColumns()) {
        if (column.id == id) {
            return column;
        }
    }
    if (const PropertyDefPtr def = store.propertyDefById(id)) {
        return definitionColumn(def);
    }
    return std::nullopt;
}

std::vector<ViewColumn> viewColumns(const Store& store, const ViewDefinition& view,
                                    const std::vector<ViewRow>& rows) {
    std::vector<ViewColumn> columns;
    // A list that is present but empty gives no columns at all, unlike an absent one. Hidden
    // columns are returned too, with the flag in their setting.
    if (view.columns) {
        std::unordered_set<std::string> seen;
        for (const ColumnSetting& setting : *view.columns) {
            auto column = columnById(store, setting.id);
            // Only the first use of an id counts: a list of tags, date, tags gives two columns,
            // and tags keeps its first setting.
            if (column && seen.insert(setting.id).second) {
                column->setting = setting;
                columns.push_back(std::move(*column));
            }
        }
        return columns;
    }
    if (rows.empty()) {
        columns.push_back(builtinColumns().front());
        return columns;
    }
    unsigned present = 0;
    // Few definitions are in use, so a short list looked through beats hashing every key of every row.
    std::vector<std::string> valued;
    // Once every definition has a value somewhere, the other rows can only add their kinds.
    const std::size_t defCount = store.data().propertyDefs.size();
    // Counts only ids that have a definition, while `valued` also takes ids the store does not
    // know. With 2 definitions and a first row holding both and one unknown id, this reaches 2 and
    // the later rows are asked only for their kind. With no definitions, no row's values are read.
    std::size_t defsValued = 0;
    for (const ViewRow& row : rows) {
        present |= rowKindBit(row.kind);
        if (defsValued == defCount) {
            continue;
        }
        if (const auto& properties = row.properties()) {
            // The key alone counts; the value is not looked at.
            for (const auto& [propertyId, value] : properties->items()) {
                if (std::find(valued.begin(), valued.end(), propertyId) == valued.end()) {
                    valued.push_back(propertyId);
                    defsValued += store.propertyDefById(propertyId) ? 1 : 0;
                }
            }
        }
    }
    // With media rows alone, for example, this leaves Title, Kind, Tags, Notebook, Shared with,
    // Created and Modified.
    for (const ViewColumn& column : builtinColumns()) {
        if (column.source != ColumnSource::Content && (column.kinds & present) != 0) {
            columns.push_back(column);
        }
    }
    std::vector<PropertyDefPtr> defs;
    // Going through the store's definitions instead of `valued` drops ids without a definition and
    // makes the order independent of the rows.
    for (const PropertyDefPtr& def : store.data().propertyDefs) {
        if (std::find(valued.begin(), valued.end(), def->id) != valued.end()) {
            defs.push_back(def);
        }
    }
    // Stable, so definitions with an equal sortOrder stay in the store's order.
    std::stable_sort(defs.begin(), defs.end(), [](const PropertyDefPtr& left, const PropertyDefPtr& right) {
        return left->sortOrder < right->sortOrder;
    });
    for (const PropertyDefPtr& def : defs) {
        columns.push_back(definitionColumn(def));
    }
    return columns;
}

} // namespace tamble::model
