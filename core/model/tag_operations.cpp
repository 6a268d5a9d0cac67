/*
 * Keeps a tag consistent across the places that hold it: the tag record, the id lists on notes,
 * entries and cards, and the hashtag nodes in bodies, which carry their own copy of the id, name
 * and colour. A change goes into the store first, and then its event is emitted where the change
 * is to be announced. Bodies are located through the mention index and rewritten as JSON trees.
 * Merging and deleting wrap all their steps in one batch, while the cloud merge, seeding and
 * remapping adjust the store with few or no events.
 */
#include "core/model/tag_operations.hpp"

#include "core/base/color.hpp"
#include "core/base/unicode.hpp"
#include "core/base/uuid.hpp"
#include "core/model/entry_operations.hpp"
#include "core/model/mention_index.hpp"
#include "core/model/note_classes.hpp"
#include "core/model/note_operations.hpp"
#include "core/model/note_tree.hpp"
#include "core/model/outbox.hpp"
#include "core/model/tag_name.hpp"

#include <algorithm>
#include <set>

namespace tamble::model {

using base::Json;

namespace {

// A tag without the flag counts as the user's own.
bool isOwn(const Tag& tag) {
    return !tag.foreign.value_or(false);
}

// The comparison is exact, so callers pass a name already in the form they want to match. `except`
// lets a tag being renamed ignore itself.
TagPtr ownTagNamed(const Store& store, std::string_view name, std::string_view except = {}) {
    for (const TagPtr& tag : store.data().tags) {
        if (isOwn(*tag) && tag->name == name && tag->id != except) {
            return tag;
        }
    }
    return nullptr;
}

bool isHashtagOf(const Json& node, std::string_view tagId) {
    if (!node.is_object() || base::readString(node, "type") != "hashtag") {
        return false;
    }
    const auto attrs = node.find("attrs");
    return attrs != node.end() && base::readString(*attrs, "tagId") == tagId;
}

// Rewrites nodes bottom up through every content list; `replace` answers the node's stand-in.
// Text nodes made neighbours by a rewrite are joined when their marks agree.
bool rewriteNodes(Json& node, const std::function<std::optional<Json>(const Json&)>& replace) {
    if (!node.is_object()) {
        return false;
    }
    const auto content = node.find("content");
    if (content == node.end() || !content->is_array()) {
        return false;
    }
    bool changed = false;
    Json rebuilt = Json::array();
    for (Json child : *content) {
        if (auto stand = replace(child)) {
            child = std::move(*stand);
            changed = true;
        } else {
            changed |= rewriteNodes(child, replace);
        }
        // Absent marks read as null on both sides, so two unmarked texts agree and can be joined.
        const bool joinable = !rebuilt.empty() && base::readString(child, "type") == "text" &&
                              base::readString(rebuilt.back(), "type") == "text" &&
                              child.value("marks", Json()) == rebuilt.back().value("marks", Json());
        if (changed && joinable) {
            rebuilt.back()["text"] = rebuilt.back().value("text", "") + child.value("text", "");
        } else {
            rebuilt.push_back(std::move(child));
        }
    }
    if (changed) {
        *content = std::move(rebuilt);
    }
    return changed;
}

std::optional<Body> rewriteBody(const Body& body,
                                const std::function<std::optional<Json>(const Json&)>& replace) {
    // A plain-text body has no nodes to rewrite. No value means "nothing to change" here, and
    // callers rely on that to skip the edit and its event.
    if (body.isText()) {
        return std::nullopt;
    }
    Json tree = body.toJson();
    return rewriteNodes(tree, replace) ? std::optional(Body::fromTree(std::move(tree))) : std::nullopt;
}

bool treeNames(const Json& node, std::string_view tagId) {
    if (isHashtagOf(node, tagId)) {
        return true;
    }
    if (node.is_object()) {
        const auto content = node.find("content");
        if (content != node.end() && content->is_array()) {
            return std::any_of(content->begin(), content->end(),
                               [&](const Json& child) { return treeNames(child, tagId); });
        }
    }
    return false;
}

std::optional<std::vector<std::string>> withTag(const std::optional<std::vector<std::string>>& tags,
                                                std::string_view tagId, bool on) {
    std::vector<std::string> list = tags.value_or(std::vector<std::string>{});
    const bool has = std::find(list.begin(), list.end(), tagId) != list.end();
    // No value means the list is already as asked, which makes repeated adds and removals silent.
    // With [a, b], adding c gives [a, b, c], while adding a gives no value. An empty list is a
    // real answer: removing a from [a] gives it.
    if (has == on) {
        return std::nullopt;
    }
    if (on) {
        list.emplace_back(tagId);
    } else {
        std::erase(list, std::string(tagId));
    }
    return list;
}

void setNoteTag(Store& store, std::string_view noteId, std::string_view tagId, bool on) {
    const NotePtr note = store.noteById(noteId);
    if (!note) {
        return;
    }
    const auto next = withTag(note->tags, tagId, on);
    if (!next) {
        return;
    }
    store.editNote(noteId, [&](Note& changed) { changed.tags = base::nonEmpty(*next); });
    // A note with a lazy id announces its complete new list; other notes announce just the one tag
    // going on or off.
    if (isLazyNoteId(noteId)) {
        store.emitMutation(events::tagsChanged(RecordKind::Note, noteId, *next));
    } else {
        store.emitMutation(events::tagSet(RecordKind::Note, noteId, tagId, on));
    }
}

void setEntryTag(Store& store, std::string_view entryId, std::string_view tagId, bool on,
                 AlreadyInFiles local) {
    const EntryPtr entry = store.entryById(entryId);
    if (!entry) {
        return;
    }
    const auto next = withTag(entry->tags, tagId, on);
    if (!next) {
        return;
    }
    store.editEntry(entryId, [&](Entry& changed) { changed.tags = base::nonEmpty(*next); });
    // The store is already changed at this point; only the event is left out.
    if (local == AlreadyInFiles::Yes) {
        return;
    }
    // `entry` is the immutable record from before the edit, so its flag still tells what the entry
    // was. The created event looks the entry up again, because the old pointer lacks the new tags.
    if (entry->generated.value_or(false)) {
        // A generated occurrence becomes stored before its tags can travel.
        store.emitMutation(events::entryCreated(*store.entryById(entryId)));
        store.emitMutation(events::tagsChanged(RecordKind::Entry, entryId, *next));
    } else {
        store.emitMutation(events::tagSet(RecordKind::Entry, entryId, tagId, on));
    }
}

void setMediaTag(Store& store, std::string_view mediaId, std::string_view tagId, bool on) {
    const MediaPtr media = store.mediaById(mediaId);
    if (!media) {
        return;
    }
    const auto next = withTag(media->tags, tagId, on);
    if (!next) {
        return;
    }
    store.editMedia(mediaId, [&](Media& changed) { changed.tags = base::nonEmpty(*next); });
    store.emitMutation(events::tagSet(RecordKind::Media, mediaId, tagId, on));
}

// Every note in the tree, pre-order.
std::vector<NotePtr> allNotes(const NoteTree& tree) {
    // The list holds its own shared pointers, so callers can replace notes in the store while they
    // walk it.
    std::vector<NotePtr> notes;
    const std::function<void(const NoteTree&)> walk = [&](const NoteTree& level) {
        for (const NotePtr& note : level) {
            notes.push_back(note);
            walk(note->children);
        }
    };
    walk(tree);
    return notes;
}

// Rewrites every body naming the tag: the bodies being typed, and the stored bodies the mention
// index finds, through the body operations (announced) or in memory only.
enum class BodyChange { Announce, InMemory };
void rewriteBodies(Store& store, std::string_view tagId,
                   const std::function<std::optional<Body>(const Body&)>& rewrite, BodyChange change) {
    // The loop runs over a copy because setLiveBody writes to the map it would otherwise be
    // walking.
    for (const auto& [key, live] : std::map<std::string, Body>(store.liveBodies())) {
        if (auto next = rewrite(live)) {
            store.setLiveBody(key, *next);
        }
    }
    // A copy: the index follows the bodies as they are rewritten.
    const std::vector<Mention> mentions = store.mentionIndex().byTarget(MentionKind::Tag, tagId);
    for (const Mention& mention : mentions) {
        if (mention.location == kNoteLocation) {
            // The tree is searched directly, since noteById can answer with a made-up node for a
            // time note that is not there. The body is read afresh for each mention, so if two
            // mentions point at one body, the second finds nothing left to rewrite and is skipped.
            const NotePtr note = findNoteInTree(mention.sourceNoteId, store.notes());
            const auto next = note && note->content ? rewrite(*note->content) : std::nullopt;
            if (!next) {
                continue;
            }
            if (change == BodyChange::Announce) {
                updateNoteContent(store, note->id, *next);
            } else {
                store.editNote(note->id, [&](Note& changed) { changed.content = *next; });
            }
            continue;
        }
        const EntryPtr entry = store.entryById(mention.location);
        const auto next = entry ? rewrite(entry->content) : std::nullopt;
        if (!next) {
            continue;
        }
        // A generated occurrence is remade from its rule; writing into it would store it.
        if (change == BodyChange::Announce && !entry->generated.value_or(false)) {
            updateEntryContent(store, entry->id, *next);
        } else if (change == BodyChange::InMemory) {
            // The in-memory route takes generated occurrences too, since it does not go through
            // updateEntryContent.
            store.editEntry(entry->id, [&](Entry& changed) { changed.content = *next; });
        }
    }
}

// Collects the tag ids of every hashtag node in a tree.
void collectHashtags(const Json& node, std::set<std::string>& ids) {
    if (!node.is_object()) {
        return;
    }
    if (base::readString(node, "type") == "hashtag") {
        const auto attrs = node.find("attrs");
        if (attrs != node.end()) {
            if (auto id = base::readString(*attrs, "tagId"); id && !id->empty()) {
                ids.insert(*id);
            }
        }
    }
    const auto content = node.find("content");
    if (content != node.end() && content->is_array()) {
        for (const Json& child : *content) {
            collectHashtags(child, ids);
        }
    }
}

// The tags that something in an open local folder carries or names in its body.
std::set<std::string> tagsUsedInFolders(const Store& store) {
    std::set<std::string> used;
    // Gathers both the ids listed on a record and those named by hashtags in its body, because a
    // body can name a tag that the record's own list lacks.
    const auto take = [&](const std::optional<std::vector<std::string>>& tags, const Body* body) {
        if (tags) {
            used.insert(tags->begin(), tags->end());
        }
        if (body && !body->isText()) {
            collectHashtags(body->tree(), used);
        }
    };
    for (const NotePtr& note : allNotes(store.notes())) {
        if (store.localFolderOf(note->id)) {
            take(note->tags, note->content ? &*note->content : nullptr);
        }
    }
    for (const EntryPtr& entry : store.entries()) {
        if (store.localFolderOf(entry->noteId)) {
            take(entry->tags, &entry->content);
        }
    }
    for (const MediaPtr& media : store.data().media) {
        // Cards are recognised by their storage bucket rather than by looking up a note's folder,
        // and only their tag lists are taken.
        if (media->storageBucket.starts_with("local:")) {
            take(media->tags, nullptr);
        }
    }
    return used;
}

} // namespace

namespace hashtags {

bool names(const Body& body, std::string_view tagId) {
    return !body.isText() && body.withTree([&](const Json& tree) { return treeNames(tree, tagId); });
}

std::optional<Body> restyle(const Body& body, std::string_view tagId, const Json& attrs) {
    return rewriteBody(body, [&](const Json& node) -> std::optional<Json> {
        if (!isHashtagOf(node, tagId)) {
            return std::nullopt;
        }
        Json next = node;
        for (const auto& [key, value] : attrs.items()) {
            next["attrs"][key] = value;
        }
        return next == node ? std::nullopt : std::optional(next);
    });
}

std::optional<Body> unwrite(const Body& body, std::string_view tagId, std::string_view name) {
    return rewriteBody(body, [&](const Json& node) -> std::optional<Json> {
        if (!isHashtagOf(node, tagId)) {
            return std::nullopt;
        }
        // The hashtag becomes the bare name and keeps its marks, so a bold hashtag leaves bold
        // text. rewriteNodes then joins it to neighbours with the same marks.
        Json text{{"type", "text"}, {"text", name}};
        if (node.contains("marks")) {
            text["marks"] = node["marks"];
        }
        return text;
    });
}

} // namespace hashtags

std::string defaultTagColor(const Store& store) {
    const auto& tags = store.data().tags;
    // The number of own tags is the palette position, so with three own tags the next one takes
    // position 3. Tags of other users do not shift it, and after a deletion the same position can
    // come up again.
    const auto own = std::count_if(tags.begin(), tags.end(), [](const TagPtr& tag) { return isOwn(*tag); });
    return base::paletteColor(own, base::kTagHueStep);
}

std::string createTag(Store& store, std::string_view name, std::optional<std::string> color) {
    // The duplicate check below compares the normalised name, so "#Road Trip" finds an existing
    // "road-trip". In that case the existing id is returned and the given colour is ignored. An
    // empty id tells the caller that no valid name could be made.
    const std::string normalised = normalizeTagName(name);
    if (!isValidTagName(normalised)) {
        return "";
    }
    if (const TagPtr existing = ownTagNamed(store, normalised)) {
        return existing->id;
    }
    Tag tag;
    tag.id = base::mintUuid();
    tag.name = normalised;
    tag.color = color;
    store.setTags(store.data().tags.pushBack(std::make_shared<const Tag>(tag)));
    store.emitMutation(events::tagCreated(tag));
    return tag.id;
}

std::string resolveTag(Store& store, std::string_view name, std::optional<std::string> color) {
    // Looks for the name merely trimmed and in lower case before createTag normalises it. An own
    // tag stored as "road trip" is therefore found by "Road Trip", where createTag alone would
    // look for "road-trip". When a tag has to be made, a missing colour is filled from the
    // palette.
    const std::string wanted = base::toLower(base::trimJs(name));
    if (const TagPtr existing = ownTagNamed(store, wanted)) {
        return existing->id;
    }
    return createTag(store, wanted, color ? color : std::optional(defaultTagColor(store)));
}

void updateTag(Store& store, std::string_view tagId, std::optional<std::string> name,
               std::optional<std::string> color) {
    const TagPtr tag = store.tagById(tagId);
    if (!tag) {
        return;
    }
    // An unusable name is dropped rather than failing the call, so "2025" together with a colour
    // changes the colour alone. With nothing left to change, no event goes out. Ownership and
    // clashes with other names are not examined here; renameTag checks both before it gets this
    // far.
    if (name) {
        name = normalizeTagName(*name);
        if (!isValidTagName(*name)) {
            name.reset();
        }
    }
    if (!name && !color) {
        return;
    }
    Tag next = *tag;
    // The event carries just the fields that were set, so a colour change does not also send the
    // name.
    Json fields = Json::object();
    if (name) {
        next.name = *name;
        fields["name"] = *name;
    }
    if (color) {
        next.color = *color;
        fields["color"] = *color;
    }
    std::vector<TagPtr> tags = store.data().tags.toVector();
    for (auto& present : tags) {
        if (present->id == tagId) {
            present = std::make_shared<const Tag>(next);
        }
    }
    store.setTags(RecordList<Tag>(tags));
    store.emitMutation(events::tagUpdated(tagId, std::move(fields)));
}

void propagateTagUpdate(Store& store, std::string_view tagId, std::optional<std::string> name,
                        std::optional<std::string> color) {
    updateTag(store, tagId, name, color);
    // The tag is read again because updateTag may have rejected or normalised the name; hashtags
    // must show what was actually stored.
    const TagPtr tag = store.tagById(tagId);
    if (!tag) {
        return;
    }
    // Without a stored colour the attribute is left out, and hashtags keep whatever colour they
    // have. The bodies change in memory only, so the tag's own update is the one event of a
    // rename, not one per body.
    Json attrs{{"tagName", tag->name}};
    if (tag->color) {
        attrs["color"] = *tag->color;
    }
    rewriteBodies(
        store, tagId, [&](const Body& body) { return hashtags::restyle(body, tagId, attrs); },
        BodyChange::InMemory);
}

TagRename renameTag(Store& store, std::string_view tagId, std::string_view typedName) {
    const TagPtr tag = store.tagById(tagId);
    const std::string name = normalizeTagName(typedName);
    // Comparing after normalising means that typing "#Trip" for the tag "trip" counts as no
    // change.
    if (!tag || !isOwn(*tag) || !isValidTagName(name) || name == tag->name) {
        return {};
    }
    // Another own tag already has the name, so nothing is renamed and its id is returned to tell
    // the caller which tag is in the way.
    if (const TagPtr twin = ownTagNamed(store, name, tagId)) {
        return {false, twin->id};
    }
    propagateTagUpdate(store, tagId, name);
    return {true, std::nullopt};
}

namespace {

std::vector<TagPtr> knownTags(const Store& store, const std::optional<std::vector<std::string>>& tagIds) {
    std::vector<TagPtr> tags;
    for (const auto& id : tagIds.value_or(std::vector<std::string>{})) {
        // Ids without a tag record are passed over; the rest keep the order of the list.
        if (TagPtr tag = store.tagById(id)) {
            tags.push_back(std::move(tag));
        }
    }
    return tags;
}

} // namespace

std::vector<TagPtr> tagsOfNote(const Store& store, std::string_view noteId) {
    const NotePtr note = store.noteById(noteId);
    return note ? knownTags(store, note->tags) : std::vector<TagPtr>{};
}

std::vector<TagPtr> tagsOfMedia(const Store& store, std::string_view mediaId) {
    const MediaPtr media = store.mediaById(mediaId);
    return media ? knownTags(store, media->tags) : std::vector<TagPtr>{};
}

void dropTag(Store& store, std::string_view tagId) {
    // Removes the record and its listings but leaves bodies alone, so callers rewrite the hashtags
    // first, as mergeTags and deleteTag do. Taking the tag off notes, entries and cards is not
    // announced record by record; the one tagDeleted event at the end stands for it all.
    store.setTags(store.data().tags.filter([&](const TagPtr& tag) { return tag->id != tagId; }));
    for (const NotePtr& note : allNotes(store.notes())) {
        if (const auto next = withTag(note->tags, tagId, false)) {
            store.editNote(note->id, [&](Note& changed) { changed.tags = base::nonEmpty(*next); });
        }
    }
    const TagUsers users = store.tagUsers(tagId);
    for (const auto& id : users.entryIds) {
        // Dereferencing withTag's answer relies on tagUsers naming only records that still carry
        // the tag, since withTag gives no value for one that does not. The same holds for the
        // cards below.
        store.editEntry(
            id, [&](Entry& changed) { changed.tags = base::nonEmpty(*withTag(changed.tags, tagId, false)); });
    }
    for (const auto& id : users.mediaIds) {
        store.editMedia(
            id, [&](Media& changed) { changed.tags = base::nonEmpty(*withTag(changed.tags, tagId, false)); });
    }
    store.emitMutation(events::tagDeleted(tagId));
}

void addTagToNote(Store& store, std::string_view noteId, std::string_view tagId) {
    setNoteTag(store, noteId, tagId, true);
}

void removeTagFromNote(Store& store, std::string_view noteId, std::string_view tagId) {
    setNoteTag(store, noteId, tagId, false);
}

void addTagToEntry(Store& store, std::string_view entryId, std::string_view tagId, AlreadyInFiles local) {
    setEntryTag(store, entryId, tagId, true, local);
}

void removeTagFromEntry(Store& store, std::string_view entryId, std::string_view tagId,
                        AlreadyInFiles local) {
    setEntryTag(store, entryId, tagId, false, local);
}

void addTagToMedia(Store& store, std::string_view mediaId, std::string_view tagId) {
    setMediaTag(store, mediaId, tagId, true);
}

void removeTagFromMedia(Store& store, std::string_view mediaId, std::string_view tagId) {
    setMediaTag(store, mediaId, tagId, false);
}

bool mergeTags(Store& store, std::string_view from, std::string_view into) {
    const TagPtr source = store.tagById(from);
    const TagPtr target = store.tagById(into);
    // Both tags must be the user's own, and merging a tag into itself is refused because the last
    // step would delete it.
    if (!source || !target || from == into || !isOwn(*source) || !isOwn(*target)) {
        return false;
    }
    Json attrs{{"tagId", target->id}, {"tagName", target->name}};
    if (target->color) {
        attrs["color"] = *target->color;
    }
    store.batchMutations([&] {
        // The carriers are collected while they still list `from`. Adding comes before dropping: a
        // note with [from, c] passes through [from, c, into] and ends as [c, into]. One that
        // already has both gets no add event and just loses `from`.
        const TagUsers users = store.tagUsers(from);
        for (const auto& id : users.noteIds) {
            addTagToNote(store, id, into);
        }
        for (const auto& id : users.entryIds) {
            addTagToEntry(store, id, into);
        }
        for (const auto& id : users.mediaIds) {
            addTagToMedia(store, id, into);
        }
        // Changing tagId along with the name and colour makes these hashtags belong to the target.
        // These edits are announced, because the old tag's deletion does not tell which tag took
        // its place.
        rewriteBodies(
            store, from, [&](const Body& body) { return hashtags::restyle(body, from, attrs); },
            BodyChange::Announce);
        dropTag(store, from);
        // Open editors re-point the hashtags they show, outside their undo history.
        Json to{{"id", target->id},
                {"name", target->name},
                {"color", target->color ? Json(*target->color) : Json(nullptr)}};
        store.notify(std::string(kTagMergedNotification), Json{{"from", from}, {"to", std::move(to)}});
    });
    return true;
}

bool deleteTag(Store& store, std::string_view tagId) {
    const TagPtr tag = store.tagById(tagId);
    if (!tag || !isOwn(*tag)) {
        return false;
    }
    const std::string name = tag->name;
    // The word stays in the text when its tag goes: a hashtag "trip" turns into plain "trip". The
    // rewrite comes before dropTag, and notify comes last so that it describes a finished
    // deletion.
    store.batchMutations([&] {
        rewriteBodies(
            store, tagId, [&](const Body& body) { return hashtags::unwrite(body, tagId, name); },
            BodyChange::Announce);
        dropTag(store, tagId);
        store.notify(std::string(kTagDeletedNotification), Json{{"tagId", tagId}, {"name", name}});
    });
    return true;
}

void remapTag(Store& store, std::string_view from, std::string_view to) {
    const TagPtr tag = store.tagById(from);
    // An unknown `from` ends the call at once, so the tag must still be in the store when it is
    // remapped.
    if (!tag || from == to) {
        return;
    }
    std::vector<TagPtr> tags;
    // When the target is already present the old record is simply left out. Otherwise the record
    // takes the new id and keeps its position, name and colour. No event for the tag itself is
    // emitted either way.
    const bool targetExists = store.tagById(to) != nullptr;
    for (const TagPtr& present : store.data().tags) {
        if (present->id != from) {
            tags.push_back(present);
        } else if (!targetExists) {
            Tag renamed = *present;
            renamed.id = std::string(to);
            tags.push_back(std::make_shared<const Tag>(std::move(renamed)));
        }
    }
    store.setTags(RecordList<Tag>(tags));
    const auto repoint =
        [&](const std::optional<std::vector<std::string>>& list) -> std::optional<std::vector<std::string>> {
        if (!list || std::find(list->begin(), list->end(), from) == list->end()) {
            return std::nullopt;
        }
        // Rebuilding the list keeps the first place of each id and avoids a double when both tags
        // were present: remapping a to b turns [a, b, c] into [b, c].
        std::vector<std::string> next;
        for (const auto& id : *list) {
            const std::string mapped = id == from ? std::string(to) : id;
            if (std::find(next.begin(), next.end(), mapped) == next.end()) {
                next.push_back(mapped);
            }
        }
        return next;
    };
    for (const NotePtr& note : allNotes(store.notes())) {
        if (const auto next = repoint(note->tags)) {
            store.editNote(note->id, [&](Note& changed) { changed.tags = *next; });
            // Notes in a local folder are changed without an event. Entries and cards below are
            // changed without one wherever they live.
            if (!store.localFolderOf(note->id)) {
                store.emitMutation(events::tagsChanged(RecordKind::Note, note->id, *next));
            }
        }
    }
    // Iterates a separate vector because editEntry replaces the collection during the loop.
    for (const EntryPtr& entry : store.entries().toVector()) {
        if (const auto next = repoint(entry->tags)) {
            store.editEntry(entry->id, [&](Entry& changed) { changed.tags = *next; });
        }
    }
    for (const MediaPtr& media : store.data().media.toVector()) {
        if (const auto next = repoint(media->tags)) {
            store.editMedia(media->id, [&](Media& changed) { changed.tags = *next; });
        }
    }
    // Only the id is replaced, so the hashtags keep the name and colour they already show.
    rewriteBodies(
        store, from,
        [&](const Body& body) {
            return hashtags::restyle(body, from, Json{{"tagId", to}});
        },
        BodyChange::InMemory);
}

void mergeCloudTags(Store& store, const std::vector<Tag>& cloudTags) {
    std::vector<TagPtr> next;
    std::set<std::string> cloudIds;
    for (const Tag& tag : cloudTags) {
        cloudIds.insert(tag.id);
        next.push_back(std::make_shared<const Tag>(tag));
    }
    // Usage has to be read before the tag list is replaced, as it decides which local tags
    // survive.
    const std::set<std::string> used = tagsUsedInFolders(store);
    std::vector<std::pair<std::string, std::string>> remaps;
    for (const TagPtr& tag : store.data().tags) {
        // The cloud's list wins. A local tag missing from it survives only if it is the user's own
        // and something in an open folder uses it.
        if (!isOwn(*tag) || cloudIds.contains(tag->id) || !used.contains(tag->id)) {
            continue;
        }
        // The tag is kept even when it has a twin, because remapTag needs to find it. If the cloud
        // has "trip" as c1 and a folder uses "trip" as l1, both are stored for a moment, and then
        // remapping l1 to c1 drops l1 and re-points its users.
        next.push_back(tag);
        const auto twin = std::find_if(cloudTags.begin(), cloudTags.end(), [&](const Tag& cloud) {
            return isOwn(cloud) && cloud.name == tag->name;
        });
        if (twin != cloudTags.end()) {
            remaps.emplace_back(tag->id, twin->id);
        }
    }
    store.setTags(RecordList<Tag>(next));
    // Runs after setTags so that both ids of a pair are in the store, which makes remapTag take
    // the branch that drops the old record.
    for (const auto& [from, to] : remaps) {
        remapTag(store, from, to);
    }
}

void seedTags(Store& store, const std::vector<Tag>& seeds) {
    auto tags = store.data().tags;
    for (Tag seed : seeds) {
        seed.name = base::toLower(base::trimJs(seed.name));
        // The check runs against the growing list, so a seed repeating the id or name of an
        // earlier seed is skipped too. Tags of other users count as known here. Seeding announces
        // nothing.
        const bool known = std::any_of(tags.begin(), tags.end(), [&](const TagPtr& tag) {
            return tag->id == seed.id || tag->name == seed.name;
        });
        if (!known) {
            tags = tags.pushBack(std::make_shared<const Tag>(std::move(seed)));
        }
    }
    // Leaving an unchanged list alone spares the subscribers a needless notice.
    if (!tags.sameAs(store.data().tags)) {
        store.setTags(std::move(tags));
    }
}

void fixTagNames(Store& store) {
    // Kept for the life of the process, so repeated runs log a given tag id once, whichever of the
    // two reasons applied.
    static std::set<std::string> reported;
    for (const TagPtr& tag : store.data().tags.toVector()) {
        if (!isOwn(*tag) || isValidTagName(tag->name)) {
            continue;
        }
        const std::string fixed = normalizeTagName(tag->name);
        if (!isValidTagName(fixed)) {
            if (reported.insert(tag->id).second) {
                store.log("[tags] \"" + tag->name + "\" can't be made a valid tag name; left as it is");
            }
            continue;
        }
        // Renaming would give the user two tags with one name, so both stay as they are.
        if (ownTagNamed(store, fixed, tag->id)) {
            if (reported.insert(tag->id).second) {
                store.log("[tags] \"" + tag->name + "\" would become \"" + fixed +
                          "\", which you already have; left as it is");
            }
            continue;
        }
        // A rename still waiting in the outbox is left to stand, since fixing the name here would
        // queue a second one behind it. A queued update that changes only the colour does not
        // count.
        bool renameQueued = false;
        if (store.outbox()) {
            for (const auto& entry : store.outbox()->queue()) {
                renameQueued |= entry.event->type == EventType::TagUpdated &&
                                entry.event->recordKey() == tag->id &&
                                entry.event->payload.value("fields", Json::object()).contains("name");
            }
        }
        if (!renameQueued) {
            // The corrected name is stored, announced and written into the hashtags, so "road
            // trip" becomes "road-trip" in all of them.
            propagateTagUpdate(store, tag->id, fixed);
        }
    }
}

} // namespace tamble::model
