/*
 * Creates, edits, moves and deletes notes by putting a changed tree into the store and then
 * emitting events that describe the change; only a transplant emits none. A move or a refile first
 * decides whether and where the note may go, then both hand over to one helper that swaps the
 * tree. Plain field edits share another helper, which announces only what the store accepted.
 * Notes filed on a day follow the dates of their entries, so moving a note can date or create an
 * entry, and a new repeat rule can move the note. Facts that depend on the old place or title are
 * read before the tree or the note changes.
 */
#include "core/model/note_operations.hpp"

#include "core/base/ids.hpp"
#include "core/base/unicode.hpp"
#include "core/base/uuid.hpp"
#include "core/base/vault_path.hpp"
#include "core/model/body_merge.hpp"
#include "core/model/calendar_tree.hpp"
#include "core/model/entry_operations.hpp"
#include "core/model/mention_index.hpp"
#include "core/model/note_classes.hpp"
#include "core/model/note_lookups.hpp"
#include "core/model/note_tree.hpp"
#include "core/model/occurrences.hpp"
#include "core/model/outbox.hpp"
#include "core/model/reserved_ids.hpp"
#include "core/model/time_note.hpp"
#include "core/model/trash.hpp"

#include <algorithm>
#include <set>

namespace tamble::model {

using base::Json;

namespace {

// The date text of a day note's id. An id of any other level, such as a month, gives nothing just
// as an unparsable id does, so callers can tell a day from the other time notes.
std::optional<std::string> dayOfNoteId(std::string_view id) {
    const auto parsed = parseTimeNoteId(id);
    if (!parsed || parsed->level != TimeLevel::Day) {
        return std::nullopt;
    }
    return base::CalendarDate{parsed->year, parsed->month, parsed->day}.toString();
}

bool isDayNoteId(std::string_view id) {
    return dayOfNoteId(id).has_value();
}

// True for a note that came from Google Calendar and for the root that holds such notes. A null
// note counts as not mirrored, so callers may pass a failed lookup straight in.
bool mirrorsGoogle(const NotePtr& note) {
    return note && (note->source == RecordSource::Gcal || note->id == kGcalRootId);
}

// Both ends of a range count: an entry from 2024-03-10 to 2024-03-12 is on the 10th, 11th and
// 12th. Dates are compared as text, which holds only for a year-first, zero-padded form. An
// undated entry is on no day.
bool entryIsOn(const Entry& entry, std::string_view day) {
    if (entry.date.empty()) {
        return false;
    }
    return entry.date == day || (entry.dateEnd && entry.date <= day && day <= *entry.dateEnd);
}

// Takes the note out of the tree and appends it under the parent (materialised when it is a time
// note), announcing the move; a move to the top level also pins the note.
void relocate(Store& store, const NotePtr& note, const std::optional<std::string>& parentId) {
    // The vault is looked up here, while the store still has the note in its old place; after the
    // tree is swapped the answer could differ.
    const bool toDay = parentId && isDayNoteId(*parentId);
    const auto folder = store.localFolderOf(note->id);
    NoteTree tree = removeNoteFromTree(store.notes(), note->id);
    // A day may have no node in the tree yet, and inserting under a missing parent leaves the tree
    // unchanged, which would lose the note just taken out.
    if (parentId && isTimeNoteId(*parentId)) {
        tree = materialiseTimeNote(tree, *parentId);
    }
    // The copy keeps its children, so the whole subtree travels with the note.
    Note moved = *note;
    moved.parentId = parentId;
    // Only a vault note filed on a day remembers its vault; elsewhere its place says it.
    moved.vaultId = toDay && folder ? folder : std::nullopt;
    const bool toTop = !parentId;
    if (toTop) {
        moved.bookmarkedAt = std::optional<double>(static_cast<double>(store.clock().nowMs()));
    }
    store.setNotes(insertNoteInTree(tree, makeNote(std::move(moved)), parentId));
    store.emitMutation(events::noteMoved(note->id, parentId));
    if (toTop) {
        store.emitMutation(events::notePrefUpdated(
            note->id, Json{{"bookmarkedAt", static_cast<double>(store.clock().nowMs())}}));
    }
}

// `fields` and `apply` must describe the same change: one is announced, the other alters the
// stored note. Nothing is emitted when the store finds nothing to edit. `base` and
// `baseFromEditor` travel with the event for content edits; other callers leave them at their
// defaults.
void writeNote(Store& store, std::string_view noteId, Json fields, const std::function<void(Note&)>& apply,
               std::optional<Json> base = std::nullopt, bool baseFromEditor = false) {
    if (store.editNote(noteId, apply)) {
        model::ChangeEvent event = events::noteFieldUpdated(noteId, std::move(fields), std::move(base));
        event.baseFromEditor = baseFromEditor;
        store.emitMutation(event);
    }
}

// Makes a note with a fixed id unless the tree already holds it, so repeated calls neither
// duplicate it nor emit again. An existing note is left as it is, even if its title or view
// differs from the arguments.
void ensureSystemNote(Store& store, std::string_view id, std::string_view title,
                      std::optional<Json> viewDef) {
    if (findNoteInTree(id, store.notes())) {
        return;
    }
    const auto parent = defaultParent(store);
    Note note;
    note.id = std::string(id);
    note.title = std::string(title);
    note.parentId = parent;
    note.viewDef = viewDef;
    store.setNotes(insertNoteInTree(store.notes(), makeNote(note), parent));
    // The parent is always stated here, as null at the top level, while the view is included only
    // when there is one.
    Json summary = events::noteSummary(id, title);
    summary["parentId"] = parent ? Json(*parent) : Json(nullptr);
    if (viewDef) {
        summary["viewDef"] = *viewDef;
    }
    store.emitMutation(events::noteCreated(std::move(summary)));
}

} // namespace

std::optional<std::string> googleGuard(const Store&, std::string_view) {
    return std::nullopt;
}

// Local mode requires a home vault to be set, since it is dereferenced without a check.
std::optional<std::string> defaultParent(const Store& store) {
    if (store.localMode()) {
        return base::localRootNoteId(*store.homeVault());
    }
    return std::nullopt;
}

// The parent falls back to the default one, and a time note is given a node before the colour
// lookup and the insertion, both of which work on that same tree. Creation is announced before the
// display preferences, so the note is known by the time they refer to it.
std::string createNote(Store& store, const NoteCreation& creation) {
    const auto parent = creation.parentId ? creation.parentId : defaultParent(store);
    NoteTree tree = store.notes();
    if (parent && isTimeNoteId(*parent)) {
        tree = materialiseTimeNote(tree, *parent);
    }
    Note note;
    note.id = base::mintUuid();
    note.title = "Blank";
    note.parentId = parent;
    note.color = newNoteColor(tree, parent ? std::optional<std::string_view>(*parent) : std::nullopt);
    note.showOnCal = true;
    // Only a day needs the vault written on the note, because under a vault root the place already
    // tells it. The caller's vault wins, then the home vault in local mode, else none.
    if (parent && isDayNoteId(*parent)) {
        note.vaultId =
            creation.vaultId ? creation.vaultId : (store.localMode() ? store.homeVault() : std::nullopt);
    }
    if (!creation.parentId) {
        note.bookmarkedAt = std::optional<double>();
    }
    store.setNotes(insertNoteInTree(tree, makeNote(note), parent));
    Json summary{{"id", note.id}};
    if (parent) {
        summary["parentId"] = *parent;
    }
    summary["title"] = note.title;
    base::writeOptional(summary, "color", note.color);
    store.emitMutation(events::noteCreated(std::move(summary)));
    Json prefs{{"showOnCal", true}};
    // This tests the parent the caller gave, not the one in use: a note put under the home vault
    // by default also gets the null bookmark.
    if (!creation.parentId) {
        prefs["bookmarkedAt"] = nullptr;
    }
    store.emitMutation(events::notePrefUpdated(note.id, std::move(prefs)));
    return note.id;
}

void ensureJotsNote(Store& store) {
    ensureSystemNote(store, kJotsNoteId, kJotsNoteTitle, std::nullopt);
}

void ensureAllNote(Store& store) {
    ensureSystemNote(store, kAllNoteId, kAllNoteTitle, kAllNoteView);
}

// Works in three stages: gather what depends on the note still being in place, take everything out
// of the store, then announce it. An unknown id does nothing. `note` keeps the removed note alive,
// so its title can still be read for the trash announcement.
void deleteNote(Store& store, const NoteDeletionRequest& request) {
    const NotePtr note = findNoteInTree(request.noteId, store.notes());
    if (!note) {
        return;
    }
    // Spaces, trash eligibility and shown colour come from the store's present state, so they must
    // be read before the removal. The colour may be inherited from an ancestor that cannot be
    // reached afterwards.
    const std::vector<std::string> spaces = store.spacesOfNote(request.noteId);
    const bool trashed = request.trashId && keepsTrashItem(store, request.noteId);
    const std::string color = store.noteColor(request.noteId);
    // The list includes the note itself, so its own entries and placements are covered along with
    // those of its descendants.
    const auto noteIds = collectAllDescendantIds(request.noteId, store.notes());
    const std::set<std::string> notes(noteIds.begin(), noteIds.end());
    std::set<std::string> entries;
    for (const auto& id : noteIds) {
        for (const EntryPtr& entry : store.entriesOfNote(id)) {
            entries.insert(entry->id);
        }
    }
    std::vector<std::string> removedPlacements;
    // A placement goes when its container is one of the removed notes or entries. The filter also
    // notes the ids it drops, since each of them is announced separately at the end.
    const auto placements = store.data().placements.filter([&](const PlacementPtr& placement) {
        const bool inside =
            (placement->containerType == ContainerType::Note && notes.contains(placement->containerId)) ||
            (placement->containerType == ContainerType::Entry && entries.contains(placement->containerId));
        if (inside) {
            removedPlacements.push_back(placement->id);
        }
        return !inside;
    });
    store.setNotes(removeNoteFromTree(store.notes(), request.noteId));
    store.removeEntries(entries);
    store.setPlacements(placements);
    // The outbox is told of the notes and entries alike before the deletion event is emitted.
    if (store.outbox()) {
        std::vector<std::string> gone(noteIds.begin(), noteIds.end());
        gone.insert(gone.end(), entries.begin(), entries.end());
        store.outbox()->markDeletedHere(gone);
    }
    events::NoteDeletion deletion;
    deletion.trashId = request.trashId;
    deletion.mediaIds = request.mediaIds;
    store.emitMutation(events::noteDeleted(request.noteId, deletion), spaces);
    if (trashed) {
        store.announceTrashed({"notebook", *request.trashId, note->id, note->title, color, note->id});
    }
    for (const auto& id : removedPlacements) {
        store.emitMutation(events::placementDeleted(id), spaces);
    }
}

// Checks run from the note and target themselves to the vault rules, and nothing is changed until
// all have passed. Some refusals are silent; those about vaults leave a notice for the user.
// Without a parent the target is the default one, so in local mode a note dropped at the top lands
// under the home vault's root.
void moveNote(Store& store, std::string_view noteId, std::optional<std::string> newParentId) {
    const NotePtr note = findNoteInTree(noteId, store.notes());
    if (!note || isTimeNoteId(noteId) || noteId == kCalendarRootId) {
        return;
    }
    const auto target = newParentId ? newParentId : defaultParent(store);
    const auto day = target ? dayOfNoteId(*target) : std::nullopt;
    // Of the time notes only days take notes; the calendar root and the other levels are refused.
    if (target && (*target == kCalendarRootId || (isTimeNoteId(*target) && !day))) {
        return;
    }
    // Taking the note out for a parent that is not there would drop it from the tree.
    if (target && !day && !findNoteInTree(*target, store.notes())) {
        return;
    }
    if (mirrorsGoogle(note) || (target && mirrorsGoogle(store.noteById(*target)))) {
        return;
    }
    // Dropping a note on the day it is already filed on must go on, because it may have no entry
    // on that day yet.
    if (!day && note->parentId == target) {
        return;
    }
    // The subtree list contains the note too, so this refuses both a move into itself and one
    // below itself, either of which would cut the branch off from the tree.
    if (target) {
        const auto subtree = collectAllDescendantIds(noteId, store.notes());
        if (std::find(subtree.begin(), subtree.end(), *target) != subtree.end()) {
            return;
        }
    }
    const auto noteFolder = store.localFolderOf(noteId);
    if (day && noteFolder && noteFolder != store.homeVault()) {
        store.setGuardNotice(std::string(kHomeFolderDayMessage));
        return;
    }
    std::optional<std::string> targetFolder;
    if (target) {
        // A vault root names its vault directly. A day belongs to no vault, so it takes over the
        // note's own and the two comparisons below pass; other targets are looked up by place. At
        // the top level it stays empty, so a vault note is refused there.
        if (const auto vault = vaultIdOfLocalRoot(*target)) {
            targetFolder = std::string(*vault);
        } else {
            targetFolder = day ? noteFolder : store.localFolderOf(*target);
        }
    }
    if (noteFolder.has_value() != targetFolder.has_value()) {
        store.setGuardNotice(std::string(kNoteSpaceMessage));
        return;
    }
    if (noteFolder && noteFolder != targetFolder) {
        store.setGuardNotice(std::string(kTwoFoldersMessage));
        return;
    }
    if (day) {
        // A note on a day follows its entries, so the drop dates an entry rather than the note.
        const auto& entries = store.entriesOfNote(noteId);
        const bool onDay = std::any_of(entries.begin(), entries.end(),
                                       [&](const EntryPtr& e) { return entryIsOn(*e, *day); });
        if (!onDay) {
            std::vector<EntryPtr> dated;
            std::copy_if(entries.begin(), entries.end(), std::back_inserter(dated),
                         [](const EntryPtr& e) { return !e->date.empty(); });
            // With exactly one dated entry, and that one not generated, it is clear what the drop
            // should re-date. With none, several or a generated one, a new entry is made on the
            // day and the existing ones keep their dates.
            if (dated.size() == 1 && !dated[0]->generated.value_or(false)) {
                const auto from = base::CalendarDate::parse(dated[0]->date);
                const auto to = base::CalendarDate::parse(*day);
                std::optional<std::string> end;
                if (from && to && dated[0]->dateEnd) {
                    if (const auto oldEnd = base::CalendarDate::parse(*dated[0]->dateEnd)) {
                        // The end shifts by as many days as the start, keeping the length: an
                        // entry from 2024-03-10 to 2024-03-12 dropped on 2024-03-15 shifts by 5
                        // and ends on 2024-03-17. If a date cannot be parsed, the end is dropped.
                        end = oldEnd->addDays(to->toDays() - from->toDays()).toString();
                    }
                }
                updateEntryDate(store, dated[0]->id, {*day, end});
            } else {
                EntryCreation creation;
                creation.noteId = std::string(noteId);
                creation.date = *day;
                createEntry(store, creation);
            }
        }
        // Changing an entry can replace the tree or already refile the note, so it is looked up
        // again and moved only if it is not on the day yet. The older pointer could put stale data
        // back.
        const NotePtr now = findNoteInTree(noteId, store.notes());
        if (now && now->parentId != target) {
            relocate(store, now, target);
        }
        return;
    }
    relocate(store, note, target);
}

// Acts only on a note whose parent is a day, and leaves it there while any of its entries still
// covers that day.
void refileNote(Store& store, std::string_view noteId, std::optional<std::string> date) {
    const NotePtr note = findNoteInTree(noteId, store.notes());
    if (!note || !note->parentId) {
        return;
    }
    const auto parentDay = dayOfNoteId(*note->parentId);
    if (!parentDay) {
        return;
    }
    const auto& entries = store.entriesOfNote(noteId);
    if (std::any_of(entries.begin(), entries.end(),
                    [&](const EntryPtr& e) { return entryIsOn(*e, *parentDay); })) {
        return;
    }
    // A given date wins over the entries. Otherwise a note left with entries on 2024-05-09 and
    // 2024-05-04 goes to the 4th. With no dated entry, or a date that does not parse, the note
    // stays put.
    std::optional<std::string> target = date && !date->empty() ? date : std::nullopt;
    if (!target) {
        for (const EntryPtr& entry : entries) {
            if (!entry->date.empty() && (!target || entry->date < *target)) {
                target = entry->date;
            }
        }
    }
    const auto parsed = target ? base::CalendarDate::parse(*target) : std::nullopt;
    if (!parsed) {
        return;
    }
    const std::string dayId = dayNoteId(*parsed);
    if (dayId != note->parentId) {
        relocate(store, note, dayId);
    }
}

// Checks come first, so a refusal leaves the store untouched. Unlike a normal move there is no
// default parent and no notice: no parent means the top level.
void transplantNote(Store& store, const NoteTransplant& transplant) {
    const NotePtr note = findNoteInTree(transplant.noteId, store.notes());
    const auto& parent = transplant.newParentId;
    if (!note || (parent && !isTimeNoteId(*parent) && !findNoteInTree(*parent, store.notes()))) {
        return;
    }
    const auto subtree = collectAllDescendantIds(transplant.noteId, store.notes());
    if (parent && std::find(subtree.begin(), subtree.end(), *parent) != subtree.end()) {
        return;
    }
    // The moved notes take their new bodies and forget the vault they were filed from.
    const std::function<NotePtr(const NotePtr&)> rebuild = [&](const NotePtr& node) {
        Note next = *node;
        next.vaultId.reset();
        if (const auto body = transplant.noteContent.find(next.id); body != transplant.noteContent.end()) {
            next.content = body->second;
        }
        for (NotePtr& child : next.children) {
            child = rebuild(child);
        }
        return makeNote(std::move(next));
    };
    Note moved = *rebuild(note);
    moved.parentId = parent;
    // The rebuild cleared the vault on every moved note; only the top one gets a new one, and only
    // on a day, since its descendants are placed by it.
    if (parent && isDayNoteId(*parent)) {
        moved.vaultId = transplant.vaultId;
    }
    NoteTree tree = removeNoteFromTree(store.notes(), transplant.noteId);
    if (parent && isTimeNoteId(*parent)) {
        tree = materialiseTimeNote(tree, *parent);
    }
    store.setNotes(insertNoteInTree(tree, makeNote(std::move(moved)), parent));
    const std::set<std::string> moving(subtree.begin(), subtree.end());
    for (const auto& [entryId, body] : transplant.entryContent) {
        const EntryPtr entry = store.entryById(entryId);
        // Bodies for entries outside the moved subtree, or for entries that no longer exist, are
        // passed over.
        if (entry && moving.contains(entry->noteId)) {
            const Body& newBody = body;
            store.editEntry(entryId, [&newBody](Entry& changed) { changed.content = newBody; });
        }
    }
}

namespace {

// Links to the note that show its old title show the new one; a link showing other text keeps
// it. Answers whether any link changed.
bool retitleLinks(Json& node, std::string_view noteId, const std::string& oldTitle, std::string_view title) {
    // `oldTitle` must already be in lower case, because only the link's side is lowered here. With
    // an old title of "Work", a link showing "WORK" is changed and one showing "my job" is not.
    // The tree is edited in place.
    if (!node.is_object()) {
        return false;
    }
    if (node.value("type", "") == "noteLink") {
        const auto attrs = node.find("attrs");
        if (attrs == node.end() || !attrs->is_object() || attrs->value("noteId", "") != noteId ||
            base::toLower(attrs->value("title", "")) != oldTitle) {
            return false;
        }
        (*attrs)["title"] = title;
        return true;
    }
    bool changed = false;
    if (const auto content = node.find("content"); content != node.end() && content->is_array()) {
        for (Json& child : *content) {
            // The call stands before `||` on purpose: the other way round, the first changed link
            // would stop the later siblings from being visited.
            changed = retitleLinks(child, noteId, oldTitle, title) || changed;
        }
    }
    return changed;
}

// Works on a copy of the body's tree and gives nothing for a missing body, a plain text one or one
// without a matching link, so callers write only real changes.
std::optional<Body> retitledBody(const Body* body, std::string_view noteId, const std::string& oldTitle,
                                 std::string_view title) {
    if (!body || body->isText()) {
        return std::nullopt;
    }
    Json tree = body->tree();
    if (!retitleLinks(tree, noteId, oldTitle, title)) {
        return std::nullopt;
    }
    return Body::fromTree(std::move(tree));
}

// The bodies that link to a retitled note say its new title, each an edit of its own that is
// written like any other.
void followTitleInLinks(Store& store, std::string_view noteId, const std::string& oldTitle,
                        std::string_view title) {
    // The links are held in a list of their own, as the writes in the loop can change the index.
    // Each source is read afresh, so a body with several links is edited from its latest state.
    const std::vector<Mention> links = store.mentionIndex().byTarget(MentionKind::NoteLink, noteId);
    const std::string wasTitle = base::toLower(oldTitle);
    for (const Mention& link : links) {
        if (link.location == kNoteLocation) {
            const NotePtr source = store.noteById(link.sourceNoteId);
            const Body* content = source && source->content ? &*source->content : nullptr;
            if (auto body = retitledBody(content, noteId, wasTitle, title)) {
                updateNoteContent(store, link.sourceNoteId, *body);
            }
        } else if (const EntryPtr entry = store.entryById(link.location)) {
            if (auto body = retitledBody(&entry->content, noteId, wasTitle, title)) {
                updateEntryContent(store, link.location, *body);
            }
        }
    }
}

} // namespace

// The old title is copied before the write, and links are followed after it. An empty old title is
// skipped because it would match links that carry no title at all.
void updateNoteTitle(Store& store, std::string_view noteId, std::string_view title) {
    const NotePtr note = findNoteInTree(noteId, store.notes());
    if (mirrorsGoogle(note)) {
        store.setGuardNotice(std::string(kGcalNamesMessage));
        return;
    }
    const std::string oldTitle = note ? note->title : std::string();
    writeNote(store, noteId, Json{{"title", title}},
              [&](Note& changed) { changed.title = std::string(title); });
    if (note && !oldTitle.empty() && oldTitle != title) {
        followTitleInLinks(store, noteId, oldTitle, title);
    }
}

// Empty text clears the emoji: the note holds none and the event says null rather than an empty
// string.
void updateNoteEmoji(Store& store, std::string_view noteId, std::string_view emoji) {
    const auto value = emoji.empty() ? std::nullopt : std::optional(std::string(emoji));
    writeNote(store, noteId, Json{{"emoji", value ? Json(*value) : Json(nullptr)}},
              [&](Note& changed) { changed.emoji = value; });
}

void updateNoteColor(Store& store, std::string_view noteId, std::string_view color) {
    const auto value = color.empty() ? std::nullopt : std::optional(std::string(color));
    writeNote(store, noteId, Json{{"color", value ? Json(*value) : Json(nullptr)}},
              [&](Note& changed) { changed.color = value; });
}

// The stored time and content are passed on together with the caller's base to settle what to
// write. The note takes the resulting content, which need not be the argument, and the event
// carries the same content with the resulting base.
void updateNoteContent(Store& store, std::string_view noteId, const Body& content, std::optional<Json> base) {
    const NotePtr note = store.noteById(noteId);
    if (!note) {
        return;
    }
    const Json present{{"updatedAt", note->updatedAt ? Json(*note->updatedAt) : Json(nullptr)},
                       {"content", note->content ? note->content->toJson() : Json(nullptr)}};
    const ContentToStore update = contentToStore(base, present, content);
    writeNote(
        store, noteId, Json{{"content", update.content.toJson()}},
        [&](Note& changed) { changed.content = update.content; }, update.base, baseGiven(base));
}

void updateNoteRecurrence(Store& store, std::string_view noteId,
                          const std::optional<Recurrence>& recurrence) {
    if (isTimeNoteId(noteId)) {
        store.setGuardNotice(std::string(kDaysListDatedMessage));
        return;
    }
    if (!store.editNote(noteId, [&](Note& note) { note.recurrence = recurrence; })) {
        return;
    }
    // The rule must be stored before the occurrences are brought in line with it, and refiling
    // comes last because it reads the dates of the resulting entries.
    reconcileRecurringEntries(store, noteId);
    store.emitMutation(events::noteFieldUpdated(
        noteId, Json{{"recurrence", recurrence ? recurrence->toJson() : Json(nullptr)}}));
    refileNote(store, noteId);
}

// `at` counts only when pinning and defaults to the present moment; unpinning stores and announces
// null.
void updateNoteBookmarked(Store& store, std::string_view noteId, bool pin, std::optional<double> at) {
    const std::optional<double> value =
        pin ? std::optional(at.value_or(static_cast<double>(store.clock().nowMs()))) : std::nullopt;
    if (store.editNote(noteId, [&](Note& note) { note.bookmarkedAt = value; })) {
        store.emitMutation(
            events::notePrefUpdated(noteId, Json{{"bookmarkedAt", value ? Json(*value) : Json(nullptr)}}));
    }
}

// The record is popped first, so each call takes back one creation further and false means none is
// left. The note goes after its entry, and without a trash id, so it is not announced as trashed.
bool undoLastCalCreation(Store& store) {
    const auto item = store.popCalUndo();
    if (!item) {
        return false;
    }
    deleteEntry(store, {{item->entryId}});
    if (item->wasNewNote) {
        deleteNote(store, {item->noteId});
    }
    return true;
}

} // namespace tamble::model
