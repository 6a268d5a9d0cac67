#pragma once

#include "core/model/change_event.hpp"
#include "core/model/clock.hpp"
#include "core/model/collection.hpp"
#include "core/model/entry.hpp"
#include "core/model/entry_template.hpp"
#include "core/model/link.hpp"
#include "core/model/media.hpp"
#include "core/model/note.hpp"
#include "core/model/placement.hpp"
#include "core/model/property_def.hpp"
#include "core/model/record_list.hpp"
#include "core/model/tag.hpp"
#include "core/model/user_prefs.hpp"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tamble::model {

class Outbox;
class MentionIndex;

using EntryPtr = std::shared_ptr<const Entry>;
using MediaPtr = std::shared_ptr<const Media>;
using PlacementPtr = std::shared_ptr<const Placement>;
using CollectionPtr = std::shared_ptr<const Collection>;
using TagPtr = std::shared_ptr<const Tag>;
using PropertyDefPtr = std::shared_ptr<const PropertyDef>;
using LinkPtr = std::shared_ptr<const Link>;
using TemplatePtr = std::shared_ptr<const Template>;

/// The named collections of the model, as bits so a change can name several at once.
enum StoreCollection : unsigned {
    kNotesCollection = 1u << 0,
    kEntriesCollection = 1u << 1,
    kMediaCollection = 1u << 2,
    kPlacementsCollection = 1u << 3,
    kCollectionsCollection = 1u << 4,
    kTagsCollection = 1u << 5,
    kPropertyDefsCollection = 1u << 6,
    kLinksCollection = 1u << 7,
    kTemplatesCollection = 1u << 8,
    kUserPrefsCollection = 1u << 9,
};
using CollectionMask = unsigned;

/// Every collection of the model at one moment. Copying it is cheap: each collection shares its
/// records, so a copy is how a batch remembers what to put back.
struct StoreData {
    NoteTree notes;
    RecordList<Entry> entries;
    RecordList<Media> media;
    RecordList<Placement> placements;
    RecordList<Collection> collections;
    RecordList<Tag> tags;
    RecordList<PropertyDef> propertyDefs;
    RecordList<Link> links;
    RecordList<Template> templates;
    std::shared_ptr<const UserPrefs> userPrefs = std::make_shared<const UserPrefs>();
};

/// The notice an operation leaves when a rule refuses it; the interface shows it briefly.
struct GuardNotice {
    std::string message;
    std::int64_t atMs = 0;
};

/// One entry (and perhaps its new note) made on the calendar, so the undo key can take it back.
struct CalUndoItem {
    std::string entryId;
    std::string noteId;
    bool wasNewNote = false;
    std::int64_t atMs = 0;
};

/// One batch of table cell edits, kept for the undo key.
struct CellUndoItem {
    base::Json edits;
    std::int64_t atMs = 0;
};

/// Which kind of change the undo key takes back.
enum class UndoChoice { None, Trash, Calendar, Cell };

/// The notice a refused batch leaves.
inline constexpr std::string_view kQueueFullNotice =
    "Couldn’t save that, so nothing was changed. This device’s queue of unsent changes is full. Try fewer "
    "rows, or "
    "try again in a moment.";

/// One trashed note or entry as its deletion announces it, so the interface can say what went and
/// offer to bring it back.
struct TrashedItem {
    /// "notebook" or "entry".
    std::string kind;
    std::string trashId;
    std::string deletedId;
    std::string title;
    std::string color;
    /// The note the item belongs to: the deleted note itself, or the deleted entry's note.
    std::string noteId;

    base::Json toJson() const;
    friend bool operator==(const TrashedItem&, const TrashedItem&) = default;
};

/// The user's own items of the latest deletion and when they were announced; the undo key
/// restores them.
struct LastDeletion {
    std::vector<TrashedItem> items;
    std::int64_t atMs = 0;
};

/// The notification that carries a deletion's trashed items to the interface.
inline constexpr std::string_view kTrashedNotification = "tamble:trashed";

/// The records that carry one tag.
struct TagUsers {
    std::vector<std::string> noteIds;
    std::vector<std::string> entryIds;
    std::vector<std::string> mediaIds;
};

/// The model: immutable collections replaced whole on change, the announcement of every change as
/// a change event, batches that stand or fall together, and the lookups derived from it all.
class Store {
  public:
    explicit Store(Clock& clock, Outbox* outbox = nullptr);
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    Clock& clock() const { return clock_; }
    Outbox* outbox() const { return outbox_; }
    const StoreData& data() const { return data_; }
    const NoteTree& notes() const { return data_.notes; }
    const RecordList<Entry>& entries() const { return data_.entries; }

    /// Replacing collections. Each tells the subscribers which collection changed.
    void setNotes(NoteTree notes);
    void setEntries(RecordList<Entry> entries);
    void setMedia(RecordList<Media> media);
    void setPlacements(RecordList<Placement> placements);
    void setCollections(RecordList<Collection> collections);
    void setTags(RecordList<Tag> tags);
    void setPropertyDefs(RecordList<PropertyDef> defs);
    void setLinks(RecordList<Link> links);
    void setTemplates(RecordList<Template> templates);
    void setUserPrefs(UserPrefs prefs);
    /// Puts a whole earlier state back, telling subscribers only about collections that differ.
    void restore(const StoreData& data);

