#include "core/vault/note_merge.hpp"

#include "core/model/body_merge.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <string>

namespace tamble::vault {

namespace {

using base::Json;

// Where a record sits and when it was saved, not what a person wrote: these are the disk's.
const std::set<std::string, std::less<>> kNotePlaceKeys = {"id",      "children",  "parentId", "vaultId",
                                                           "version", "createdAt", "updatedAt"};
const std::set<std::string, std::less<>> kEntryPlaceKeys = {"id", "noteId", "version", "createdAt",
                                                            "updatedAt"};

// A value that says nothing: the file leaves such fields out, the app may hold them explicitly.
bool saysNothing(const Json* value) {
    if (value == nullptr || value->is_null()) {
        return true;
    }
    if (value->is_boolean()) {
        return !value->get<bool>();
    }
    if (value->is_string() || value->is_array() || value->is_object()) {
        return value->empty();
    }
    return false;
}

bool same(const Json* a, const Json* b) {
    if (saysNothing(a) || saysNothing(b)) {
        return saysNothing(a) && saysNothing(b);
    }
    return *a == *b;
}

const Json* member(const Json& object, const std::string& key) {
    if (!object.is_object()) {
        return nullptr;
    }
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

std::set<std::string> keysOf(std::initializer_list<const Json*> objects) {
    std::set<std::string> keys;
    for (const Json* object : objects) {
        if (object != nullptr && object->is_object()) {
            for (const auto& [key, value] : object->items()) {
                keys.insert(key);
            }
        }
    }
    return keys;
}

std::vector<std::string> stringsOf(const Json* list) {
    std::vector<std::string> strings;
    if (list != nullptr && list->is_array()) {
        for (const Json& item : *list) {
            if (item.is_string()) {
                strings.push_back(item.get<std::string>());
            }
        }
    }
    return strings;
}

// Three-way merges of record fields, counting where both sides changed a thing differently.
class FieldMerger {
  public:
    int clashes = 0;
    bool tookMine = false;

    // One value: the side that changed it, or the disk's when both did.
    std::optional<Json> value(const Json* base, const Json* mine, const Json* theirs) {
        const auto of = [](const Json* value) {
            return saysNothing(value) ? std::nullopt : std::optional(*value);
        };
        if (same(mine, base) || same(mine, theirs)) {
            return of(theirs);
        }
        if (same(theirs, base)) {
            tookMine = true;
            return of(mine);
        }
        ++clashes;
        return of(theirs);
    }

    // An object key by key (property values): each key takes the side that changed it.
    // The disk's keys keep their order; the app's new keys follow.
    std::optional<Json> byKey(const Json* base, const Json* mine, const Json* theirs) {
        Json merged = theirs != nullptr && theirs->is_object() ? *theirs : Json::object();
        for (const std::string& key : keysOf({base, mine, theirs})) {
            const auto in = [&](const Json* object) {
                return object != nullptr ? member(*object, key) : nullptr;
            };
            if (auto value = this->value(in(base), in(mine), in(theirs))) {
                merged[key] = std::move(*value);
            } else {
                merged.erase(key);
            }
        }
        if (mine != nullptr && mine->is_object()) {
            // Keys new in the app follow in the app's order.
            Json ordered = Json::object();
            for (const auto& [key, value] : merged.items()) {
                if (theirs != nullptr && member(*theirs, key) != nullptr) {
                    ordered[key] = value;
                }
            }
            for (const auto& [key, value] : mine->items()) {
                if (merged.contains(key) && !ordered.contains(key)) {
                    ordered[key] = merged[key];
                }
            }
            merged = std::move(ordered);
        }
        return merged.empty() ? std::nullopt : std::optional(std::move(merged));
    }

    // A list of names (tags) one by one: the disk's list with what the app added and without
    // what the app removed.
    std::optional<Json> asSet(const Json* base, const Json* mine, const Json* theirs) {
        const std::vector<std::string> baseNames = stringsOf(base);
        const std::vector<std::string> mineNames = stringsOf(mine);
        std::vector<std::string> merged = stringsOf(theirs);
        const auto holds = [](const std::vector<std::string>& list, const std::string& name) {
            return std::find(list.begin(), list.end(), name) != list.end();
        };
        for (const std::string& name : mineNames) {
            if (!holds(baseNames, name) && !holds(merged, name)) {
                merged.push_back(name);
                tookMine = true;
            }
        }
        const auto removed = std::remove_if(merged.begin(), merged.end(), [&](const std::string& name) {
            return holds(baseNames, name) && !holds(mineNames, name);
        });
        tookMine |= removed != merged.end();
        merged.erase(removed, merged.end());
        if (merged.empty()) {
            return std::nullopt;
        }
        return Json(merged);
    }

    // Every field of a record but its body; the disk's where `placeKeys` says so.
    Json fields(const Json& base, const Json& mine, const Json& theirs,
                const std::set<std::string, std::less<>>& placeKeys) {
        Json merged = theirs;
        for (const std::string& key : keysOf({&base, &mine, &theirs})) {
            if (placeKeys.contains(key) || key == "content") {
                continue;
            }
            const Json* baseValue = member(base, key);
            const Json* mineValue = member(mine, key);
            const Json* theirValue = member(theirs, key);
            std::optional<Json> value;
            if (key == "properties") {
                value = byKey(baseValue, mineValue, theirValue);
            } else if (key == "tags") {
                value = asSet(baseValue, mineValue, theirValue);
            } else {
                value = this->value(baseValue, mineValue, theirValue);
            }
            if (value) {
                merged[key] = std::move(*value);
            } else {
                merged.erase(key);
            }
        }
        return merged;
    }

    // A body block by block; where both sides changed a stretch, the disk's stretch stays.
    model::Body body(const model::Body& base, const model::Body& mine, const model::Body& theirs) {
        if (mine == base || mine == theirs) {
            return theirs;
        }
        model::BodyMerge merge = model::mergeBodies(base, mine, theirs, model::ClashRule::TheirsWin);
        clashes += merge.clashes;
        if (merge.mineChanged && !model::sameBlocks(merge.doc, theirs)) {
            tookMine = true;
            return std::move(merge.doc);
        }
        return theirs;
    }
};

// A record's JSON without its children, which the tree keeps.
Json noteFields(const model::Note& note) {
    if (note.children.empty()) {
        return note.toJson();
    }
    model::Note bare = note;
    bare.children.clear();
    return bare.toJson();
}

bool sameEntry(const model::Entry& a, const model::Entry& b) {
    if (&a == &b) {
        return true;
    }
    const Json left = a.toJson();
    const Json right = b.toJson();
    for (const std::string& key : keysOf({&left, &right})) {
        if (!kEntryPlaceKeys.contains(key) && key != "content" &&
            !same(member(left, key), member(right, key))) {
            return false;
        }
    }
    return a.content == b.content || model::sameBlocks(a.content, b.content);
}

model::Entry mergeEntry(const model::Entry& base, const model::Entry& mine, const model::Entry& theirs,
                        FieldMerger& merger) {
    if (&mine == &base || sameEntry(mine, base)) {
        return theirs;
    }
    const Json fields = merger.fields(base.toJson(), mine.toJson(), theirs.toJson(), kEntryPlaceKeys);
    auto read = model::Entry::fromJson(fields);
    model::Entry merged = read ? std::move(read).value() : theirs;
    merged.content = merger.body(base.content, mine.content, theirs.content);
    return merged;
}

std::map<std::string, const model::Entry*> byId(const std::vector<model::EntryPtr>& entries) {
    std::map<std::string, const model::Entry*> found;
    for (const model::EntryPtr& entry : entries) {
        found.emplace(entry->id, entry.get());
    }
    return found;
}

} // namespace

NoteMerge mergeNoteVersions(const NoteVersion& base, const NoteVersion& mine, const NoteVersion& theirs) {
    FieldMerger merger;
    NoteMerge result;

    // The note's own fields and body.
    if (mine.note == base.note) {
        result.note = *theirs.note;
    } else {
        const Json fields = merger.fields(noteFields(*base.note), noteFields(*mine.note),
                                          noteFields(*theirs.note), kNotePlaceKeys);
        auto read = model::Note::fromJson(fields);
        result.note = read ? std::move(read).value() : *theirs.note;
        result.note.children = theirs.note->children;
        const model::Body none;
        const model::Body merged =
            merger.body(base.note->content.value_or(none), mine.note->content.value_or(none),
                        theirs.note->content.value_or(none));
        result.note.content = theirs.note->content || merged != none ? std::optional(merged) : std::nullopt;
    }

    // The entries: the disk's in its order, merged with the app's by id; those the app created
    // follow the entry they follow in the app.
    const auto baseEntries = byId(base.entries);
    const auto mineEntries = byId(mine.entries);
    const auto theirEntries = byId(theirs.entries);
    for (const model::EntryPtr& theirs_entry : theirs.entries) {
        const auto inBase = baseEntries.find(theirs_entry->id);
        const auto inMine = mineEntries.find(theirs_entry->id);
        if (inBase == baseEntries.end()) {
            // New on disk, or (with no version in between) already both sides' alike.
            result.entries.push_back(*theirs_entry);
        } else if (inMine != mineEntries.end()) {
            result.entries.push_back(mergeEntry(*inBase->second, *inMine->second, *theirs_entry, merger));
        } else if (sameEntry(*inBase->second, *theirs_entry)) {
            // Deleted in the app, untouched on disk.
            merger.tookMine = true;
        } else {
            // Deleted in the app while edited on disk: the disk's edit stays.
            ++merger.clashes;
            result.entries.push_back(*theirs_entry);
        }
    }
    for (std::size_t mine_idx = 0; mine_idx < mine.entries.size(); ++mine_idx) {
        const model::Entry& entry = *mine.entries[mine_idx];
        if (theirEntries.contains(entry.id)) {
            continue;
        }
        const auto inBase = baseEntries.find(entry.id);
        if (inBase != baseEntries.end()) {
            // Deleted on disk; an edit the app made to it is a clash the disk wins.
            if (!sameEntry(*inBase->second, entry)) {
                ++merger.clashes;
            }
            continue;
        }
        merger.tookMine = true;
        auto at = result.entries.end();
        for (std::size_t before_idx = mine_idx; before_idx-- > 0;) {
            const std::string& previous = mine.entries[before_idx]->id;
            const auto found = std::find_if(result.entries.begin(), result.entries.end(),
                                            [&](const model::Entry& kept) { return kept.id == previous; });
            if (found != result.entries.end()) {
                at = found + 1;
                break;
            }
        }
        if (at == result.entries.end() && mine_idx == 0) {
            at = result.entries.begin();
        }
        result.entries.insert(at, entry);
    }

    result.clashes = merger.clashes;
    result.keepsMine = merger.tookMine;
    return result;
}

bool sameEntryText(const model::Entry& a, const model::Entry& b) {
    model::Entry placed = b;
    placed.sortOrder = a.sortOrder;
    return sameEntry(a, placed);
}

} // namespace tamble::vault
