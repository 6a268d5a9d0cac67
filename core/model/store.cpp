/*
 * Keeps the model in memory as lists and a tree of shared, immutable records, so a change builds a
 * new record or list and swaps it in. Each swap marks the derived lookups it affects as stale and
 * then tells subscribers which collections changed; the lookups are rebuilt on the next read.
 * Recording a change is a separate step: an event is given its target spaces, queued in the
 * outbox, then logged and announced. Inside a batch the logging and the callbacks wait until the
 * outbox reports that it kept the batch, and a refused batch puts the earlier data back. Changes
 * arriving from elsewhere use the remote methods, which write data without emitting events.
 */
#include "core/model/store.hpp"

#include "core/base/color.hpp"
#include "core/model/calendar_tree.hpp"
#include "core/model/mention_index.hpp"
#include "core/model/note_lookups.hpp"
#include "core/model/note_tree.hpp"
#include "core/model/outbox.hpp"
#include "core/model/reserved_ids.hpp"
#include "core/model/time_note.hpp"

#include <algorithm>

namespace tamble::model {

using base::Json;

namespace {

constexpr std::size_t kMutationLogLimit = 500;
constexpr std::size_t kCellUndoLimit = 50;

// Scans from the front, so the first of several records with one id is returned; null when none
// matches.
template <class T> std::shared_ptr<const T> findById(const RecordList<T>& list, std::string_view id) {
    for (const auto& record : list) {
        if (record->id == id) {
            return record;
        }
    }
    return nullptr;
}

// A record without a list counts the same as one whose list lacks the id.
bool hasListed(const std::optional<std::vector<std::string>>& list, std::string_view id) {
    return list && std::find(list->begin(), list->end(), id) != list->end();
}

// Cuts the six characters of the prefix: "local:work" gives "work". A bucket without the prefix
// gives nullopt, which callers take to mean that no folder is named.
std::optional<std::string> vaultOfBucket(std::string_view bucket) {
    if (bucket.starts_with("local:")) {
        return std::string(bucket.substr(6));
    }
    return std::nullopt;
}

// A record carried by an event, or an empty object when it is missing.
Json carried(const ChangeEvent& event, std::string_view key) {
    return event.payload.value(std::string(key), Json::object());
}

// Tag and definition renames and deletions change what every open vault writes.
bool reachesEveryFolder(const ChangeEvent& event) {
    // Falls back to an empty object so that an update event without fields simply has no name in
    // it.
    const Json fields = event.payload.value("fields", Json::object());
    switch (event.type) {
    case EventType::TagDeleted:
    case EventType::PropertyDefDeleted:
        return true;
    // A folder's notes may name a new tag or declaration before its registry is written; queued
    // for every folder, they are there to be read again when the program stopped in between.
    case EventType::TagCreated:
    case EventType::PropertyDefCreated:
        return true;
    case EventType::TagUpdated:
    case EventType::PropertyDefUpdated:
        // An update that leaves the name alone stays with the spaces chosen for the event itself.
        return fields.contains("name");
    default:
        return false;
    }
}

} // namespace

Json TrashedItem::toJson() const {
    return Json{{"kind", kind},   {"trashId", trashId}, {"deletedId", deletedId},
                {"title", title}, {"color", color},     {"noteId", noteId}};
}

Store::Store(Clock& clock, Outbox* outbox) : clock_(clock), outbox_(outbox) {}

Store::~Store() = default;

// Caches are marked stale before anyone is called, because a subscriber may read them at once. The
// entry index is not handled here: putEntry keeps it correct by itself, and replace and restore
// reset it where positions can shift.
void Store::changed(CollectionMask mask) {
    if (mask & kNotesCollection) {
        notesCacheValid_ = false;
    }
    if (mask & kEntriesCollection) {
        entriesByNoteValid_ = false;
    }
    // Iterates over a copy, so a subscriber may subscribe or unsubscribe during the round without
    // upsetting the loop. One removed during the round can still be called once more.
    const auto subscribers = subscribers_;
    for (const auto& [token, subscriber] : subscribers) {
        subscriber(mask);
    }
}

template <class Value> void Store::replace(Value StoreData::*member, Value value, StoreCollection bit) {
    data_.*member = std::move(value);
    // A new list can put any entry at another position, so the index must go before changed lets
    // subscribers look entries up.
    if (bit == kEntriesCollection) {
        entryIndexValid_ = false;
    }
    changed(bit);
}

void Store::setNotes(NoteTree notes) {
    replace(&StoreData::notes, std::move(notes), kNotesCollection);
}

void Store::setEntries(RecordList<Entry> entries) {
    replace(&StoreData::entries, std::move(entries), kEntriesCollection);
}

void Store::setMedia(RecordList<Media> media) {
    replace(&StoreData::media, std::move(media), kMediaCollection);
}

void Store::setPlacements(RecordList<Placement> placements) {
    replace(&StoreData::placements, std::move(placements), kPlacementsCollection);
}

void Store::setCollections(RecordList<Collection> collections) {
    replace(&StoreData::collections, std::move(collections), kCollectionsCollection);
}

void Store::setTags(RecordList<Tag> tags) {
    replace(&StoreData::tags, std::move(tags), kTagsCollection);
}

void Store::setPropertyDefs(RecordList<PropertyDef> defs) {
    replace(&StoreData::propertyDefs, std::move(defs), kPropertyDefsCollection);
}

void Store::setLinks(RecordList<Link> links) {
    replace(&StoreData::links, std::move(links), kLinksCollection);
}

void Store::setTemplates(RecordList<Template> templates) {
    replace(&StoreData::templates, std::move(templates), kTemplatesCollection);
}

void Store::setUserPrefs(UserPrefs prefs) {
    replace(&StoreData::userPrefs, std::make_shared<const UserPrefs>(std::move(prefs)), kUserPrefsCollection);
}

// Assigns all the collections first and notifies once with the combined mask, so no subscriber
// sees a mix of old and new data. Nothing is announced when nothing differs.
void Store::restore(const StoreData& data) {
    CollectionMask mask = 0;
    const auto differs = [&mask](auto& present, const auto& earlier, StoreCollection bit) {
        // Types that offer sameAs are compared through it, the rest with !=. For the preferences
        // that compares pointers, so equal contents in two separate objects still count as a
        // change.
        if constexpr (requires { present.sameAs(earlier); }) {
            if (!present.sameAs(earlier)) {
                mask |= bit;
            }
        } else if (present != earlier) {
            mask |= bit;
        }
        present = earlier;
    };
    differs(data_.notes, data.notes, kNotesCollection);
    differs(data_.entries, data.entries, kEntriesCollection);
    differs(data_.media, data.media, kMediaCollection);
    differs(data_.placements, data.placements, kPlacementsCollection);
    differs(data_.collections, data.collections, kCollectionsCollection);
    differs(data_.tags, data.tags, kTagsCollection);
    differs(data_.propertyDefs, data.propertyDefs, kPropertyDefsCollection);
    differs(data_.links, data.links, kLinksCollection);
    differs(data_.templates, data.templates, kTemplatesCollection);
    differs(data_.userPrefs, data.userPrefs, kUserPrefsCollection);
    if (mask & kEntriesCollection) {
        entryIndexValid_ = false;
    }
    if (mask) {
        changed(mask);
    }
}

// Rebuilds the map from entry id to list position when it is stale; otherwise this costs one
// check.
void Store::ensureEntryIndex() const {
    if (entryIndexValid_) {
        return;
    }
    entryIndex_.clear();
    entryIndex_.reserve(data_.entries.size());
    for (std::size_t entryIdx = 0; entryIdx < data_.entries.size(); ++entryIdx) {
        // The first of two entries with one id wins, as a lookup by id would find it.
        entryIndex_.emplace(data_.entries[entryIdx]->id, entryIdx);
    }
    entryIndexValid_ = true;
}

// Replaces the entry in place or appends it. Neither moves another entry, so the index stays valid
// and a single edit needs no rebuild.
void Store::putEntry(Entry entry) {
    ensureEntryIndex();
    auto record = std::make_shared<const Entry>(std::move(entry));
    const auto found = entryIndex_.find(record->id);
    if (found != entryIndex_.end()) {
        data_.entries = data_.entries.set(found->second, std::move(record));
    } else {
        // The size is read before the append and is therefore the new entry's position: with three
        // entries stored, the fourth gets 3.
        entryIndex_.emplace(record->id, data_.entries.size());
        data_.entries = data_.entries.pushBack(std::move(record));
    }
    changed(kEntriesCollection);
}

void Store::removeEntries(const std::set<std::string>& ids) {
    // Returning early spares subscribers a change that did not happen.
    if (ids.empty()) {
        return;
    }
    // Removal shifts the entries behind the gap, so this goes through setEntries, which drops the
    // index.
    setEntries(data_.entries.filter([&ids](const EntryPtr& entry) { return !ids.contains(entry->id); }));
}

// Swaps the whole node, children included, for the given one. A caller must therefore pass a note
// that still carries the children it wants kept. When the edit yields no new tree, nobody is
// notified.
void Store::putNote(Note note) {
    // Copied first because the note is moved from on the next line, while the search below still
    // needs its id.
    const std::string id = note.id;
    auto record = makeNote(std::move(note));
    auto tree = editNoteTree(data_.notes, [&](const NotePtr& node) -> std::optional<NoteTree> {
        if (node->id == id) {
            return NoteTree{record};
        }
        return std::nullopt;
    });
    if (tree) {
        setNotes(std::move(*tree));
    }
}

// Edits a copy and stores it, so holders of the old record keep seeing the old values. The
// callback must leave the id alone, since putNote uses it to find the node to replace. Returns
// false when there is no such note.
bool Store::editNote(std::string_view id, const std::function<void(Note&)>& edit) {
    NotePtr present = findNoteInTree(id, data_.notes);
    // A time note may be addressed before it exists in the tree. It is created here on demand and
    // looked up again, since setNotes has replaced the tree.
    if (!present && isValidTimeNoteId(id)) {
        setNotes(materialiseTimeNote(data_.notes, id));
        present = findNoteInTree(id, data_.notes);
    }
    if (!present) {
        return false;
    }
    Note next = *present;
    edit(next);
    putNote(std::move(next));
    return true;
}

// Same copy-and-store pattern as editNote, but a missing entry is never created. Changing the id
// in the callback would make putEntry treat the copy as a different entry and leave the old one in
// place.
bool Store::editEntry(std::string_view id, const std::function<void(Entry&)>& edit) {
    const EntryPtr present = entryById(id);
    if (!present) {
        return false;
    }
    Entry next = *present;
    edit(next);
    putEntry(std::move(next));
    return true;
}

bool Store::editMedia(std::string_view id, const std::function<void(Media&)>& edit) {
    for (std::size_t cardIdx = 0; cardIdx < data_.media.size(); ++cardIdx) {
        if (data_.media[cardIdx]->id == id) {
            Media next = *data_.media[cardIdx];
            edit(next);
            // The list being walked is replaced here, which is why the method returns straight
            // away.
            setMedia(data_.media.set(cardIdx, std::make_shared<const Media>(std::move(next))));
            return true;
        }
    }
    return false;
}

int Store::subscribe(Subscriber subscriber) {
    const int token = nextToken_++;
    subscribers_.emplace(token, std::move(subscriber));
    return token;
}

void Store::unsubscribe(int token) {
    subscribers_.erase(token);
}

EntryPtr Store::entryById(std::string_view id) const {
    ensureEntryIndex();
    const auto found = entryIndex_.find(std::string(id));
    return found != entryIndex_.end() ? data_.entries[found->second] : nullptr;
}

// One walk over the tree fills three lookups: note by id, folder by note, and the list of open
// folders. The folder is handed down from parent to child, and the nearest one wins. Under a root
// for folder "a", a child without a vaultId belongs to "a"; a child with vaultId "b" belongs to
// "b", as do its descendants unless they name another.
void Store::ensureNoteCaches() const {
    if (notesCacheValid_) {
        return;
    }
    notesById_.clear();
    noteFolders_.clear();
    openFolders_.clear();
    const std::function<void(const NoteTree&, const std::optional<std::string>&)> walk =
        [&](const NoteTree& tree, const std::optional<std::string>& folder) {
            for (const NotePtr& note : tree) {
                // emplace keeps what is already there, so for a repeated id the note met first,
                // parents before children, is the one found.
                notesById_.emplace(note->id, note);
                std::optional<std::string> own = folder;
                // The root's own id decides before its vaultId is looked at, and only such roots
                // are added to the open folders.
                if (const auto vault = vaultIdOfLocalRoot(note->id)) {
                    own = std::string(*vault);
                    openFolders_.push_back(*own);
                } else if (note->vaultId) {
                    own = note->vaultId;
                }
                if (own) {
                    noteFolders_.emplace(note->id, *own);
                }
                walk(note->children, own);
            }
        };
    walk(data_.notes, std::nullopt);
    notesCacheValid_ = true;
}

NotePtr Store::noteById(std::string_view id) const {
    ensureNoteCaches();
    const auto found = notesById_.find(std::string(id));
    if (found != notesById_.end()) {
        return found->second;
    }
    // The fallback is given an empty tree, so its answer does not depend on the stored notes.
    return model::noteById(NoteTree{}, id);
}

std::string Store::noteColor(std::string_view id) const {
    return model::noteColor(data_.notes, id);
}

// Returns nullopt both for a note outside every folder and for an id the tree does not hold.
std::optional<std::string> Store::localFolderOf(std::string_view noteId) const {
    ensureNoteCaches();
    const auto found = noteFolders_.find(std::string(noteId));
    return found != noteFolders_.end() ? std::optional(found->second) : std::nullopt;
}

std::vector<std::string> Store::openFolders() const {
    ensureNoteCaches();
    return openFolders_;
}

void Store::ensureEntriesByNote() const {
    if (entriesByNoteValid_) {
        return;
    }
    entriesByNote_.clear();
    // Entries are grouped in list order, so each note's entries keep the relative order they have
    // in the model.
    for (const EntryPtr& entry : data_.entries) {
        entriesByNote_[entry->noteId].push_back(entry);
    }
    entriesByNoteValid_ = true;
}

// The reference points into the cache, which the next rebuild clears, so it must not be held
// across a change to the entries. Notes without entries share one static empty list.
const std::vector<EntryPtr>& Store::entriesOfNote(std::string_view noteId) const {
    static const std::vector<EntryPtr> none;
    ensureEntriesByNote();
    const auto found = entriesByNote_.find(std::string(noteId));
    return found != entriesByNote_.end() ? found->second : none;
}

MediaPtr Store::mediaById(std::string_view id) const {
    return findById(data_.media, id);
}

TagPtr Store::tagById(std::string_view id) const {
    return findById(data_.tags, id);
}

PropertyDefPtr Store::propertyDefById(std::string_view id) const {
    return findById(data_.propertyDefs, id);
}

// Visits every note, entry and media record. Note ids come out with parents before their children,
// the others in list order.
TagUsers Store::tagUsers(std::string_view tagId) const {
    TagUsers users;
    ensureNoteCaches();
    const std::function<void(const NoteTree&)> walk = [&](const NoteTree& tree) {
        for (const NotePtr& note : tree) {
            if (hasListed(note->tags, tagId)) {
                users.noteIds.push_back(note->id);
            }
            walk(note->children);
        }
    };
    walk(data_.notes);
    for (const EntryPtr& entry : data_.entries) {
        if (hasListed(entry->tags, tagId)) {
            users.entryIds.push_back(entry->id);
        }
    }
    for (const MediaPtr& media : data_.media) {
        if (hasListed(media->tags, tagId)) {
            users.mediaIds.push_back(media->id);
        }
    }
    return users;
}

// The index is created on first use and brought up to date with this store on every call. Callers
// get a reference to the one shared index, not a snapshot.
const MentionIndex& Store::mentionIndex() const {
    if (!mentionIndex_) {
        mentionIndex_ = std::make_unique<MentionIndex>();
    }
    mentionIndex_->update(*this);
    return *mentionIndex_;
}

// A note with no recorded owner counts as the signed-in user's own.
std::string Store::noteOwner(std::string_view noteId) const {
    const auto found = noteOwners_.find(noteId);
    return found != noteOwners_.end() ? found->second : userId_.value_or("");
}

// Folder membership comes first, so a folder note goes to its folder even when a user is signed
// in. With neither a folder nor a user the list is empty, and emitMutation then queues nothing.
std::vector<std::string> Store::spacesOfNote(std::string_view noteId) const {
    if (const auto folder = localFolderOf(noteId)) {
        return {localSpace(*folder)};
    }
    if (userId_) {
        return {std::string(kCloudSpace)};
    }
    return {};
}

// Finds which spaces must receive an event. The exact event types are tested before the general
// name prefixes because their location is read differently: a created entry carries its noteId
// inside the record, while other entry events have it in the payload or need a lookup.
std::vector<std::string> Store::spacesFor(const ChangeEvent& event) const {
    const auto noteSpaces = [this](std::optional<std::string> noteId) {
        return noteId ? spacesOfNote(*noteId) : spacesOfNote("");
    };
    const auto bucketSpaces = [this](std::string_view bucket) {
        if (const auto vault = vaultOfBucket(bucket)) {
            return std::vector<std::string>{localSpace(*vault)};
        }
        return spacesOfNote("");
    };
    const std::string_view name = event.typeName();
    std::vector<std::string> spaces;
    if (name.starts_with("note")) {
        spaces = noteSpaces(event.recordKey());
    } else if (event.type == EventType::EntryCreated) {
        spaces = noteSpaces(base::readString(carried(event, "entry"), "noteId"));
    } else if (name.starts_with("entry")) {
        auto noteId = base::readString(event.payload, "noteId");
        if (!noteId) {
            // Without a noteId in the payload the stored entry has to supply it, so such an event
            // must be resolved while the entry is still in the store.
            if (const EntryPtr entry = entryById(event.recordKey())) {
                noteId = entry->noteId;
            }
        }
        spaces = noteSpaces(noteId);
    } else if (event.type == EventType::MediaCreated) {
        spaces = bucketSpaces(base::readString(carried(event, "media"), "storageBucket").value_or(""));
    } else if (event.type == EventType::MediaDeleted) {
        // A deletion carries its bucket itself, so it resolves even after the media record is
        // gone. The other media events below read the bucket from the stored record.
        spaces = bucketSpaces(event.text("storageBucket"));
    } else if (name.starts_with("media")) {
        const MediaPtr media = mediaById(event.recordKey());
        spaces = bucketSpaces(media ? media->storageBucket : "");
    } else if (event.type == EventType::PlacementCreated) {
        const Json placement = carried(event, "placement");
        const std::string container = base::readString(placement, "containerId").value_or("");
        const std::string type = base::readString(placement, "containerType").value_or("");
        if (type == "note") {
            spaces = noteSpaces(container);
        } else if (type == "entry") {
            // A placement inside an entry belongs where that entry's note lives.
            const EntryPtr entry = entryById(container);
            spaces = noteSpaces(entry ? std::optional(entry->noteId) : std::nullopt);
        } else {
            // Any container that is neither a note nor an entry is looked up as media, and its
            // bucket decides.
            const MediaPtr media = mediaById(container);
            spaces = bucketSpaces(media ? media->storageBucket : "");
        }
    } else if (event.type == EventType::LinkCreated) {
        spaces = noteSpaces(base::readString(carried(event, "link"), "noteId"));
    } else if (event.type == EventType::LinkUpdated || event.type == EventType::LinkDeleted) {
        spaces = noteSpaces(event.text("noteId"));
    } else if (event.type == EventType::TemplateCreated) {
        spaces = noteSpaces(base::readString(carried(event, "template"), "noteId"));
    } else {
        spaces = noteSpaces(std::nullopt);
    }
    if (reachesEveryFolder(event)) {
        for (const auto& vault : openFolders()) {
            const std::string space = localSpace(vault);
            // A folder already chosen above is skipped, so the event is queued only once for each
            // space.
            if (std::find(spaces.begin(), spaces.end(), space) == spaces.end()) {
                spaces.push_back(space);
            }
        }
    }
    return spaces;
}

void Store::emitMutation(const ChangeEvent& event) {
    emitMutation(event, spacesFor(event));
}

void Store::emitMutation(const ChangeEvent& event, const std::vector<std::string>& spaces) {
    // Queuing happens at once, even inside a batch; the outbox was told of the batch and reports
    // at its end whether it was stored.
    if (outbox_) {
        for (const auto& space : spaces) {
            outbox_->enqueue(event, space);
        }
    }
    // Logging and listeners wait for batchMutations, because a refused batch must leave no trace
    // in the log or the activity marks.
    if (batchDepth_ > 0) {
        batchLog_.push_back(event);
        return;
    }
    logEvent(event);
    for (const auto& listener : mutationListeners_) {
        listener();
    }
}

void Store::logEvent(const ChangeEvent& event) {
    if (keepMutationLog_) {
        mutationEvents_.push_back(event);
        // The oldest events go first: the 501st pushes out the first.
        while (mutationEvents_.size() > kMutationLogLimit) {
            mutationEvents_.pop_front();
        }
    }
    if (eventListener_) {
        eventListener_(event);
    }
    const std::string now = clock_.nowIso();
    const std::string key = event.recordKey();
    switch (event.type) {
    case EventType::NoteCreated:
        activity_["notes"][key] = now;
        // Set on creation only, whereas the mark above is renewed by each later edit listed below.
        activity_["createdNotes"][key] = now;
        break;
    case EventType::NoteFieldUpdated:
    case EventType::NoteMoved:
    case EventType::NotePropertiesChanged:
    case EventType::NotePropertySet:
    case EventType::NoteViewDefChanged:
        activity_["notes"][key] = now;
        break;
    case EventType::EntryCreated:
    case EventType::EntryFieldUpdated:
    case EventType::EntryPropertiesChanged:
    case EventType::EntryPropertySet:
        activity_["entries"][key] = now;
        break;
    // Other events, deletions among them, leave existing marks untouched.
    default:
        break;
    }
}

std::optional<std::string> Store::activityMark(std::string_view kind, std::string_view id) const {
    const auto marks = activity_.find(kind);
    if (marks == activity_.end()) {
        return std::nullopt;
    }
    const auto mark = marks->second.find(id);
    return mark != marks->second.end() ? std::optional(mark->second) : std::nullopt;
}

// Runs the operation so that its changes are kept together or put back together. A nested call
// joins the outer batch and returns true before the outcome is known; only the outermost call
// reports whether the edit was stored.
bool Store::batchMutations(const std::function<void()>& operation) {
    if (batchDepth_ > 0) {
        operation();
        return true;
    }
    // The state to return to must be taken before the operation makes its first change.
    beforeBatch_ = data_;
    batchDepth_ = 1;
    if (outbox_) {
        outbox_->beginBatch();
    }
    operation();
    // Reset before listeners and callbacks run, so that what they emit or schedule takes effect at
    // once instead of waiting for a batch that has ended.
    batchDepth_ = 0;
    const bool stored = outbox_ ? outbox_->endBatch() : true;
    // Moved into locals, with the members cleared, so that a callback starting a batch of its own
    // begins with empty lists.
    std::vector<ChangeEvent> logged = std::move(batchLog_);
    std::vector<std::function<void()>> callbacks = std::move(batchCallbacks_);
    batchLog_.clear();
    batchCallbacks_.clear();
    StoreData before = std::move(beforeBatch_);
    beforeBatch_ = StoreData{};
    if (!stored) {
        // Nothing was deleted after all, so nothing is announced as trashed.
        pendingTrashed_.clear();
        // Subscribers are told of the collections that go back. The collected events and callbacks
        // are dropped by returning below.
        restore(before);
        setGuardNotice(std::string(kQueueFullNotice));
        log("[outbox] a bulk edit was refused and put back: this device’s storage is full");
        return false;
    }
    // Each event is logged singly, then listeners are called once for the lot: three events mean
    // three logEvent calls and one round of listeners. Callbacks run last, when the log and marks
    // are complete.
    for (const auto& event : logged) {
        logEvent(event);
    }
    if (!logged.empty()) {
        for (const auto& listener : mutationListeners_) {
            listener();
        }
    }
    for (const auto& callback : callbacks) {
        callback();
    }
    return true;
}

// Outside a batch the callback runs immediately; inside one it runs after the batch is stored, and
// never if it is refused.
void Store::whenCommitted(std::function<void()> callback) {
    if (batchDepth_ > 0) {
        batchCallbacks_.push_back(std::move(callback));
    } else {
        callback();
    }
}

void Store::notify(std::string name, Json detail) {
    // Name and detail are captured by value because the callback may run after the caller's
    // variables are gone.
    whenCommitted([this, name = std::move(name), detail = std::move(detail)] {
        const auto listeners = notificationListeners_;
        for (const auto& listener : listeners) {
            listener(name, detail);
        }
    });
}

void Store::announceTrashed(TrashedItem item) {
    pendingTrashed_.push_back(std::move(item));
    // Only the first item schedules a delivery and later ones join it: three deletions in a batch
    // give one notification with three items. Outside a batch each item is delivered before this
    // returns.
    if (pendingTrashed_.size() == 1) {
        whenCommitted([this] { deliverTrashed(); });
    }
}

void Store::deliverTrashed() {
    // The pending list is emptied before anyone is notified, so an item announced by a listener
    // starts a new delivery.
    std::vector<TrashedItem> items = std::move(pendingTrashed_);
    pendingTrashed_.clear();
    Json list = Json::array();
    std::vector<TrashedItem> own;
    for (const TrashedItem& item : items) {
        list.push_back(item.toJson());
        // Another owner's note went to that owner's trash; only the owner can bring it back.
        if (userId_ && noteOwner(item.noteId) == *userId_) {
            own.push_back(item);
        }
    }
    // When none of the items is the user's own, the earlier deletion stays the one that undo
    // offers. It is stored before the notification, so listeners can already read it.
    if (!own.empty()) {
        lastDeletion_ = LastDeletion{std::move(own), clock_.nowMs()};
    }
    notify(std::string(kTrashedNotification), Json{{"items", std::move(list)}});
}

void Store::setGuardNotice(std::string message) {
    guardNotice_ = GuardNotice{std::move(message), clock_.nowMs()};
}

void Store::log(const std::string& line) const {
    if (log_) {
        log_(line);
    }
}

std::optional<Body> Store::liveBody(const std::string& key) const {
    const auto found = liveBodies_.find(key);
    return found != liveBodies_.end() ? std::optional(found->second) : std::nullopt;
}

// The live body under the entry's id takes precedence over the stored content.
Body Store::liveEntryBody(const Entry& entry) const {
    return liveBody(entry.id).value_or(entry.content);
}

// A remote entry without a tags field keeps the tags stored here. One with an empty list does
// replace them, since an empty list is still a value.
void Store::applyRemoteEntry(Entry entry) {
    if (const EntryPtr present = entryById(entry.id); present && !entry.tags && present->tags) {
        entry.tags = present->tags;
    }
    putEntry(std::move(entry));
}

void Store::removeRemoteEntry(std::string_view id) {
    // Checked first because removeEntries notifies subscribers even when no id matches.
    if (entryById(id)) {
        removeEntries({std::string(id)});
    }
}

// Updates a note only where it already stands. False means it is unknown here or has another
// parent, and nothing was changed.
bool Store::applyRemoteNote(const Note& remote) {
    const NotePtr present = findNoteInTree(remote.id, data_.notes);
    if (!present || present->parentId != remote.parentId) {
        return false;
    }
    // Starting from the stored note keeps what is not copied below, such as its children and tags.
    Note next = *present;
    next.title = remote.title;
    next.color = remote.color;
    next.emoji = remote.emoji;
    next.content = remote.content;
    next.recurrence = remote.recurrence;
    next.properties = remote.properties;
    next.viewDef = remote.viewDef;
    next.version = remote.version;
    next.updatedAt = remote.updatedAt;
    putNote(std::move(next));
    return true;
}

void Store::applyRemoteMedia(Media media, const std::vector<Placement>& placements) {
    const std::string id = media.id;
    std::vector<MediaPtr> cards = data_.media.toVector();
    const auto present =
        std::find_if(cards.begin(), cards.end(), [&](const MediaPtr& card) { return card->id == id; });
    if (present != cards.end()) {
        // Tags and pins are this user's own; the remote row does not carry them.
        media.tags = (*present)->tags;
        media.bookmarkedAt = (*present)->bookmarkedAt;
        *present = std::make_shared<const Media>(std::move(media));
    } else {
        cards.push_back(std::make_shared<const Media>(std::move(media)));
    }
    setMedia(RecordList<Media>(cards));
    // The given placements are the full set for this media: its old ones are dropped first, so an
    // empty list leaves it placed nowhere. Placements of other media are kept.
    std::vector<PlacementPtr> kept =
        data_.placements.filter([&](const PlacementPtr& p) { return p->mediaId != id; }).toVector();
    for (const auto& placement : placements) {
        kept.push_back(std::make_shared<const Placement>(placement));
    }
    setPlacements(RecordList<Placement>(kept));
}

void Store::removeRemoteMedia(std::string_view id) {
    setMedia(data_.media.filter([&](const MediaPtr& card) { return card->id != id; }));
    setPlacements(data_.placements.filter([&](const PlacementPtr& placement) {
        // Media can itself be a container, so placements inside it go too. The type is checked
        // because a note or entry with the same id is a different container. The media that were
        // inside stay in the media list.
        const bool inside = placement->containerType != ContainerType::Note &&
                            placement->containerType != ContainerType::Entry && placement->containerId == id;
        return placement->mediaId != id && !inside;
    }));
}

void Store::pushCalUndo(CalUndoItem item) {
    calUndo_.push_back(std::move(item));
}

std::optional<CalUndoItem> Store::popCalUndo() {
    if (calUndo_.empty()) {
        return std::nullopt;
    }
    CalUndoItem item = calUndo_.back();
    calUndo_.pop_back();
    return item;
}

void Store::pushCellUndo(CellUndoItem item) {
    cellUndo_.push_back(std::move(item));
    // The newest item is at the back, so the 51st push discards the oldest at the front.
    if (cellUndo_.size() > kCellUndoLimit) {
        cellUndo_.erase(cellUndo_.begin());
    }
}

std::optional<CellUndoItem> Store::popCellUndo() {
    if (cellUndo_.empty()) {
        return std::nullopt;
    }
    CellUndoItem item = cellUndo_.back();
    cellUndo_.pop_back();
    return item;
}

// Picks the most recent undoable action. With trash and calendar both at 100, trash wins the tie;
// a cell edit at 120 would then beat both. None is returned when no candidate has a time.
UndoChoice chooseUndo(const Store& store, std::optional<std::int64_t> lastTrashAt, bool wallViewShown) {
    UndoChoice choice = UndoChoice::None;
    std::int64_t latest = 0;
    // Candidates in order of preference, so a later one wins only with a strictly newer time.
    const auto consider = [&](UndoChoice candidate, std::optional<std::int64_t> at) {
        // The first candidate with a time is taken whatever its value, so the starting 0 in latest
        // is never compared against.
        if (at && (choice == UndoChoice::None || *at > latest)) {
            choice = candidate;
            latest = *at;
        }
    };
    consider(UndoChoice::Trash, lastTrashAt);
    // While the wall view is shown, only the trash can be chosen, however recent the other edits
    // are.
    if (!wallViewShown) {
        const auto& cal = store.calUndoStack();
        const auto& cells = store.cellUndoStack();
        consider(UndoChoice::Calendar, cal.empty() ? std::nullopt : std::optional(cal.back().atMs));
        consider(UndoChoice::Cell, cells.empty() ? std::nullopt : std::optional(cells.back().atMs));
    }
    return choice;
}

// Takes the trash time from the last recorded deletion, which deliverTrashed sets only for the
// user's own items.
UndoChoice chooseUndo(const Store& store, bool wallViewShown) {
    const auto& deletion = store.lastDeletion();
    return chooseUndo(store, deletion ? std::optional(deletion->atMs) : std::nullopt, wallViewShown);
}

} // namespace tamble::model