    /// Replaces the entry with the same id (appends it when missing) without touching the others.
    void putEntry(Entry entry);
    /// Removes the entries with these ids.
    void removeEntries(const std::set<std::string>& ids);
    /// Replaces the note with the same id in the tree.
    void putNote(Note note);
    /// Changes one note in place of the old; a time note is materialised first. False when the
    /// note does not exist.
    bool editNote(std::string_view id, const std::function<void(Note&)>& edit);
    /// Changes one entry; false when it does not exist.
    bool editEntry(std::string_view id, const std::function<void(Entry&)>& edit);
    /// Changes one card; false when it does not exist.
    bool editMedia(std::string_view id, const std::function<void(Media&)>& edit);

    using Subscriber = std::function<void(CollectionMask)>;
    int subscribe(Subscriber subscriber);
    void unsubscribe(int token);

    // Derived lookups, cached until the collections they come from change.
    EntryPtr entryById(std::string_view id) const;
    /// The note by id; a time-note id not in the tree gives a made-up node.
    NotePtr noteById(std::string_view id) const;
    std::string noteColor(std::string_view id) const;
    /// The vault a note lives in, if any.
    std::optional<std::string> localFolderOf(std::string_view noteId) const;
    /// The vaults whose roots are open.
    std::vector<std::string> openFolders() const;
    /// A note's entries in list order.
    const std::vector<EntryPtr>& entriesOfNote(std::string_view noteId) const;
    MediaPtr mediaById(std::string_view id) const;
    TagPtr tagById(std::string_view id) const;
    PropertyDefPtr propertyDefById(std::string_view id) const;
    /// The notes, entries and cards that carry the tag.
    TagUsers tagUsers(std::string_view tagId) const;
    /// Where bodies name notes and tags, brought up to date with the notes, entries and tags.
    const MentionIndex& mentionIndex() const;

    /// The owner of a note, as the account's rows say; notes not named there belong to the
    /// signed-in user (nobody, the empty string, when signed out).
    void setNoteOwner(std::string noteId, std::string userId) {
        noteOwners_[std::move(noteId)] = std::move(userId);
    }
    std::string noteOwner(std::string_view noteId) const;

    // Who is working: the signed-in user (cloud) and the home vault (local mode).
    void setSignedIn(std::optional<std::string> userId) { userId_ = std::move(userId); }
    const std::optional<std::string>& signedInUser() const { return userId_; }
    void setHomeVault(std::optional<std::string> vaultId) { homeVault_ = std::move(vaultId); }
    const std::optional<std::string>& homeVault() const { return homeVault_; }
    bool localMode() const { return !userId_ && homeVault_.has_value(); }

    /// Announces one change: queued at once under the spaces of the record it names (or the given
    /// spaces, for a record that is already gone), logged now or at the end of the batch.
    void emitMutation(const ChangeEvent& event);
    void emitMutation(const ChangeEvent& event, const std::vector<std::string>& spaces);
    /// The spaces an event is filed under: the record's vault, else the cloud when signed in, plus
    /// every open vault for renames and deletions of tags and property definitions.
    std::vector<std::string> spacesFor(const ChangeEvent& event) const;
    /// The spaces of a note's events while it still exists.
    std::vector<std::string> spacesOfNote(std::string_view noteId) const;

    /// Runs the operation as one batch; nested calls join the outer one. When the outbox refuses
    /// the batch, every collection goes back to how it was, nothing is logged, no whenCommitted
    /// callback runs, the guard notice is set, and the answer is false.
    bool batchMutations(const std::function<void()>& operation);
    void whenCommitted(std::function<void()> callback);
    bool currentBatch() const { return batchDepth_ > 0; }

    /// Keep the last 500 logged events for mutationEvents(). Off unless asked for: an edit of a
    /// long note carries its whole body, and 500 of those held the body 500 times over.
    void keepMutationLog() { keepMutationLog_ = true; }
    /// The last 500 logged events, oldest first, once keepMutationLog was called.
    const std::deque<ChangeEvent>& mutationEvents() const { return mutationEvents_; }
    void clearMutationEvents() { mutationEvents_.clear(); }
    /// Called after events are logged, so delivery loops can wake.
    void onMutationsLogged(std::function<void()> listener) {
        mutationListeners_.push_back(std::move(listener));
    }
    /// Told each event as it is logged (after its batch, for a batch), e.g. to tell which notes an
    /// open page shows have changed.
    void onEventLogged(std::function<void(const ChangeEvent&)> listener) {
        eventListener_ = std::move(listener);
    }
    /// The local activity time (ISO) of a record under "notes", "createdNotes" or "entries".
    std::optional<std::string> activityMark(std::string_view kind, std::string_view id) const;

    /// Tells the interface something by name ("tamble:trashed", "tamble:tag-merged" …). Inside a
    /// batch the notification waits until the batch is logged, and a refused batch sends none.
    void notify(std::string name, base::Json detail);
    using NotificationListener = std::function<void(const std::string& name, const base::Json& detail)>;
    void onNotification(NotificationListener listener) {
        notificationListeners_.push_back(std::move(listener));
    }

