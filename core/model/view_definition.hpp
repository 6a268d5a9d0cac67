#pragma once

#include "core/base/json.hpp"
#include "core/model/note.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tamble::model {

/// How a note is shown: as itself, or as a database in one of its layouts. Files may carry the
/// last three, which this engine keeps but lays out as a table.
enum class ViewLayout { Notes, Table, Board, Gallery, Timeline, Wall, Chart, Calendar };
inline constexpr std::array<std::string_view, 8> kViewLayoutNames = {
    "notes", "table", "board", "gallery", "timeline", "wall", "chart", "calendar"};

/// Which rows a view gathers.
enum class ScopeKind { Notebook, Notebooks, Days, None };
inline constexpr std::array<std::string_view, 4> kScopeKindNames = {"notebook", "notebooks", "days", "none"};

/// The rows of a view: the note itself, a list of notes, the day notes of a period, or everything.
struct ViewScope {
    ScopeKind kind = ScopeKind::Notebook;
    std::optional<bool> includeChildren;
    /// The listed notes ("notebooks"), or the notes left out of everything ("none").
    std::vector<std::string> ids;
    /// Listed notes switched off for now.
    std::vector<std::string> off;
    /// The first and last day ("days"), either open.
    std::optional<std::string> from;
    std::optional<std::string> to;

    friend bool operator==(const ViewScope&, const ViewScope&) = default;
};

/// The comparisons a filter rule makes.
enum class FilterOp {
    Is,
    IsNot,
    Contains,
    IsEmpty,
    IsNotEmpty,
    Gt,
    Gte,
    Lt,
    Lte,
    Between,
    Within,
    AnyOf,
    AllOf,
    NoneOf
};
inline constexpr std::array<std::string_view, 14> kFilterOpNames = {
    "is", "isNot", "contains", "isEmpty", "isNotEmpty", "gt",    "gte",
    "lt", "lte",   "between",  "within",  "anyOf",      "allOf", "noneOf"};

/// One plain value a rule compares with.
using RuleScalar = std::variant<std::string, double, bool>;
/// What a rule compares with: nothing, one value, or a list (anyOf, allOf, noneOf, between).
using RuleValue = std::variant<std::monostate, RuleScalar, std::vector<RuleScalar>>;

/// One filter rule: the column it reads, how it compares, and with what.
struct FilterRule {
    std::string by;
    FilterOp op = FilterOp::IsNotEmpty;
    RuleValue value;

    friend bool operator==(const FilterRule&, const FilterRule&) = default;
};

enum class SortDir { Asc, Desc };
inline constexpr std::array<std::string_view, 2> kSortDirNames = {"asc", "desc"};

struct SortRule {
    std::string by;
    SortDir dir = SortDir::Asc;

    friend bool operator==(const SortRule&, const SortRule&) = default;
};

/// The span of time a date grouping puts into one group.
enum class DateBucket { Day, Week, Month, Year };
inline constexpr std::array<std::string_view, 4> kDateBucketNames = {"day", "week", "month", "year"};

/// The key under which a stored group order or hidden list names the group of empty cells.
inline constexpr std::string_view kNoneGroupKey = "__none__";

struct ViewGrouping {
    std::string by;
    std::optional<DateBucket> bucket;
    std::optional<SortDir> dir;
    /// Group keys shown first, in this order.
    std::vector<std::string> order;
    std::vector<std::string> hidden;
    std::optional<bool> hideEmpty;

    DateBucket bucketOrDefault() const { return bucket.value_or(DateBucket::Month); }
    friend bool operator==(const ViewGrouping&, const ViewGrouping&) = default;
};

/// A column as the view shows it; settings this engine does not know are kept as they were.
struct ColumnSetting {
    std::string id;
    std::optional<double> width;
    std::optional<bool> hidden;
    std::optional<bool> wrap;
    std::optional<bool> people;
    /// The calculation shown under the column ("count", "sum" …).
    std::optional<std::string> calc;
    base::Json unknown = base::Json::object();

    friend bool operator==(const ColumnSetting&, const ColumnSetting&) = default;
};

enum class CardSize { Small, Medium, Large };
inline constexpr std::array<std::string_view, 3> kCardSizeNames = {"small", "medium", "large"};

/// The database view of a note in its typed form. It is stored on the note as JSON (`viewDef`, and
/// the user's own `viewOverride`) in a shape other programs read too, so reading and writing it
/// keep every key this engine does not know, and a key it cannot read stays as it was written.
struct ViewDefinition {
    ViewLayout layout = ViewLayout::Notes;
    std::optional<ViewLayout> lens;
    std::optional<ViewScope> scope;
    std::vector<FilterRule> filter;
    std::vector<SortRule> sort;
    std::optional<ViewGrouping> group;
    std::optional<std::vector<ColumnSetting>> columns;
    std::optional<std::vector<std::string>> cards;
    std::optional<CardSize> cardSize;
    std::optional<std::string> placeBy;
    std::optional<std::string> newRowsLandIn;
    /// Keys not read above, with their stored values.
    base::Json unknown = base::Json::object();
    /// The keys in the order they were stored, which writing keeps so a stored view changes only
    /// where it was changed.
    std::vector<std::string> keyOrder;

    /// Reads a stored view; anything that is no object reads as the plain note.
    static ViewDefinition fromJson(const base::Json& json);
    /// The stored form, `v` first.
    base::Json toJson() const;

    ViewScope scopeOrDefault() const { return scope.value_or(ViewScope{}); }
    /// The column ids shown on cards: `cards`, else the date and the tags.
    std::vector<std::string> cardColumns() const;
    /// The date column that places rows on a timeline.
    std::string placeByOrDefault() const { return placeBy.value_or("native:date"); }
    bool isDatabase() const { return layout != ViewLayout::Notes; }

    friend bool operator==(const ViewDefinition&, const ViewDefinition&) = default;
};

/// The view a note is shown with on this device: its own override, else the shared view, else
/// (for the Everything note) a table of everything, else the plain note.
ViewDefinition viewInForce(const Note& note);

/// Where a view change is kept: the shared view when the viewer may edit the note, else the
/// viewer's own override.
enum class ViewEditRight { MayEdit, ViewOnly };

/// The stored views of a note after a change: `patch` holds top-level keys, and a key set to null
/// is removed. With the right to edit, the change goes into the shared view (which a plain
/// {v, layout "notes"} removes) and the override goes; otherwise into the override, which goes when
/// it equals the shared view.
struct StoredViews {
    std::optional<base::Json> viewDef;
    std::optional<base::Json> viewOverride;
};
StoredViews changeStoredView(const Note& note, const base::Json& patch, ViewEditRight right);

/// The reason a patch is no view change, or nothing when every key it sets reads.
std::optional<std::string> viewPatchProblem(const base::Json& patch);

} // namespace tamble::model
