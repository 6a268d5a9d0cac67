/*
 * Folds a registry object read from disk into the store, filling gaps instead of replacing what
 * the model holds. `mergeRegistry` unwraps the content, settles the vault, index and properties
 * registries at once and runs the others inside one batch of mutations. Tags are matched by name
 * and may change their id; templates and collections are matched by id, media by storage key and
 * views by note id. Property names in a media entry are looked up among the declarations already
 * in the store, so new declarations must be merged before the media that use them.
 */
#include "core/vault/registry_merge.hpp"

#include "core/base/ids.hpp"
#include "core/base/unicode.hpp"
#include "core/base/vault_path.hpp"
#include "core/format/property_values.hpp"
#include "core/model/collection.hpp"
#include "core/model/entry_template.hpp"
#include "core/model/outbox.hpp"
#include "core/model/property_operations.hpp"
#include "core/model/property_rules.hpp"
#include "core/model/tag_operations.hpp"
#include "core/vault/media_registry.hpp"

#include <algorithm>
#include <set>

namespace tamble::vault {

namespace {

// The form in which tag names are compared, never stored: " Work " and "work" give the same key
// and so count as one tag.
std::string tagKey(std::string_view name) {
    return base::toLower(base::trimJs(name));
}

void mergeTags(model::Store& store, const base::Json& content) {
    if (!content.is_array()) {
        return;
    }
    std::vector<model::Tag> unknown;
    for (const base::Json& item : content) {
        auto read = model::Tag::fromJson(item);
        // An item that does not read as a tag is skipped alone, so one bad record does not cost
        // the rest of the file.
        if (!read.ok()) {
            continue;
        }
        const model::Tag tag = std::move(read).value();
        const auto twin =
            std::find_if(store.data().tags.begin(), store.data().tags.end(),
                         [&](const model::TagPtr& have) { return tagKey(have->name) == tagKey(tag.name); });
        if (twin == store.data().tags.end()) {
            // Set aside until the loop ends, so the lookups above see just the tags the model had
            // and `seedTags` gets the new ones in one call.
            unknown.push_back(tag);
            continue;
        }
        // Copied before the remap, since the record behind `twin` may be replaced by it while the
        // outbox still needs the old id.
        const std::string appId = (*twin)->id;
        // A tag marked foreign keeps the id it has, and a missing mark counts as not foreign.
        // Equal ids need no work, so reading the same file again changes nothing here.
        if (appId != tag.id && !(*twin)->foreign.value_or(false)) {
            // The file's id wins, so the same tag keeps one id wherever the vault is read; what
            // is still queued under the app's id moves with it.
            model::remapTag(store, appId, tag.id);
            if (model::Outbox* outbox = store.outbox()) {
                outbox->renameInQueue(appId, tag.id);
            }
        }
    }
    model::seedTags(store, unknown);
}

// Searches the store's declarations without regard to their owner; the first match by normalized
// name wins. The pointer belongs to the store's record and must not outlive it.
const model::PropertyDef* ownDefNamed(const model::Store& store, std::string_view name) {
    for (const model::PropertyDefPtr& def : store.data().propertyDefs) {
        if (model::normalizePropertyName(def->name) == model::normalizePropertyName(name)) {
            return def.get();
        }
    }
    return nullptr;
}

// A value the file gives a media, stored by its declaration; select names resolve only to
// choices the declaration already has, since a registry merge adds no choices.
std::optional<base::Json> storedValue(const model::PropertyDef& def, const base::Json& raw) {
    // The raw value is first read by the declared type, and one that does not fit is dropped.
    // Types other than the two select types are stored as read.
    auto value = format::readPropertyValue(raw, def.type);
    if (!value || (def.type != model::PropertyType::Select && def.type != model::PropertyType::MultiSelect)) {
        return value;
    }
    const auto choiceOf = [&](const base::Json& name) -> std::optional<std::string> {
        if (!name.is_string() || !def.options || !def.options->choices) {
            return std::nullopt;
        }
        for (const model::PropertyChoice& choice : *def.options->choices) {
            if (model::normalizePropertyName(choice.name) ==
                model::normalizePropertyName(name.get<std::string>())) {
                return choice.id;
            }
        }
        return std::nullopt;
    };
    if (def.type == model::PropertyType::Select) {
        const auto id = choiceOf(*value);
        return id ? std::optional<base::Json>(*id) : std::nullopt;
    }
    // Names without a matching choice fall away. With the choices Red (`r1`) and Blue (`b1`), the
    // list Red, Green becomes `r1` alone, while a list of just Green gives no value at all, so no
    // empty selection is stored.
    base::Json ids = base::Json::array();
    for (const base::Json& name : *value) {
        if (const auto id = choiceOf(name)) {
            ids.push_back(*id);
        }
    }
    return ids.empty() ? std::nullopt : std::optional<base::Json>(std::move(ids));
}

void mergeMedia(model::Store& store, const std::string& vaultId, const base::Json& content) {
    const std::map<std::string, MediaEntry> entries = readMediaEntries(content);
    const std::string bucket = base::localStorageBucket(vaultId);
    // Walks a vector taken beforehand, because `editMedia` changes the store's media during the
    // loop. The loop runs over the model's records, so an entry whose file has no record creates
    // none.
    for (const model::MediaPtr& media : store.data().media.toVector()) {
        // The store can hold media of several vaults. The bucket keeps an equal path in another
        // vault from taking this file's values.
        if (media->storageBucket != bucket) {
            continue;
        }
        const auto found = entries.find(media->storageKey);
        if (found == entries.end()) {
            continue;
        }
        const MediaEntry& entry = found->second;
        std::vector<std::string> tagIds;
        // The file's tags count only when the media has none; the two lists are never mixed. Names
        // that resolve to an empty id are dropped.
        if (entry.tags && !(media->tags && !media->tags->empty())) {
            for (const std::string& name : *entry.tags) {
                if (const std::string id = model::resolveTag(store, name); !id.empty()) {
                    tagIds.push_back(id);
                }
            }
        }
        store.editMedia(media->id, [&](model::Media& changed) {
            // A name equal to the last path segment is taken as not chosen by anyone. For
            // `assets/cat.png`, the name `cat.png` gives way to the file's name, while "My cat"
            // stays.
            if (entry.name && changed.name == base::lastSegment(changed.storageKey)) {
                changed.name = *entry.name;
            }
            if (entry.mime && !changed.mime) {
                changed.mime = entry.mime;
            }
            if (!tagIds.empty()) {
                changed.tags = tagIds;
            }
            // The field is an optional inside an optional. Unset and set to an empty inner value
            // both count as lacking, here and for the bookmark below.
            if (entry.collectionId && !(changed.collectionId && *changed.collectionId)) {
                changed.collectionId = std::optional<std::string>(*entry.collectionId);
            }
            if (entry.bookmarkedAt && !(changed.bookmarkedAt && *changed.bookmarkedAt)) {
                changed.bookmarkedAt = std::optional<double>(*entry.bookmarkedAt);
            }
            if (entry.properties && entry.properties->is_object()) {
                base::Json values = changed.properties.value_or(base::Json::object());
                for (const auto& [name, raw] : entry.properties->items()) {
                    const model::PropertyDef* def = ownDefNamed(store, name);
                    // Values the media already has win, compared by declaration id. A name without
                    // a declaration is left out, as there is no id to store it under.
                    if (def == nullptr || values.contains(def->id)) {
                        continue;
                    }
                    if (auto value = storedValue(*def, raw)) {
                        values[def->id] = std::move(*value);
                    }
                }
                // Media that end up without values keep the field as it was instead of gaining an
                // empty object.
                if (!values.empty()) {
                    changed.properties = std::move(values);
                }
            }
        });
    }
}

// Appends the records whose id the list lacks and leaves known ones untouched, even where the
// file's version differs. The check runs against the growing list, so an id repeated in the file
// is added once. Content that is not an array gives the list back unchanged.
template <class Record>
model::RecordList<Record> withUnknown(const model::RecordList<Record>& list, const base::Json& content) {
    if (!content.is_array()) {
        return list;
    }
    model::RecordList<Record> out = list;
    for (const base::Json& item : content) {
        auto record = Record::fromJson(item);
        if (!record.ok()) {
            continue;
        }
        const bool known =
            std::any_of(out.begin(), out.end(), [&](const std::shared_ptr<const Record>& have) {
                return have->id == record.value().id;
            });
        if (!known) {
            // `pushBack` answers a new list, so the result has to be assigned back.
            out = out.pushBack(std::make_shared<const Record>(std::move(record).value()));
        }
    }
    return out;
}

void mergeViews(model::Store& store, const base::Json& content) {
    if (!content.is_object()) {
        return;
    }
    for (const auto& [noteId, view] : content.items()) {
        const model::NotePtr note = store.noteById(noteId);
        // Passes over ids without a note in the store, notes that already have a view, and views
        // that are not JSON objects.
        if (note && !note->viewDef && view.is_object()) {
            store.editNote(noteId, [&](model::Note& changed) { changed.viewDef = view; });
        }
    }
}

} // namespace

std::string propertiesTakenInLogLine(std::string_view vaultName, const std::vector<std::string>& declared) {
    std::string line =
        "[local] " + std::string(vaultName) + ": .tamble/properties.json changed on disk — taken in";
    // The names Status and Due end the line with ", declaring Status, Due"; with no names it ends
    // at "taken in".
    for (std::size_t idx = 0; idx < declared.size(); ++idx) {
        line += (idx == 0 ? ", declaring " : ", ") + declared[idx];
    }
    return line;
}

std::vector<std::string> declareAdded(model::Store& store, const base::Json& declarations) {
    std::vector<std::string> names;
    if (!declarations.is_array()) {
        return names;
    }
    std::set<std::string> known;
    for (const model::PropertyDefPtr& def : store.data().propertyDefs) {
        known.insert(model::normalizePropertyName(def->name));
    }
    std::vector<model::PropertyDef> added;
    for (const base::Json& item : declarations) {
        if (auto def = model::PropertyDef::fromJson(item); def.ok()) {
            // `insert` answers false for a name already in the set, so a name is taken once
            // whether it repeats the model or an earlier item of the array.
            if (known.insert(model::normalizePropertyName(def.value().name)).second) {
                added.push_back(std::move(def).value());
            }
        }
    }
    model::registerPropertyDefs(store, added);
    for (const model::PropertyDef& def : added) {
        // Looked up again after registering, so the answer names only declarations the store
        // really holds. `mergeRegistry` rereads the vault on the strength of this list.
        if (store.propertyDefById(def.id)) {
            names.push_back(def.name);
        }
    }
    return names;
}

RegistryMerge mergeRegistry(model::Store& store, const MergeTarget& target, Registry registry,
                            const base::Json& object) {
    RegistryMerge merge;
    const std::optional<base::Json> content = registryContent(object, registry);
    switch (registry) {
    case Registry::Vault:
        // Nothing is merged from `vault.json` here; the caller learns that the vault must be read
        // again.
        merge.rereadVault = true;
        return merge;
    // The index on disk changes nothing in the model: its paths are written out but not taken in
    // here.
    case Registry::Index:
        return merge;
    case Registry::Properties:
        if (content) {
            merge.declared = declareAdded(store, *content);
            // A changed file that declares no new name asks for no reread, since no values in the
            // notes were waiting for it.
            merge.rereadVault = !merge.declared.empty();
        }
        return merge;
    default:
        break;
    }
    if (!content) {
        return merge;
    }
    // The change runs as one batch, because merging tags, media or views can edit many records in
    // turn.
    store.batchMutations([&] {
        switch (registry) {
        case Registry::Tags:
            mergeTags(store, *content);
            break;
        case Registry::Media:
            mergeMedia(store, target.vaultId, *content);
            break;
        case Registry::Templates:
            store.setTemplates(withUnknown(store.data().templates, *content));
            break;
        case Registry::Collections:
            // For other targets the file's collections are ignored, even though the content was
            // read.
            if (target.homeWithoutAccount) {
                store.setCollections(withUnknown(store.data().collections, *content));
            }
            break;
        case Registry::Views:
            mergeViews(store, *content);
            break;
        default:
            break;
        }
    });
    return merge;
}

} // namespace tamble::vault
