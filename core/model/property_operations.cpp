/*
 * Edits property definitions and the values that notes, entries and media hold for them, and
 * announces the edits as mutation events, except when definitions are registered or remapped,
 * which stays silent. Values live in each record's own map under the definition's id, so deleting,
 * merging or retyping a definition means visiting the records: holdersOf collects them and
 * moveProperty rewrites them, together with the views that name the property. Those operations,
 * and the removal of a choice, run inside one batchMutations call in which the definition list
 * changes before the values do. Where a definition goes away for good, its deletion event comes
 * last, after the events for its values and views.
 */
#include "core/model/property_operations.hpp"

#include "core/base/color.hpp"
#include "core/base/uuid.hpp"
#include "core/model/enum_names.hpp"
#include "core/model/note_classes.hpp"
#include "core/model/property_rules.hpp"

#include <algorithm>
#include <cmath>

namespace tamble::model {

using base::Json;

namespace {

// Puts a value into a property map, or takes the key out for an empty value; an emptied map is
// no map at all.
void applyValue(std::optional<PropertyValues>& properties, std::string_view propertyId, const Json& value) {
    Json map = properties ? *properties : Json::object();
    if (isEmptyPropertyValue(value)) {
        map.erase(std::string(propertyId));
    } else {
        map[std::string(propertyId)] = value;
    }
    properties = map.empty() ? std::nullopt : std::optional(std::move(map));
}

// Answers a copy of the stored value, so it stays valid when the record is edited afterwards. A
// key that is absent and a map that is not an object both give nothing.
std::optional<Json> valueIn(const std::optional<PropertyValues>& properties, std::string_view propertyId) {
    if (!properties || !properties->is_object()) {
        return std::nullopt;
    }
    const auto found = properties->find(std::string(propertyId));
    return found != properties->end() ? std::optional(*found) : std::nullopt;
}

// Events carry a whole map, so a record whose last value was removed is announced with an empty
// object rather than with nothing.
Json mapOrEmpty(const std::optional<PropertyValues>& properties) {
    return properties ? *properties : Json::object();
}

// A definition without the foreign flag counts as the user's own. Renames, type changes, merges
// and choice removals are limited to own definitions through this test.
bool isOwn(const PropertyDef& def) {
    return !def.foreign.value_or(false);
}

// A record holding a value of the definition being moved, converted or cleared.
struct Holder {
    // The kind decides which edit function of the store moveProperty uses and goes into the event,
    // as ids alone do not say what sort of record they name.
    RecordKind kind;
    std::string id;
    Json value;
    // Set for records that live in a vault; moveProperty edits them but emits no event for them.
    bool local = false;
    // Set for notes whose id isLazyNoteId accepts; they are announced with their whole property
    // map instead of one value.
    bool lazy = false;
    // The value after conversion. Nothing means that the old value is cleared, or that the record
    // already had a value under the target property.
    std::optional<Json> converted = std::nullopt;
};

// Lists the records with a value for the property: notes depth first with a parent before its
// children, then entries, then media. The ids and values are copies, so a caller can edit the
// store while going through the list. The order also matters to optionsForType, which numbers new
// choices in the order it meets their texts.
std::vector<Holder> holdersOf(const Store& store, std::string_view propertyId) {
    std::vector<Holder> holders;
    const std::function<void(const NoteTree&)> walk = [&](const NoteTree& tree) {
        for (const NotePtr& note : tree) {
            if (auto value = valueIn(note->properties, propertyId)) {
                holders.push_back({RecordKind::Note, note->id, std::move(*value),
                                   store.localFolderOf(note->id).has_value(), isLazyNoteId(note->id),
                                   std::nullopt});
            }
            walk(note->children);
        }
    };
    walk(store.notes());
    for (const EntryPtr& entry : store.entries()) {
        if (auto value = valueIn(entry->properties, propertyId)) {
            // An entry has no vault mark of its own; it is local when the note it belongs to is.
            holders.push_back({RecordKind::Entry, entry->id, std::move(*value),
                               store.localFolderOf(entry->noteId).has_value(), false, std::nullopt});
        }
    }
    for (const MediaPtr& media : store.data().media) {
        if (auto value = valueIn(media->properties, propertyId)) {
            // Media are recognised as local by the "local:" prefix of their storage bucket, not by
            // a note.
            holders.push_back({RecordKind::Media, media->id, std::move(*value),
                               media->storageBucket.starts_with("local:"), false, std::nullopt});
        }
    }
    return holders;
}

// Searches all nested values for a string equal to the id. The whole string must match, so "p1" is
// not found in "p12", and the keys of objects are not looked at.
bool refersTo(const Json& json, std::string_view id) {
    if (json.is_string()) {
        return json.get_ref<const std::string&>() == id;
    }
    if (json.is_structured()) {
        for (const auto& item : json) {
            if (refersTo(item, id)) {
                return true;
            }
        }
    }
    return false;
}

// Copies the JSON with each string value equal to `from` replaced by `to`, at any depth. Keys and
// all other values stay as they are, which matches what refersTo looks for.
Json repointView(const Json& json, std::string_view from, std::string_view to) {
    if (json.is_string()) {
        return json.get_ref<const std::string&>() == from ? Json(to) : json;
    }
    Json copy = json;
    if (json.is_object()) {
        for (auto& [key, value] : copy.items()) {
            value = repointView(value, from, to);
        }
    } else if (json.is_array()) {
        for (auto& item : copy) {
            item = repointView(item, from, to);
        }
    }
    return copy;
}

// The view without the sort rules, filter rules, columns and grouping that use the property: list
// items naming it are dropped, and so are settings that are nothing but its id.
Json stripView(const Json& json, std::string_view id) {
    // A list item that names the property anywhere inside goes as a whole, since a sort or filter
    // rule without its property would mean nothing. The items that stay are still searched, for
    // the sake of nested lists.
    if (json.is_array()) {
        Json kept = Json::array();
        for (const auto& item : json) {
            if (!refersTo(item, id)) {
                kept.push_back(stripView(item, id));
            }
        }
        return kept;
    }
    if (json.is_object()) {
        Json kept = Json::object();
        for (const auto& [key, value] : json.items()) {
            const bool namesIt = value.is_string() && value.get_ref<const std::string&>() == id;
            // An object setting that mentions the property is dropped whole, except under "scope",
            // which is kept and stripped from the inside. For the id "p1", {"sort": [{"by": "p1"},
            // {"by": "p2"}], "group": "p1"} becomes {"sort": [{"by": "p2"}]}: the list loses one
            // item and "group" is nothing but the id.
            const bool ruleOfIt = value.is_object() && refersTo(value, id) && key != "scope";
            if (!namesIt && !ruleOfIt) {
                kept[key] = stripView(value, id);
            }
        }
        return kept;
    }
    return json;
}

// With No, moveProperty changes the store and emits nothing.
enum class Announce { Yes, No };

// What moveProperty did; `values` counts each record that held the property, including those whose
// value was cleared, and feeds the notices shown after a deletion or type change.
struct MoveCounts {
    long long values = 0;
    long long kept = 0;
};

// Moves, converts or clears the values of `from` across every note, entry and card, and points the
// views that use it at `to` (or strips them of it). `to` equal to `from` converts in place; an empty
// `to` clears. Records in vaults change without events: their files follow the definition events.
MoveCounts moveProperty(Store& store, std::string_view from, std::string_view to,
                        const std::function<std::optional<Json>(const Json&)>& convert, Announce announce) {
    // The holders are collected before the first edit, because the edits below remove or replace
    // the very values this search looks for.
    std::vector<Holder> holders = holdersOf(store, from);
    const bool inPlace = from == to;
    MoveCounts counts;
    for (Holder& holder : holders) {
        ++counts.values;
        // An empty `to` must be tested first: deletePropertyDef passes an empty function as
        // `convert`, and calling that would throw.
        holder.converted = to.empty() ? std::nullopt : convert(holder.value);
        const auto change = [&](std::optional<PropertyValues>& properties) {
            if (inPlace) {
                // In place, a value that could not be converted becomes null, which applyValue
                // treats as empty, so the key is removed.
                applyValue(properties, from, holder.converted.value_or(Json()));
                return;
            }
            // A value the record already has under the target wins and the moved one is discarded.
            // If a note holds "a" under `from` and "b" under `to`, it ends with just "b".
            if (holder.converted && !valueIn(properties, to)) {
                applyValue(properties, to, *holder.converted);
            } else {
                // Forgetting the converted value here also keeps the loop below from announcing a
                // target value that was never stored.
                holder.converted.reset();
            }
            applyValue(properties, from, Json());
        };
        if (holder.converted) {
            ++counts.kept;
        }
        // The edit runs `change` on the record's own map, which may reset holder.converted; the
        // events further down depend on that and so must come after this loop.
        switch (holder.kind) {
        case RecordKind::Note:
            store.editNote(holder.id, [&](Note& note) { change(note.properties); });
            break;
        case RecordKind::Entry:
            store.editEntry(holder.id, [&](Entry& entry) { change(entry.properties); });
            break;
        case RecordKind::Media:
            store.editMedia(holder.id, [&](Media& media) { change(media.properties); });
            break;
        }
    }
    const bool emit = announce == Announce::Yes;
    if (emit) {
        // Single-value events are only for records outside vaults whose id is not lazy.
        const auto announced = [](const Holder& holder) { return !holder.local && !holder.lazy; };
        // The values under the new property are announced before the old ones are cleared, so
        // someone applying the events in order never sees a record that has lost its value from
        // both.
        if (!inPlace && !to.empty()) {
            for (const Holder& holder : holders) {
                if (announced(holder) && holder.converted) {
                    store.emitMutation(events::propertySet(holder.kind, holder.id, to, *holder.converted));
                }
            }
        }
        for (const Holder& holder : holders) {
            if (announced(holder)) {
                // The source property is announced as null when its value moved away or was
                // cleared; only a conversion in place sends a new value under the same id.
                const Json value = inPlace && holder.converted ? *holder.converted : Json();
                store.emitMutation(events::propertySet(holder.kind, holder.id, from, value));
            }
        }
        // Lazy notes were passed over above. Their map is read from the store after all edits, so
        // one event covers both the value gained under `to` and the one lost under `from`.
        for (const Holder& holder : holders) {
            if (holder.lazy && !holder.local) {
                store.emitMutation(events::propertiesChanged(
                    RecordKind::Note, holder.id, mapOrEmpty(store.noteById(holder.id)->properties)));
            }
        }
    }
    // A conversion in place keeps the id, so the views that name it are still right.
    if (inPlace) {
        return counts;
    }
    // The ids are gathered first and the notes edited afterwards, so the tree is not changed while
    // it is being walked.
    std::vector<std::string> viewNotes;
    const std::function<void(const NoteTree&)> walk = [&](const NoteTree& tree) {
        for (const NotePtr& note : tree) {
            if ((note->viewDef && refersTo(*note->viewDef, from)) ||
                (note->viewOverride && refersTo(*note->viewOverride, from))) {
                viewNotes.push_back(note->id);
            }
            walk(note->children);
        }
    };
    walk(store.notes());
    for (const auto& noteId : viewNotes) {
        // Holds the note as it was before the edit, for the comparison that decides which events
        // are needed.
        const NotePtr before = store.noteById(noteId);
        const auto rewrite = [&](const Json& view) {
            return to.empty() ? stripView(view, from) : repointView(view, from, to);
        };
        store.editNote(noteId, [&](Note& note) {
            if (note.viewDef) {
                note.viewDef = rewrite(*note.viewDef);
            }
            if (note.viewOverride) {
                note.viewOverride = rewrite(*note.viewOverride);
            }
        });
        if (emit && !store.localFolderOf(noteId)) {
            const NotePtr after = store.noteById(noteId);
            // The view definition and the override are announced separately, each only if it
            // changed. The rewrite touches just those that are set, so a difference also means
            // that the new one is there to be dereferenced.
            if (before->viewDef != after->viewDef) {
                store.emitMutation(events::noteViewDefChanged(noteId, *after->viewDef));
            }
            if (before->viewOverride != after->viewOverride) {
                store.emitMutation(events::noteViewPrefChanged(noteId, *after->viewOverride));
            }
        }
    }
    return counts;
}

// Finds a definition's position in the list, which putDef needs to replace it without changing the
// order; nothing when the id is unknown.
std::optional<std::size_t> defIndex(const Store& store, std::string_view id) {
    const auto& defs = store.data().propertyDefs;
    for (std::size_t defIdx = 0; defIdx < defs.size(); ++defIdx) {
        if (defs[defIdx]->id == id) {
            return defIdx;
        }
    }
    return std::nullopt;
}

// Looks for one of the user's own definitions whose name is equal once both are normalised.
// `except` leaves out the definition being renamed, so that it does not collide with its own
// present name. Definitions of other users do not block a name.
PropertyDefPtr ownDefByName(const Store& store, std::string_view name, std::string_view except = {}) {
    const std::string wanted = normalizePropertyName(name);
    for (const auto& def : store.data().propertyDefs) {
        if (isOwn(*def) && def->id != except && normalizePropertyName(def->name) == wanted) {
            return def;
        }
    }
    return nullptr;
}

// Replaces the definition that has `id` (the new one may carry another id).
void putDef(Store& store, PropertyDef def, std::optional<std::string_view> id = std::nullopt) {
    // The position is looked up before the definition is moved from. An id that is not in the list
    // leaves the store untouched: this replaces and never adds.
    if (const auto index = defIndex(store, id.value_or(def.id))) {
        store.setPropertyDefs(
            store.data().propertyDefs.set(*index, std::make_shared<const PropertyDef>(std::move(def))));
    }
}

// Takes out the definition alone; the values and views that use the id remain until moveProperty
// deals with them.
void dropDef(Store& store, std::string_view id) {
    store.setPropertyDefs(
        store.data().propertyDefs.filter([&](const PropertyDefPtr& def) { return def->id != id; }));
}

// Missing options become an explicit null, so the event says that they were removed instead of
// leaving them out.
Json optionsJson(const std::optional<PropertyOptions>& options) {
    return options ? options->toJson() : Json(nullptr);
}

// The options a definition gets when it turns into `type`: select choices are kept from a select
// type, or made from every distinct text its values hold, in the order met.
std::optional<PropertyOptions> optionsForType(const Store& store, const PropertyDef& def, PropertyType type,
                                              const std::function<std::string(std::size_t)>& colorForIndex,
                                              bool mintIds) {
    // Any type but the two select types ends up without options, so number or date settings do not
    // survive a type change.
    if (!isSelectType(type)) {
        return std::nullopt;
    }
    if (isSelectType(def.type)) {
        return def.options;
    }
    std::vector<PropertyChoice> choices;
    std::vector<std::string> seen;
    for (const Holder& holder : holdersOf(store, def.id)) {
        for (const auto& text : valueTexts(def, holder.value)) {
            const std::string normalised = normalizePropertyName(text);
            // Texts are compared in normalised form while the choice keeps the spelling met first.
            // The texts "Red", "Blue", "Red" give two choices, with colours for index 0 and 1.
            if (std::find(seen.begin(), seen.end(), normalised) == seen.end()) {
                seen.push_back(normalised);
                // A preview needs no lasting ids and uses the normalised text, which is unique
                // within this list; a real change mints them.
                choices.push_back(
                    {mintIds ? base::mintUuid() : normalised, text, colorForIndex(choices.size())});
            }
        }
    }
    // Without any text among the values there are no options at all, rather than an empty list of
    // choices.
    if (choices.empty()) {
        return std::nullopt;
    }
    PropertyOptions options;
    options.choices = std::move(choices);
    return options;
}

} // namespace

// Null, an empty string, an empty array and false count as no value and are not stored by
// applyValue, so an unticked checkbox is the same as one never set. The number 0 is a real value
// and stays.
bool isEmptyPropertyValue(const Json& value) {
    return value.is_null() || (value.is_string() && value.get_ref<const std::string&>().empty()) ||
           (value.is_array() && value.empty()) || (value.is_boolean() && !value.get<bool>());
}

// The colour depends on the position alone, so the same index gives the same colour in a preview
// and in the change that follows it.
std::string choiceColor(std::size_t index) {
    return base::paletteColor(static_cast<long long>(index), base::kChoiceHueStep);
}

// Answers the id of the new definition, or the empty string when the name is not allowed. An own
// definition with the same normalised name is answered as it is: the type and options asked for
// are then ignored and no event is emitted.
std::string createPropertyDef(Store& store, std::string_view name, PropertyType type,
                              std::optional<PropertyOptions> options) {
    const std::string cleaned = cleanPropertyName(name);
    if (propertyNameProblem(cleaned)) {
        return "";
    }
    if (const PropertyDefPtr existing = ownDefByName(store, cleaned)) {
        return existing->id;
    }
    PropertyDef def;
    def.id = base::mintUuid();
    def.name = cleaned;
    def.type = type;
    def.options = std::move(options);
    // Starting at -1 gives the first own definition the order 0. With own orders 0, 1 and 4 the
    // new one gets 5; definitions of other users do not count.
    double highest = -1;
    for (const auto& other : store.data().propertyDefs) {
        if (isOwn(*other)) {
            highest = std::max(highest, other->sortOrder);
        }
    }
    def.sortOrder = highest + 1;
    store.setPropertyDefs(store.data().propertyDefs.pushBack(std::make_shared<const PropertyDef>(def)));
    store.emitMutation(events::propertyDefCreated(def));
    return def.id;
}

// Applies the fields that are set and answers the reason a new name was refused. A refused name
// does not hold back the other fields, which are still stored and announced. Only the definition
// changes here: converting the stored values to another type is the work of changePropertyType.
std::optional<std::string> updatePropertyDef(Store& store, const PropertyDefChange& change) {
    const PropertyDefPtr present = store.propertyDefById(change.id);
    if (!present || !isOwn(*present)) {
        return std::nullopt;
    }
    PropertyDef next = *present;
    Json fields = Json::object();
    std::optional<std::string> wasName;
    std::optional<std::string> refusal;
    if (change.name) {
        const std::string cleaned = cleanPropertyName(*change.name);
        if (ownDefByName(store, cleaned, present->id)) {
            // A taken name is reported back, whereas a name that breaks the naming rules or equals
            // the present one is passed over without a message.
            refusal = cleaned + " is already a property";
        } else if (!propertyNameProblem(cleaned) && cleaned != present->name) {
            // The old name goes along in the event only for a real rename.
            wasName = present->name;
            next.name = cleaned;
            fields["name"] = cleaned;
        }
    }
    if (change.type && *change.type != present->type) {
        next.type = *change.type;
        fields["type"] = enumName(kPropertyTypeNames, *change.type);
    }
    if (change.options) {
        next.options = *change.options;
        fields["options"] = optionsJson(*change.options);
    }
    if (change.sortOrder) {
        next.sortOrder = *change.sortOrder;
        fields["sortOrder"] = base::numberJson(*change.sortOrder);
    }
    // When nothing changed, neither the store nor the event queue is touched.
    if (fields.empty()) {
        return refusal;
    }
    putDef(store, std::move(next));
    store.emitMutation(events::propertyDefUpdated(present->id, std::move(fields), std::move(wasName)));
    return refusal;
}

// Adds definitions that are already known elsewhere to the list, without events. One is skipped
// when its name is not allowed or when its name or id is present, and here the names of other
// users' definitions count too.
void registerPropertyDefs(Store& store, const std::vector<PropertyDef>& defs) {
    auto list = store.data().propertyDefs;
    // The checks run against the growing list, so of two given definitions with the same name or
    // id only the first is added.
    for (PropertyDef def : defs) {
        def.name = cleanPropertyName(def.name);
        const bool nameTaken = std::any_of(list.begin(), list.end(), [&](const PropertyDefPtr& other) {
            return normalizePropertyName(other->name) == normalizePropertyName(def.name);
        });
        const bool idTaken = std::any_of(list.begin(), list.end(),
                                         [&](const PropertyDefPtr& other) { return other->id == def.id; });
        if (!propertyNameProblem(def.name) && !nameTaken && !idTaken) {
            list = list.pushBack(std::make_shared<const PropertyDef>(std::move(def)));
        }
    }
    // Setting the list is left out when nothing was added.
    if (!list.sameAs(store.data().propertyDefs)) {
        store.setPropertyDefs(std::move(list));
    }
}

// Answers the notice to show, or the empty string for an unknown id. The pointer taken here keeps
// the definition's name available after it has left the store.
std::string deletePropertyDef(Store& store, std::string_view id) {
    const PropertyDefPtr def = store.propertyDefById(id);
    if (!def) {
        return "";
    }
    MoveCounts counts;
    store.batchMutations([&] {
        dropDef(store, id);
        // The empty target clears the values and strips the property from the views.
        counts = moveProperty(store, id, "", {}, Announce::Yes);
        store.emitMutation(events::propertyDefDeleted(id, def->name));
    });
    return def->name + " deleted" +
           (counts.values > 0 ? " · " + countWords(counts.values, "value", "values") + " deleted" : "");
}

// Works out what changePropertyType would do to the values without changing the store. An unknown
// id gives zero counts.
TypeChangeOutcome previewTypeChange(const Store& store, std::string_view id, PropertyType type) {
    TypeChangeOutcome outcome;
    const PropertyDefPtr def = store.propertyDefById(id);
    if (!def) {
        return outcome;
    }
    PropertyDef target = *def;
    target.type = type;
    target.options = optionsForType(store, *def, type, choiceColor, false);
    for (const Holder& holder : holdersOf(store, id)) {
        ++outcome.values;
        if (!convertPropertyValue(*def, target, holder.value)) {
            // Cleared and cut exclude each other. Of three values turned into a select, one that
            // cannot be converted, one holding two texts and one holding a single text, the
            // outcome is 3 values, 1 cleared and 1 cut.
            ++outcome.cleared;
        } else if (type == PropertyType::Select && valueTexts(*def, holder.value).size() > 1) {
            ++outcome.cut;
        }
    }
    return outcome;
}

std::string changePropertyType(Store& store, std::string_view id, PropertyType type,
                               const std::function<std::string(std::size_t)>& colorForIndex) {
    const PropertyDefPtr def = store.propertyDefById(id);
    if (!def || !isOwn(*def)) {
        return "";
    }
    const PropertyDef before = *def;
    PropertyDef after = before;
    after.type = type;
    // The options are worked out before the batch, while the values still have the old type,
    // because new choices are made from the texts of those values.
    after.options = optionsForType(store, before, type, colorForIndex, true);
    MoveCounts counts;
    store.batchMutations([&] {
        // The definition with its choices is stored and announced before the values, so a
        // converted value does not arrive ahead of the choice it refers to.
        putDef(store, after);
        store.emitMutation(events::propertyDefUpdated(
            id, Json{{"type", enumName(kPropertyTypeNames, type)}, {"options", optionsJson(after.options)}},
            std::nullopt));
        // Conversion reads the values by the old definition and writes them by the new one, hence
        // the two copies; the same id as source and target makes it happen in place.
        counts = moveProperty(
            store, id, id, [&](const Json& value) { return convertPropertyValue(before, after, value); },
            Announce::Yes);
    });
    // The count covers each record that had a value, including those whose value could not be
    // converted and was cleared.
    return before.name + " is now " + std::string(propertyTypeLabel(type)) +
           (counts.values > 0
                ? " · " + countWords(counts.values, "value", "values") + " converted where they could be"
                : "");
}

// Moves the values and views of one definition to another and deletes the first. Both must be the
// user's own, different and of the same type; otherwise a notice is left, false is answered and
// nothing changes.
bool mergePropertyDefs(Store& store, std::string_view fromId, std::string_view toId) {
    const PropertyDefPtr from = store.propertyDefById(fromId);
    const PropertyDefPtr to = store.propertyDefById(toId);
    if (!from || !to || fromId == toId || !isOwn(*from) || !isOwn(*to) || from->type != to->type) {
        store.setGuardNotice(std::string(kMergeRefusedMessage));
        return false;
    }
    PropertyDef target = *to;
    store.batchMutations([&] {
        if (isSelectType(to->type) && from->options && from->options->choices) {
            std::vector<PropertyChoice> choices = target.options && target.options->choices
                                                      ? *target.options->choices
                                                      : std::vector<PropertyChoice>{};
            const std::size_t before = choices.size();
            for (const auto& choice : *from->options->choices) {
                // Choices are matched by normalised name, not by id. Merging choices B and C into
                // A and B gives A, B, C, where C keeps the id it had.
                const bool known =
                    std::any_of(choices.begin(), choices.end(), [&](const PropertyChoice& present) {
                        return normalizePropertyName(present.name) == normalizePropertyName(choice.name);
                    });
                if (!known) {
                    choices.push_back(choice);
                }
            }
            // The target definition is only stored and announced when it gained a choice.
            if (choices.size() != before) {
                PropertyOptions options = target.options.value_or(PropertyOptions{});
                options.choices = choices;
                target.options = options;
                putDef(store, target);
                store.emitMutation(
                    events::propertyDefUpdated(toId, Json{{"options", options.toJson()}}, std::nullopt));
            }
        }
        dropDef(store, fromId);
        // Conversion uses `target` with the added choices, not the definition as it was before the
        // merge, so values of a choice that was just added have something to match.
        moveProperty(
            store, fromId, toId,
            [&](const Json& value) { return convertPropertyValue(*from, target, value); }, Announce::Yes);
        store.emitMutation(events::propertyDefDeleted(fromId, from->name));
    });
    return true;
}

// Removes one choice from an own definition and takes it out of the values that hold it; other
// definitions and unknown ids are left alone.
void deletePropertyChoice(Store& store, std::string_view id, std::string_view choiceId) {
    const PropertyDefPtr def = store.propertyDefById(id);
    if (!def || !isOwn(*def) || !def->options || !def->options->choices) {
        return;
    }
    PropertyDef next = *def;
    std::erase_if(*next.options->choices,
                  [&](const PropertyChoice& choice) { return choice.id == choiceId; });
    // An unchanged count means that no choice had this id, so there is nothing to store or
    // announce.
    if (next.options->choices->size() == def->options->choices->size()) {
        return;
    }
    // Removing the last choice leaves no list rather than an empty one.
    if (next.options->choices->empty()) {
        next.options->choices.reset();
    }
    store.batchMutations([&] {
        putDef(store, next);
        store.emitMutation(
            events::propertyDefUpdated(id, Json{{"options", optionsJson(next.options)}}, std::nullopt));
        moveProperty(
            store, id, id,
            [&](const Json& value) -> std::optional<Json> {
                // A multi-select value loses only the one id: ["a", "b"] without "a" becomes
                // ["b"]. If nothing is left, as with ["a"], the answer is nothing and the record's
                // key is removed.
                if (value.is_array()) {
                    Json kept = Json::array();
                    for (const auto& item : value) {
                        if (item != Json(choiceId)) {
                            kept.push_back(item);
                        }
                    }
                    return kept.empty() ? std::nullopt : std::optional(kept);
                }
                // A single value is cleared when it is the removed choice and kept unchanged
                // otherwise.
                return value == Json(choiceId) ? std::nullopt : std::optional(value);
            },
            Announce::Yes);
    });
}

// Gives a definition another id and carries its values and views along without any event. Nothing
// happens for an unknown `from` or when both ids are equal.
void remapPropertyDef(Store& store, std::string_view from, std::string_view to) {
    const PropertyDefPtr def = store.propertyDefById(from);
    if (!def || from == to) {
        return;
    }
    // If the new id already has a definition, that one stays and the old one is dropped; otherwise
    // the definition keeps its place in the list under the new id.
    if (store.propertyDefById(to)) {
        dropDef(store, from);
    } else {
        PropertyDef renamed = *def;
        renamed.id = std::string(to);
        putDef(store, std::move(renamed), from);
    }
    moveProperty(
        store, from, to, [](const Json& value) { return std::optional(value); }, Announce::No);
}

void setNoteProperty(Store& store, std::string_view noteId, std::string_view propertyId, const Json& value) {
    // No event is emitted when the edit does not succeed.
    if (!store.editNote(noteId, [&](Note& note) { applyValue(note.properties, propertyId, value); })) {
        return;
    }
    // A lazy note is announced with its whole map, read after the edit, and any other note with
    // just the value that changed.
    if (isLazyNoteId(noteId)) {
        store.emitMutation(events::propertiesChanged(RecordKind::Note, noteId,
                                                     mapOrEmpty(store.noteById(noteId)->properties)));
    } else {
        // Empty values are announced as null, in line with applyValue, which removes the key:
        // setting a checkbox to false sends null.
        store.emitMutation(events::propertySet(RecordKind::Note, noteId, propertyId,
                                               isEmptyPropertyValue(value) ? Json() : value));
    }
}

// Replaces the whole map instead of merging into it, so properties missing from the argument are
// lost. An empty object, or JSON that is not an object, removes the map, and the event then
// carries an empty object.
void setNoteProperties(Store& store, std::string_view noteId, const Json& properties) {
    const bool found = store.editNote(noteId, [&](Note& note) {
        note.properties =
            properties.is_object() && !properties.empty() ? std::optional(properties) : std::nullopt;
    });
    if (found) {
        store.emitMutation(events::propertiesChanged(RecordKind::Note, noteId,
                                                     mapOrEmpty(store.noteById(noteId)->properties)));
    }
}

void setEntryProperty(Store& store, std::string_view entryId, std::string_view propertyId,
                      const Json& value) {
    if (store.editEntry(entryId, [&](Entry& entry) { applyValue(entry.properties, propertyId, value); })) {
        store.emitMutation(events::propertySet(RecordKind::Entry, entryId, propertyId,
                                               isEmptyPropertyValue(value) ? Json() : value));
    }
}

void setMediaProperty(Store& store, std::string_view mediaId, std::string_view propertyId,
                      const Json& value) {
    const bool found = store.editMedia(mediaId, [&](Media& media) {
        applyValue(media.properties, propertyId, value);
        // The change time is set here inside the edit, so value and time are stored together.
        media.updatedAt = store.clock().nowIso();
    });
    if (found) {
        store.emitMutation(events::propertySet(RecordKind::Media, mediaId, propertyId,
                                               isEmptyPropertyValue(value) ? Json() : value));
    }
}

// Counts the records that hold a value for the property, by kind, using the same search that a
// deletion or type change goes by.
PropertyUsage propertyUsage(const Store& store, std::string_view id) {
    PropertyUsage usage;
    for (const Holder& holder : holdersOf(store, id)) {
        (holder.kind == RecordKind::Note    ? usage.notes
         : holder.kind == RecordKind::Entry ? usage.entries
                                            : usage.media)++;
    }
    return usage;
}

// Answers why a value does not fit the definition's type, or nothing when it does. Empty values
// fit each type, because storing one only removes the key.
std::optional<std::string> propertyValueProblem(const PropertyDef& def, const Json& value) {
    if (isEmptyPropertyValue(value)) {
        return std::nullopt;
    }
    // A choice is given by its id, not its name. A definition without choices accepts none.
    const auto isChoice = [&](const Json& item) {
        const auto& choices =
            def.options && def.options->choices ? *def.options->choices : std::vector<PropertyChoice>{};
        return item.is_string() &&
               std::any_of(choices.begin(), choices.end(), [&](const PropertyChoice& choice) {
                   return choice.id == item.get<std::string>();
               });
    };
    bool fits = false;
    switch (def.type) {
    case PropertyType::Text:
    case PropertyType::Url:
        fits = value.is_string();
        break;
    case PropertyType::Number:
        // Infinity and NaN are numbers to the JSON type but are refused here.
        fits = value.is_number() && std::isfinite(value.get<double>());
        break;
    case PropertyType::Select:
        fits = isChoice(value);
        break;
    case PropertyType::MultiSelect:
        // Each item must be a known choice and occur once: ["a", "b"] fits when both are choices,
        // ["a", "a"] does not.
        fits = value.is_array() && std::all_of(value.begin(), value.end(), isChoice) &&
               std::all_of(value.begin(), value.end(), [&](const Json& item) {
                   return std::count(value.begin(), value.end(), item) == 1;
               });
        break;
    case PropertyType::Date:
        fits = value.is_string() && isValidDateValue(value.get<std::string>());
        break;
    case PropertyType::Checkbox:
        // Only true gets this far as a boolean, since false was accepted above as empty.
        fits = value.is_boolean();
        break;
    }
    if (fits) {
        return std::nullopt;
    }
    return "the value of " + def.name + " must be a " + std::string(propertyTypeLabel(def.type)) +
           " value (" + std::string(enumName(kPropertyTypeNames, def.type)) + ")";
}

} // namespace tamble::model
