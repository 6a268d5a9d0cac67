#pragma once

#include "core/model/store.hpp"
#include "core/model/view_definition.hpp"
#include "core/model/view_rows.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tamble::model {

/// The type of a column, which fixes its filter operators, sorting, grouping and calculations:
/// the property types and the types of the built-in columns.
enum class ColumnType {
    Title,
    Kind,
    Text,
    Number,
    Date,
    Datetime,
    Time,
    Checkbox,
    Color,
    Select,
    MultiSelect,
    Tags,
    Parent,
    People,
    Files,
    Url,
};
inline constexpr std::array<std::string_view, 16> kColumnTypeNames = {
    "title", "kind",   "text",         "number", "date",   "datetime", "time",  "checkbox",
    "color", "select", "multi_select", "tags",   "parent", "people",   "files", "url"};

/// The built-in columns, read from the record rather than from property values.
inline constexpr std::string_view kTitleColumn = "native:title";
inline constexpr std::string_view kKindColumn = "native:kind";
inline constexpr std::string_view kContentColumn = "native:content";
inline constexpr std::string_view kDateColumn = "native:date";
inline constexpr std::string_view kTimeColumn = "native:time";
inline constexpr std::string_view kDoneColumn = "native:done";
inline constexpr std::string_view kColorColumn = "native:color";
inline constexpr std::string_view kTagsColumn = "native:tags";
inline constexpr std::string_view kParentColumn = "native:parent";
inline constexpr std::string_view kSharedWithColumn = "native:sharedWith";
inline constexpr std::string_view kAttachmentsColumn = "native:attachments";
inline constexpr std::string_view kCreatedColumn = "native:created";
inline constexpr std::string_view kModifiedColumn = "native:modified";

/// Which built-in column a column is, or Property for a definition column.
enum class ColumnSource {
    Title,
    Kind,
    Content,
    Date,
    Time,
    Done,
    Color,
    Tags,
    Parent,
    SharedWith,
    Attachments,
    Created,
    Modified,
    Property,
};

/// A column of a view: a built-in one or a property definition, with the view's settings.
struct ViewColumn {
    std::string id;
    std::string name;
    ColumnType type = ColumnType::Text;
    ColumnSource source = ColumnSource::Property;
    /// The definition of a definition column.
    PropertyDefPtr def;
    /// The row kinds it applies to (rowKindBit).
    unsigned kinds = 0;
    ColumnSetting setting;

    bool native() const { return source != ColumnSource::Property; }
    bool appliesTo(RowKind kind) const { return (kinds & rowKindBit(kind)) != 0; }
    bool isDateType() const { return type == ColumnType::Date || type == ColumnType::Datetime; }
    bool isListType() const {
        return type == ColumnType::MultiSelect || type == ColumnType::Tags || type == ColumnType::Parent ||
               type == ColumnType::People || type == ColumnType::Files;
    }
    /// The definition's choices in their order; none for other columns.
    const std::vector<PropertyChoice>& choices() const;
};

/// The built-in columns in display order.
const std::vector<ViewColumn>& builtinColumns();

/// The column of an id (a built-in one, or a definition's), or nothing for an unknown id.
std::optional<ViewColumn> columnById(const Store& store, std::string_view id);

/// The columns a view shows: its `columns` in their order with their settings (unknown ids
/// skipped); without, the title alone when there are no rows, else the built-in columns but the
/// content that apply to a kind present, then the definitions some row has a value for.
std::vector<ViewColumn> viewColumns(const Store& store, const ViewDefinition& view,
                                    const std::vector<ViewRow>& rows);

/// The column type of a property type.
ColumnType columnTypeOf(PropertyType type);

} // namespace tamble::model