    /// Announces a trashed note or entry. A batch's announcements go out together once it is
    /// logged, as one "tamble:trashed" with the list `items`; the user's own items (of notes the
    /// signed-in user owns) become the last deletion.
    void announceTrashed(TrashedItem item);
    const std::optional<LastDeletion>& lastDeletion() const { return lastDeletion_; }
    void forgetLastDeletion() { lastDeletion_.reset(); }

    void setGuardNotice(std::string message);
    const std::optional<GuardNotice>& guardNotice() const { return guardNotice_; }

    /// Log lines ("[area] …").
    void onLog(std::function<void(const std::string&)> log) { log_ = std::move(log); }
    void log(const std::string& line) const;

    // The live edit buffer: bodies being typed, keyed by entry id or "__note__:" and the note id.
    void setLiveBody(std::string key, Body body) { liveBodies_[std::move(key)] = std::move(body); }
    void clearLiveBody(const std::string& key) { liveBodies_.erase(key); }
    std::optional<Body> liveBody(const std::string& key) const;
    const std::map<std::string, Body>& liveBodies() const { return liveBodies_; }
    static std::string noteEditKey(std::string_view noteId) { return "__note__:" + std::string(noteId); }
    /// The body an entry shows: the one being typed, else the stored one.
    Body liveEntryBody(const Entry& entry) const;

    // Changes that arrived from elsewhere: already stored, so they announce nothing.
    void applyRemoteEntry(Entry entry);
    void removeRemoteEntry(std::string_view id);
    /// Takes the remote note's shared fields when the note is here under the same parent; answers
    /// false (changing nothing) otherwise, so the caller refreshes the tree instead.
    bool applyRemoteNote(const Note& note);
    void applyRemoteMedia(Media media, const std::vector<Placement>& placements);
    void removeRemoteMedia(std::string_view id);

    // Undo stacks.
    void pushCalUndo(CalUndoItem item);
    std::optional<CalUndoItem> popCalUndo();
    const std::vector<CalUndoItem>& calUndoStack() const { return calUndo_; }
    void pushCellUndo(CellUndoItem item);
    std::optional<CellUndoItem> popCellUndo();
    const std::vector<CellUndoItem>& cellUndoStack() const { return cellUndo_; }

  private:
    template <class Value> void replace(Value StoreData::*member, Value value, StoreCollection bit);
    void deliverTrashed();
    void changed(CollectionMask mask);
    void logEvent(const ChangeEvent& event);
    void ensureEntryIndex() const;
    void ensureNoteCaches() const;
    void ensureEntriesByNote() const;

    Clock& clock_;
    Outbox* outbox_;
    StoreData data_;
    std::map<int, Subscriber> subscribers_;
    int nextToken_ = 1;
    std::optional<std::string> userId_;
    std::optional<std::string> homeVault_;

    int batchDepth_ = 0;
    StoreData beforeBatch_;
    std::vector<ChangeEvent> batchLog_;
    std::vector<std::function<void()>> batchCallbacks_;

    std::deque<ChangeEvent> mutationEvents_;
    bool keepMutationLog_ = false;
    std::function<void(const ChangeEvent&)> eventListener_;
    std::vector<std::function<void()>> mutationListeners_;
    std::map<std::string, std::map<std::string, std::string, std::less<>>, std::less<>> activity_;
    std::optional<GuardNotice> guardNotice_;
    std::function<void(const std::string&)> log_;
    std::map<std::string, Body> liveBodies_;
    std::vector<CalUndoItem> calUndo_;
    std::vector<CellUndoItem> cellUndo_;
    std::map<std::string, std::string, std::less<>> noteOwners_;
    std::vector<NotificationListener> notificationListeners_;
    std::vector<TrashedItem> pendingTrashed_;
    std::optional<LastDeletion> lastDeletion_;
    mutable std::unique_ptr<MentionIndex> mentionIndex_;

    // Derived caches: each remembers the collection it was built from and is rebuilt on change.
    mutable bool entryIndexValid_ = false;
    mutable std::unordered_map<std::string, std::size_t> entryIndex_;
    mutable NoteTree notesCachedFor_;
    mutable bool notesCacheValid_ = false;
    mutable std::unordered_map<std::string, NotePtr> notesById_;
    mutable std::unordered_map<std::string, std::string> noteFolders_;
    mutable std::vector<std::string> openFolders_;
    mutable bool entriesByNoteValid_ = false;
    mutable std::unordered_map<std::string, std::vector<EntryPtr>> entriesByNote_;
};

/// What the undo key takes back: the most recent of the last deletion, the last calendar creation
/// and the last cell batch (the latter two not while the calendar's wall view shows), preferring
/// trash, then calendar, then cell on equal times.
UndoChoice chooseUndo(const Store& store, std::optional<std::int64_t> lastTrashAt, bool wallViewShown);
/// The same, with the store's own last deletion.
UndoChoice chooseUndo(const Store& store, bool wallViewShown);

} // namespace tamble::model
