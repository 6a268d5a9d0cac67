/*
 * Reads a view's stored JSON into a typed record, writes the record back, and settles which view
 * of a note applies and how a change to it is stored. A top-level key that is unknown or does not
 * read goes as it is into `unknown`, and toJson puts it back over the typed fields. One table of
 * readers serves both fromJson and viewPatchProblem, so the two agree on what a key accepts.
 * changeStoredView merges a patch into the JSON and sends the result through fromJson and toJson,
 * so that views can be compared by value.
 */
#include "core/model/view_definition.hpp"

#include "core/model/enum_names.hpp"
#include "core/model/reserved_ids.hpp"

#include <functional>
#include <map>

namespace tamble::model {

namespace {

using base::Json;

// One item that is not a string makes the whole list unreadable. An empty array reads as an empty
// list, which differs from nothing.
std::optional<std::vector<std::string>> stringList(const Json& json) {
    if (!json.is_array()) {
        return std::nullopt;
    }
    std::vector<std::string> items;
    for (const Json& item : json) {
        if (!item.is_string()) {
            return std::nullopt;
        }
        items.push_back(item.get<std::string>());
    }
    return items;
}

Json stringListJson(const std::vector<std::string>& items) {
    return Json(items);
}

// The string check has to come first, since get_ref throws on any other JSON type. A missing key
// arrives here as null and so gives nothing.
template <class E, std::size_t N>
std::optional<E> enumOf(const Json& json, const std::array<std::string_view, N>& names) {
    if (!json.is_string()) {
        return std::nullopt;
    }
    return enumFromName<E>(names, json.get_ref<const std::string&>());
}

// Integers and fractions both become double, so 3 and 3.0 give the same rule value. Null, arrays
// and objects are no scalars.
std::optional<RuleScalar> scalarOf(const Json& json) {
    if (json.is_string()) {
        return RuleScalar(json.get<std::string>());
    }
    if (json.is_boolean()) {
        return RuleScalar(json.get<bool>());
    }
    if (json.is_number()) {
        return RuleScalar(json.get<double>());
    }
    return std::nullopt;
}

Json scalarJson(const RuleScalar& scalar) {
    if (const auto* text = std::get_if<std::string>(&scalar)) {
        return *text;
    }
    if (const auto* flag = std::get_if<bool>(&scalar)) {
        return *flag;
    }
    return base::numberJson(std::get<double>(scalar));
}

// Two kinds of nothing are kept apart: null reads as an empty RuleValue, while an empty optional
// means the JSON cannot be a rule value. So [1, "a"] gives a list of two scalars, but [1, null] or
// a nested list gives no value.
std::optional<RuleValue> ruleValueOf(const Json& json) {
    if (json.is_null()) {
        return RuleValue();
    }
    if (json.is_array()) {
        std::vector<RuleScalar> items;
        for (const Json& item : json) {
            auto scalar = scalarOf(item);
            if (!scalar) {
                return std::nullopt;
            }
            items.push_back(std::move(*scalar));
        }
        return RuleValue(std::move(items));
    }
    if (auto scalar = scalarOf(json)) {
        return RuleValue(std::move(*scalar));
    }
    return std::nullopt;
}

Json ruleValueJson(const RuleValue& value) {
    if (const auto* scalar = std::get_if<RuleScalar>(&value)) {
        return scalarJson(*scalar);
    }
    if (const auto* items = std::get_if<std::vector<RuleScalar>>(&value)) {
        Json list = Json::array();
        for (const RuleScalar& item : *items) {
            list.push_back(scalarJson(item));
        }
        return list;
    }
    // Only the empty value gets here.
    return nullptr;
}

// Each reader answers false when the stored value does not read, and the key is then kept as it
// was stored.
bool readScope(const Json& json, ViewScope& scope) {
    if (!json.is_object()) {
        return false;
    }
    const auto kind = enumOf<ScopeKind>(json.value("kind", Json()), kScopeKindNames);
    if (!kind) {
        return false;
    }
    // Only `kind` decides whether a scope reads. The other keys are optional, and a list that does
    // not read counts as empty.
    scope.kind = *kind;
    scope.includeChildren = base::readBool(json, "includeChildren");
    scope.ids = base::readStringList(json, "ids").value_or(std::vector<std::string>{});
    scope.off = base::readStringList(json, "off").value_or(std::vector<std::string>{});
    scope.from = base::readString(json, "from");
    scope.to = base::readString(json, "to");
    return true;
}

Json scopeJson(const ViewScope& scope) {
    Json json{{"kind", enumName(kScopeKindNames, scope.kind)}};
    // A scope of notebooks writes its ids even when there are none; for the other kinds an empty
    // list is left out. Both forms read back as an empty list.
    if (!scope.ids.empty() || scope.kind == ScopeKind::Notebooks) {
        json["ids"] = stringListJson(scope.ids);
    }
    if (!scope.off.empty()) {
        json["off"] = stringListJson(scope.off);
    }
    base::writeOptional(json, "includeChildren", scope.includeChildren);
    base::writeOptional(json, "from", scope.from);
    base::writeOptional(json, "to", scope.to);
    return json;
}

bool readFilter(const Json& json, std::vector<FilterRule>& rules) {
    if (!json.is_array()) {
        return false;
    }
    for (const Json& item : json) {
        if (!item.is_object()) {
            return false;
        }
        const auto by = base::readString(item, "by");
        const auto op = enumOf<FilterOp>(item.value("op", Json()), kFilterOpNames);
        // A missing value becomes null and reads as an empty rule value, so a rule may go without
        // one. A missing `op` also becomes null, but that is no operator and fails the check
        // below.
        auto value = ruleValueOf(item.value("value", Json()));
        if (!by || !op || !value) {
            return false;
        }
        rules.push_back({*by, *op, std::move(*value)});
    }
    return true;
}

Json filterJson(const std::vector<FilterRule>& rules) {
    Json list = Json::array();
    for (const FilterRule& rule : rules) {
        Json item{{"by", rule.by}, {"op", enumName(kFilterOpNames, rule.op)}};
        // An empty value is left out, so a rule stored with an explicit null is written back
        // without the key.
        if (!std::holds_alternative<std::monostate>(rule.value)) {
            item["value"] = ruleValueJson(rule.value);
        }
        list.push_back(std::move(item));
    }
    return list;
}

bool readSort(const Json& json, std::vector<SortRule>& rules) {
    if (!json.is_array()) {
        return false;
    }
    for (const Json& item : json) {
        const auto by = item.is_object() ? base::readString(item, "by") : std::nullopt;
        if (!by) {
            return false;
        }
        // A missing or unknown direction means ascending and does not fail the rule. As sortJson
        // writes `dir` for every rule, the default becomes explicit when the view is written back.
        const auto dir = enumOf<SortDir>(item.value("dir", Json()), kSortDirNames);
        rules.push_back({*by, dir.value_or(SortDir::Asc)});
    }
    return true;
}

Json sortJson(const std::vector<SortRule>& rules) {
    Json list = Json::array();
    for (const SortRule& rule : rules) {
        list.push_back({{"by", rule.by}, {"dir", enumName(kSortDirNames, rule.dir)}});
    }
    return list;
}

bool readGroup(const Json& json, ViewGrouping& group) {
    const auto by = json.is_object() ? base::readString(json, "by") : std::nullopt;
    if (!by) {
        return false;
    }
    // Only `by` is required. A bucket or direction that does not read stays unset, and groupJson
    // then leaves its key out.
    group.by = *by;
    group.bucket = enumOf<DateBucket>(json.value("bucket", Json()), kDateBucketNames);
    group.dir = enumOf<SortDir>(json.value("dir", Json()), kSortDirNames);
    group.order = base::readStringList(json, "order").value_or(std::vector<std::string>{});
    group.hidden = base::readStringList(json, "hidden").value_or(std::vector<std::string>{});
    group.hideEmpty = base::readBool(json, "hideEmpty");
    return true;
}

Json groupJson(const ViewGrouping& group) {
    Json json{{"by", group.by}};
    if (group.bucket) {
        json["bucket"] = enumName(kDateBucketNames, *group.bucket);
    }
    if (group.dir) {
        json["dir"] = enumName(kSortDirNames, *group.dir);
    }
    if (!group.order.empty()) {
        json["order"] = stringListJson(group.order);
    }
    if (!group.hidden.empty()) {
        json["hidden"] = stringListJson(group.hidden);
    }
    base::writeOptional(json, "hideEmpty", group.hideEmpty);
    return json;
}

bool readColumns(const Json& json, std::vector<ColumnSetting>& columns) {
    if (!json.is_array()) {
        return false;
    }
    for (const Json& item : json) {
        const auto id = item.is_object() ? base::readString(item, "id") : std::nullopt;
        // One item without an id makes the whole column list unreadable, and fromJson then keeps
        // the key as stored.
        if (!id) {
            return false;
        }
        ColumnSetting column;
        column.id = *id;
        for (const auto& [key, value] : item.items()) {
            if (key == "id") {
                continue;
            }
            // Each branch assigns the field and tells whether a value came out of it. A known key
            // with a value that does not read is thus kept in `unknown` like a foreign key, while
            // its field stays unset.
            const bool read = key == "width"    ? (column.width = base::readNumber(item, key)).has_value()
                              : key == "hidden" ? (column.hidden = base::readBool(item, key)).has_value()
                              : key == "wrap"   ? (column.wrap = base::readBool(item, key)).has_value()
                              : key == "people" ? (column.people = base::readBool(item, key)).has_value()
                              : key == "calc"   ? (column.calc = base::readString(item, key)).has_value()
                                                : false;
            if (!read) {
                column.unknown[key] = value;
            }
        }
        columns.push_back(std::move(column));
    }
    return true;
}

Json columnsJson(const std::vector<ColumnSetting>& columns) {
    Json list = Json::array();
    for (const ColumnSetting& column : columns) {
        Json item{{"id", column.id}};
        base::writeOptional(item, "width", column.width);
        base::writeOptional(item, "hidden", column.hidden);
        base::writeOptional(item, "wrap", column.wrap);
        base::writeOptional(item, "people", column.people);
        base::writeOptional(item, "calc", column.calc);
        // Runs after the typed fields. A known key is in `unknown` only when its field was left
        // unset by the read, so the two do not compete.
        for (const auto& [key, value] : column.unknown.items()) {
            item[key] = value;
        }
        list.push_back(std::move(item));
    }
    return list;
}

// The keys a view knows, each with how it reads into the record; `v` and `layout` are read apart.
using KeyReader = std::function<bool(const Json&, ViewDefinition&)>;
// Built once, on first use. A reader answers true only when the value has gone into the view; a
// false sends the key to `unknown` in fromJson and makes viewPatchProblem refuse it. A new view
// setting needs an entry here and a line in toJson, or it will not survive being written back.
const std::map<std::string, KeyReader, std::less<>>& keyReaders() {
    static const std::map<std::string, KeyReader, std::less<>> readers = {
        {"lens",
         [](const Json& json, ViewDefinition& view) {
             return (view.lens = enumOf<ViewLayout>(json, kViewLayoutNames)).has_value();
         }},
        {"scope",
         [](const Json& json, ViewDefinition& view) {
             // Read into a local first, so that a scope that does not read leaves view.scope unset
             // instead of half filled. Group and columns do the same.
             ViewScope scope;
             if (!readScope(json, scope)) {
                 return false;
             }
             view.scope = std::move(scope);
             return true;
         }},
        {"filter", [](const Json& json, ViewDefinition& view) { return readFilter(json, view.filter); }},
        {"sort", [](const Json& json, ViewDefinition& view) { return readSort(json, view.sort); }},
        {"group",
         [](const Json& json, ViewDefinition& view) {
             ViewGrouping group;
             if (!readGroup(json, group)) {
                 return false;
             }
             view.group = std::move(group);
             return true;
         }},
        {"columns",
         [](const Json& json, ViewDefinition& view) {
             // An empty array still sets view.columns, and viewColumns then shows no columns; only
             // an absent list makes it choose them from the rows.
             std::vector<ColumnSetting> columns;
             if (!readColumns(json, columns)) {
                 return false;
             }
             view.columns = std::move(columns);
             return true;
         }},
        {"cards",
         [](const Json& json, ViewDefinition& view) { return (view.cards = stringList(json)).has_value(); }},
        {"cardSize",
         [](const Json& json, ViewDefinition& view) {
             return (view.cardSize = enumOf<CardSize>(json, kCardSizeNames)).has_value();
         }},
        {"placeBy",
         [](const Json& json, ViewDefinition& view) {
             view.placeBy = json.is_string() ? std::optional(json.get<std::string>()) : std::nullopt;
             return view.placeBy.has_value();
         }},
        {"newRowsLandIn",
         [](const Json& json, ViewDefinition& view) {
             view.newRowsLandIn = json.is_string() ? std::optional(json.get<std::string>()) : std::nullopt;
             return view.newRowsLandIn.has_value();
         }},
    };
    return readers;
}

} // namespace

ViewDefinition ViewDefinition::fromJson(const Json& json) {
    ViewDefinition view;
    // Anything but an object gives the default view, and the stored value is not kept.
    if (!json.is_object()) {
        return view;
    }
    for (const auto& [key, value] : json.items()) {
        // Every key is noted, even one that ends up in `unknown`, so that toJson can put each back
        // in its place.
        view.keyOrder.push_back(key);
        if (key == "v") {
            // Only version 1 exists; a later one is kept for the program that wrote it.
            if (!value.is_number() || value.get<double>() != 1) {
                // A version 1 needs no field, because toJson starts from it. Any other value, such
                // as 2, is kept here and replaces that 1 on writing.
                view.unknown[key] = value;
            }
            continue;
        }
        if (key == "layout") {
            if (const auto layout = enumOf<ViewLayout>(value, kViewLayoutNames)) {
                view.layout = *layout;
            } else {
                // The layout field keeps its default so the view can still be shown, while the
                // stored name is written back unchanged.
                view.unknown[key] = value;
            }
            continue;
        }
        const auto reader = keyReaders().find(key);
        if (reader == keyReaders().end() || !reader->second(value, view)) {
            view.unknown[key] = value;
        }
    }
    return view;
}

Json ViewDefinition::toJson() const {
    Json json{{"v", 1}};
    // With an unreadable layout in `unknown`, the field holds only a default and must not be
    // written as if it had been chosen.
    if (!unknown.contains("layout")) {
        json["layout"] = enumName(kViewLayoutNames, layout);
    }
    if (lens) {
        json["lens"] = enumName(kViewLayoutNames, *lens);
    }
    if (scope) {
        json["scope"] = scopeJson(*scope);
    }
    if (!filter.empty()) {
        json["filter"] = filterJson(filter);
    }
    if (!sort.empty()) {
        json["sort"] = sortJson(sort);
    }
    if (group) {
        json["group"] = groupJson(*group);
    }
    if (columns) {
        json["columns"] = columnsJson(*columns);
    }
    if (cards) {
        json["cards"] = stringListJson(*cards);
    }
    if (cardSize) {
        json["cardSize"] = enumName(kCardSizeNames, *cardSize);
    }
    base::writeOptional(json, "placeBy", placeBy);
    base::writeOptional(json, "newRowsLandIn", newRowsLandIn);
    // Comes after all typed fields, so a value kept as stored wins over one written from the
    // record.
    for (const auto& [key, value] : unknown.items()) {
        json[key] = value;
    }
    // A view that was not read from JSON, or was read from an empty object, has no order to
    // restore.
    if (keyOrder.empty()) {
        return json;
    }
    Json ordered = Json::object();
    for (const std::string& key : keyOrder) {
        // A key that was read may no longer be written: a stored "filter": [] gives no rules, so
        // toJson leaves it out and it is skipped here.
        if (const auto found = json.find(key); found != json.end()) {
            ordered[key] = *found;
        }
    }
    // Adds the keys the stored view did not have. A stored {"layout": "notes"} gets its layout
    // first and then the "v" that was missing.
    for (const auto& [key, value] : json.items()) {
        if (!ordered.contains(key)) {
            ordered[key] = value;
        }
    }
    return ordered;
}

// Only an absent list falls back to date and tags; a stored empty list means a card shows no
// columns. The two ids must match kDateColumn and kTagsColumn.
std::vector<std::string> ViewDefinition::cardColumns() const {
    return cards.value_or(std::vector<std::string>{"native:date", "native:tags"});
}

// The first view found is taken whole. An override is not laid over the shared view, so a key
// missing from it gets its default and not the shared value. The built-in view of the note with
// kAllNoteId counts only while that note has neither.
ViewDefinition viewInForce(const Note& note) {
    if (note.viewOverride) {
        return ViewDefinition::fromJson(*note.viewOverride);
    }
    if (note.viewDef) {
        return ViewDefinition::fromJson(*note.viewDef);
    }
    if (note.id == kAllNoteId) {
        return ViewDefinition::fromJson(kAllNoteView);
    }
    return ViewDefinition{};
}

// Stops at the first key that cannot be taken. It is stricter than fromJson, which keeps an
// unknown key where this one refuses it.
std::optional<std::string> viewPatchProblem(const Json& patch) {
    if (!patch.is_object()) {
        return "a view change must be a JSON object of view keys";
    }
    for (const auto& [key, value] : patch.items()) {
        // Null removes a key in changeStoredView, so it is accepted for any key, even an unknown
        // one.
        if (value.is_null()) {
            continue;
        }
        // Takes what the readers store and is then dropped; only their answer matters.
        ViewDefinition probe;
        // `v` and `layout` have no entry in the reader table and are tested by hand. For the
        // others contains() has to come before at(), which throws on a missing key.
        const bool reads = key == "layout" ? enumOf<ViewLayout>(value, kViewLayoutNames).has_value()
                           : key == "v"    ? value == Json(1)
                                           : keyReaders().contains(key) && keyReaders().at(key)(value, probe);
        if (!reads) {
            return "the view setting " + key + " cannot take " + value.dump();
        }
    }
    return std::nullopt;
}

// Returns both stored views for the caller to save and leaves the note as it is. The patch is not
// checked here: a value that does not read would be stored through `unknown`, so viewPatchProblem
// has to be asked before.
StoredViews changeStoredView(const Note& note, const Json& patch, ViewEditRight right) {
    const auto merged = [&](const std::optional<Json>& stored) {
        // A note without a stored view, or with one that is no object, starts from the plain notes
        // layout.
        Json view = stored && stored->is_object() ? *stored : Json{{"v", 1}, {"layout", "notes"}};
        for (const auto& [key, value] : patch.items()) {
            // The merge works on top-level keys only. A patch with "group": {"by": "x"} replaces
            // the whole group, including its order and hidden lists, and "group": null removes it.
            if (value.is_null()) {
                view.erase(key);
            } else {
                view[key] = value;
            }
        }
        // Written back through the record, so a stored view keeps one shape.
        return ViewDefinition::fromJson(view).toJson();
    };
    // A view that says no more than this is stored as nothing, like that of a note that never had
    // one.
    const auto isPlainNote = [](const Json& view) { return view == Json{{"v", 1}, {"layout", "notes"}}; };
    StoredViews stored{note.viewDef, note.viewOverride};
    if (right == ViewEditRight::MayEdit) {
        // An editor's patch goes onto the shared view, even when an override was in force for the
        // note until now.
        const Json shared = merged(note.viewDef);
        stored.viewDef = isPlainNote(shared) ? std::nullopt : std::optional(shared);
        // viewInForce prefers an override, so one left in place would hide the change just made.
        stored.viewOverride.reset();
        return stored;
    }
    // A viewer changes their own copy of the view in force.
    const Json own = merged(note.viewOverride ? note.viewOverride : note.viewDef);
    // The shared view takes the same way through the record as `own`. Without that, a mere
    // difference in form, such as a stored empty filter list, would count as a change.
    const Json shared =
        note.viewDef ? ViewDefinition::fromJson(*note.viewDef).toJson() : Json{{"v", 1}, {"layout", "notes"}};
    // An override equal to the shared view is dropped, so the viewer follows later changes to that
    // view again. If a note has neither view and the patch is {"layout": "notes"}, both sides are
    // the plain view and nothing is stored.
    stored.viewOverride = own == shared ? std::nullopt : std::optional(own);
    return stored;
}

} // namespace tamble::model
