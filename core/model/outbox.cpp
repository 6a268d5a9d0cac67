/*
 * Keeps an ordered list of change events for one owner, mirrored to LocalStorage, beside a second
 * list of dead entries that delivery gave up on. Events come in through enqueue, which folds them
 * into the newest entry or appends them, and they leave through acknowledge or, in the cloud
 * space, through repeated calls of fail. Held dead entries wait for a refused creation:
 * holdDependents parks them behind it, and unhold or revive puts them back at the front. A batch
 * postpones writes of the live queue but not of the dead list. When fail or holdDependents moves
 * an entry to the dead list, that list is written before the live queue, so an interruption
 * between the two repeats the entry rather than losing it.
 */
#include "core/model/outbox.hpp"

#include "core/base/release_later.hpp"

#include <algorithm>
#include <iterator>

namespace tamble::model {

using base::Json;

namespace {

// The owner is appended to these prefixes to form the storage key. Changing either one leaves
// queues already on the device where load no longer looks.
constexpr std::string_view kQueuePrefix = "tovak-outbox:v1:";
constexpr std::string_view kDeadPrefix = "tovak-outbox:v1:dead:";

// Builds the text from the last digit to the first: 71 gives 'z' for the remainder 35, then '1' in
// front, so "1z". The loop tests at its end so that 0 still yields "0".
std::string base36(std::uint64_t value) {
    constexpr std::string_view digits = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string text;
    do {
        text.insert(text.begin(), digits[value % 36]);
        value /= 36;
    } while (value > 0);
    return text;
}

// The record-id field of the event types whose long runs are stored compactly.
std::optional<std::string_view> runField(EventType type) {
    // A type left out here, such as a creation or NoteDeleted, can't join a run and is stored
    // entry by entry. The name returned must be the payload key that holds the record id, because
    // decodeQueue writes the id back under it.
    switch (type) {
    case EventType::EntryFieldUpdated:
    case EventType::EntryPropertiesChanged:
    case EventType::EntryPropertySet:
    case EventType::EntryTagsChanged:
    case EventType::EntryTagSet:
    case EventType::EntryDeleted:
        return "entryId";
    case EventType::NoteFieldUpdated:
    case EventType::NotePropertiesChanged:
    case EventType::NotePropertySet:
    case EventType::NoteTagsChanged:
    case EventType::NoteTagSet:
        return "noteId";
    case EventType::MediaPropertiesChanged:
    case EventType::MediaPropertySet:
    case EventType::MediaTagsChanged:
    case EventType::MediaTagSet:
        return "mediaId";
    case EventType::LinkDeleted:
        return "id";
    case EventType::PlacementDeleted:
        return "placementId";
    default:
        return std::nullopt;
    }
}

// What makes two neighbouring entries one run: everything but the record id, or nothing when the
// entry cannot join a run at all.
std::optional<std::string> runKey(const OutboxEntry& entry) {
    // A run object stores just the shared event, space, time and the two ids of each row. An entry
    // with attempts, an error, a base or the held mark would lose them there, so it gets no key.
    const auto field = runField(entry.event->type);
    if (!field || entry.attempts != 0 || entry.lastError || entry.base || entry.held) {
        return std::nullopt;
    }
    // The record id is taken out before the text is made, so deletions of e1 and e2 queued at the
    // same time in the same space give equal keys.
    Json event = entry.event->toJson();
    event.erase(std::string(*field));
    return entry.space + '\n' + std::to_string(entry.queuedAt) + '\n' + event.dump();
}

bool createsRecord(const ChangeEvent& event) {
    return event.type == EventType::NoteCreated || event.type == EventType::EntryCreated;
}

bool isFieldUpdate(const ChangeEvent& event) {
    return event.type == EventType::NoteFieldUpdated || event.type == EventType::EntryFieldUpdated;
}

// The fields of `later` laid over those of `earlier`, in place.
void overlayFields(ChangeEvent& earlier, const ChangeEvent& later) {
    // Indexing creates a null "fields" when the payload has none, and the check below turns it
    // into an object. A later value wins and untouched fields stay: title A and content B overlaid
    // with title C give title C and content B.
    Json& fields = earlier.payload["fields"];
    if (!fields.is_object()) {
        fields = Json::object();
    }
    const Json laterFields = later.payload.value("fields", Json::object());
    for (const auto& [key, value] : laterFields.items()) {
        fields[key] = value;
    }
}

// The same, taking the later event's fields instead of copying them: a body edit's fields hold a
// whole note.
void overlayFields(ChangeEvent& earlier, ChangeEvent&& later) {
    Json& fields = earlier.payload["fields"];
    if (!fields.is_object()) {
        fields = Json::object();
    }
    const auto laterFields = later.payload.find("fields");
    if (laterFields == later.payload.end() || !laterFields->is_object()) {
        return;
    }
    // The values are moved out one by one, so the later event's fields must not be read
    // afterwards; its other members are untouched.
    for (auto& [key, value] : laterFields->items()) {
        fields[key] = std::move(value);
    }
}

// Goes through all that namedIds lists instead of comparing recordKey alone, so an entry can match
// by a record it merely refers to.
bool namesAny(const OutboxEntry& entry, const std::set<std::string>& ids) {
    for (const auto& id : entry.event->namedIds()) {
        if (ids.contains(id)) {
            return true;
        }
    }
    return false;
}

} // namespace

// The prefix keeps a vault's space apart from kCloudSpace: vault "a1" becomes "local:a1".
std::string localSpace(std::string_view vaultId) {
    return "local:" + std::string(vaultId);
}

// An update that changes only a title has no "content" and gets no key, so it takes no part in
// choosing or replacing bases. A content update of note n1 gives "note:n1".
std::optional<std::string> bodyKeyOf(const ChangeEvent& event) {
    if (!isFieldUpdate(event)) {
        return std::nullopt;
    }
    const auto fields = event.payload.find("fields");
    if (fields == event.payload.end() || !fields->is_object() || !fields->contains("content")) {
        return std::nullopt;
    }
    return (event.type == EventType::NoteFieldUpdated ? "note:" : "entry:") + event.recordKey();
}

std::optional<OutboxEntry> OutboxEntry::fromJson(const Json& json) {
    const auto id = base::readString(json, "id");
    const auto event =
        json.is_object() && json.contains("event") ? ChangeEvent::fromJson(json["event"]) : std::nullopt;
    // Id and event are the two required parts; anything else that is absent falls back to a
    // default, with the cloud as the space. The revision is not stored and starts again at 0.
    if (!id || !event) {
        return std::nullopt;
    }
    OutboxEntry entry;
    entry.id = *id;
    entry.event = *event;
    entry.space = base::readString(json, "space").value_or(std::string(kCloudSpace));
    entry.attempts = static_cast<int>(base::readInteger(json, "attempts").value_or(0));
    entry.queuedAt = base::readInteger(json, "queuedAt").value_or(0);
    if (const auto found = json.find("base"); found != json.end() && found->is_object()) {
        entry.base = std::make_shared<const Json>(*found);
    }
    entry.baseFromEditor = base::readBool(json, "baseFromEditor").value_or(false);
    entry.lastError = base::readString(json, "lastError");
    entry.held = base::readBool(json, "held").value_or(false);
    entry.ackedAt = base::readInteger(json, "ackedAt");
    return entry;
}

// Flags and optional values are written only when set, which fromJson reads back as their
// defaults. A field added here must also go into appendEntryText, since that is what encodeQueue
// uses for single entries.
Json OutboxEntry::toJson() const {
    Json json{{"id", id},
              {"event", event->toJson()},
              {"space", space},
              {"attempts", attempts},
              {"queuedAt", queuedAt}};
    if (base) {
        json["base"] = *base;
    }
    if (baseFromEditor) {
        json["baseFromEditor"] = true;
    }
    base::writeOptional(json, "lastError", lastError);
    if (held) {
        json["held"] = true;
    }
    if (ackedAt) {
        json["ackedAt"] = *ackedAt;
    }
    return json;
}

namespace {

// Goes through the JSON writer so that quotes, backslashes and control characters are escaped.
void appendString(std::string& out, std::string_view text) {
    out += Json(text).dump();
}

// The entry's JSON text as `toJson().dump()` gives it, written without building that JSON: a body
// edit's entry carries a whole note twice (the edit and its base), and the queue is stored on
// every edit.
void appendEntryText(std::string& out, const OutboxEntry& entry) {
    out += "{\"id\":";
    appendString(out, entry.id);
    out += ",\"event\":{\"type\":";
    const Json& payload = entry.event->payload;
    const auto ownType = payload.find("type");
    // A type already in the payload is written as it stands, otherwise the event's type name is
    // used. It comes first and the loop below skips it, so the key can't appear twice.
    if (ownType != payload.end()) {
        out += ownType->dump();
    } else {
        appendString(out, entry.event->typeName());
    }
    for (const auto& [key, value] : payload.items()) {
        if (key == "type") {
            continue;
        }
        out += ',';
        appendString(out, key);
        out += ':';
        out += value.dump();
    }
    out += "},\"space\":";
    appendString(out, entry.space);
    out += ",\"attempts\":" + std::to_string(entry.attempts);
    out += ",\"queuedAt\":" + std::to_string(entry.queuedAt);
    if (entry.base) {
        out += ",\"base\":";
        out += entry.base->dump();
    }
    if (entry.baseFromEditor) {
        out += ",\"baseFromEditor\":true";
    }
    if (entry.lastError) {
        out += ",\"lastError\":";
        appendString(out, *entry.lastError);
    }
    if (entry.held) {
        out += ",\"held\":true";
    }
    if (entry.ackedAt) {
        out += ",\"ackedAt\":" + std::to_string(*entry.ackedAt);
    }
    out += '}';
}

} // namespace

std::string encodeQueue(const std::vector<OutboxEntry>& queue) {
    std::string out = "[";
    // The opening bracket is the one character present at the start, so a longer text means an
    // item precedes and a comma is due.
    const auto next = [&out] {
        if (out.size() > 1) {
            out += ',';
        }
    };
    // Measures the stretch of equal keys from each position. Entries queued in one batch share
    // their time, which is what lets a bulk change form a run. An entry without a key stands
    // alone.
    std::size_t start = 0;
    while (start < queue.size()) {
        const auto key = runKey(queue[start]);
        std::size_t stop = start + 1;
        while (key && stop < queue.size() && runKey(queue[stop]) == key) {
            ++stop;
        }
        // With kMinRunLength at 32, 40 matching deletions become one object with 40 rows, while 31
        // are written singly. In the second case just the first is written in this pass, and the
        // rest are measured again from the next entry.
        if (key && stop - start >= kMinRunLength) {
            const std::string field(*runField(queue[start].event->type));
            Json event = queue[start].event->toJson();
            event.erase(field);
            Json rows = Json::array();
            for (std::size_t entryIdx = start; entryIdx < stop; ++entryIdx) {
                // Each row pairs the entry's own id with its record id, in queue order.
                // decodeQueue relies on exactly these two strings.
                rows.push_back(Json::array({queue[entryIdx].id, queue[entryIdx].event->text(field)}));
            }
            next();
            out += Json{{"run", field},
                        {"event", std::move(event)},
                        {"space", queue[start].space},
                        {"queuedAt", queue[start].queuedAt},
                        {"rows", std::move(rows)}}
                       .dump();
            start = stop;
        } else {
            next();
            appendEntryText(out, queue[start]);
            ++start;
        }
    }
    out += ']';
    return out;
}

std::vector<OutboxEntry> decodeQueue(std::string_view text) {
    std::vector<OutboxEntry> queue;
    // Parsing is told not to throw; broken text gives a discarded value, which is not an array and
    // so leads to the empty queue.
    const Json stored = Json::parse(text, nullptr, false);
    if (!stored.is_array()) {
        return queue;
    }
    for (const Json& item : stored) {
        // A string under "run" marks a run object; other items are read as single entries.
        // Unreadable items and rows are skipped one at a time, so the readable ones around them
        // survive in order.
        const auto field = base::readString(item, "run");
        if (!field) {
            if (auto entry = OutboxEntry::fromJson(item)) {
                queue.push_back(std::move(*entry));
            }
            continue;
        }
        const auto rows = item.find("rows");
        if (rows == item.end() || !rows->is_array() || !item.contains("event")) {
            continue;
        }
        for (const Json& row : *rows) {
            if (!row.is_array() || row.size() != 2 || !row[0].is_string() || !row[1].is_string()) {
                continue;
            }
            // Each row starts from a fresh copy of the shared event and puts its record id back
            // under the run's field. Attempts, error, base and held keep their defaults, matching
            // what runKey demanded when the run was written.
            Json event = item["event"];
            event[*field] = row[1];
            if (auto parsed = ChangeEvent::fromJson(event)) {
                OutboxEntry entry;
                entry.id = row[0].get<std::string>();
                entry.event = std::move(*parsed);
                entry.space = base::readString(item, "space").value_or(std::string(kCloudSpace));
                entry.queuedAt = base::readInteger(item, "queuedAt").value_or(0);
                queue.push_back(std::move(entry));
            }
        }
    }
    return queue;
}

Outbox::Outbox(LocalStorage& storage, Clock& clock)
    : storage_(storage), clock_(clock), random_(std::random_device{}()) {}

// The time alone would repeat within a millisecond, so seven random digits follow. At time 71 an
// id reads "ob_1z_" plus seven characters. Uniqueness rests on chance; the queue is not searched
// for a clash.
std::string Outbox::newEntryId() {
    constexpr std::string_view digits = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string suffix;
    for (int charIdx = 0; charIdx < 7; ++charIdx) {
        suffix += digits[random_() % 36];
    }
    return "ob_" + base36(static_cast<std::uint64_t>(clock_.nowMs())) + "_" + suffix;
}

std::string Outbox::queueKey(std::string_view owner) const {
    return std::string(kQueuePrefix) + std::string(owner);
}

std::string Outbox::deadKey(std::string_view owner) const {
    return std::string(kDeadPrefix) + std::string(owner);
}

// A missing key and unreadable text both load as an empty list.
std::vector<OutboxEntry> Outbox::load(const std::string& key) const {
    const auto text = storage_.get(key);
    return text ? decodeQueue(*text) : std::vector<OutboxEntry>{};
}

std::optional<std::string> Outbox::store(const std::string& key, const std::vector<OutboxEntry>& entries,
                                         Flush flush) {
    // An empty list removes its key instead of storing "[]". The answer is the error text, or
    // nothing when the storage accepted the write.
    return entries.empty() ? storage_.remove(key, flush) : storage_.set(key, encodeQueue(entries), flush);
}

// The flag means that a refusal has already been reported, so a full storage doesn't call the
// handler on each edit. A successful write in persistQueue or endBatch clears it; a successful
// write of the dead list does not.
void Outbox::reportRefusal(const std::string& error) {
    if (refusedSilently_) {
        return;
    }
    refusedSilently_ = true;
    if (log_) {
        log_("[outbox] a change could not be queued — localStorage refused it (full?) " + error);
    }
    if (refusalHandler_) {
        refusalHandler_(error);
    }
}

void Outbox::persistQueue(Flush flush) {
    // Inside a batch the flush wish is dropped, since endBatch writes with the default one.
    if (batchDepth_ > 0) {
        batchDirty_ = true;
        return;
    }
    // A refused write leaves the queue in memory as it is, so the next successful write carries
    // the same entries along.
    if (const auto error = store(queueKey(owner_), queue_, flush)) {
        reportRefusal(*error);
    } else {
        refusedSilently_ = false;
    }
}

// Writes at once even inside a batch. The answer tells holdDependents whether the dead list
// reached the storage.
bool Outbox::persistDead() {
    if (const auto error = store(deadKey(owner_), dead_)) {
        reportRefusal(*error);
        return false;
    }
    return true;
}

void Outbox::setOwner(const std::string& owner) {
    // Without this return a repeated call would reload the lists and forget which entry is in
    // flight.
    if (owner == owner_) {
        return;
    }
    const std::string previous = owner_;
    owner_ = owner;
    // Memory is emptied before loading so that no entry of the previous owner ends up under the
    // new key. With an empty owner it stays empty.
    queue_.clear();
    dead_.clear();
    inFlight_.reset();
    if (owner.empty()) {
        return;
    }
    queue_ = load(queueKey(owner));
    dead_ = load(deadKey(owner));
    bool refused = false;
    // Vault edits belong to the device, not to an account: they follow whoever is signed in.
    std::vector<std::string> sources;
    // Going from "local" to "u1" gives the source "local"; from "u1" to "u2" gives "u1" and
    // "local"; from "u1" to "local" gives "u1" alone. The new owner is never its own source.
    if (!previous.empty()) {
        sources.push_back(previous);
    }
    if (owner != kLocalOwner && previous != kLocalOwner) {
        sources.emplace_back(kLocalOwner);
    }
    for (const std::string& source : sources) {
        for (const bool deadList : {false, true}) {
            const std::string key = deadList ? deadKey(source) : queueKey(source);
            std::vector<OutboxEntry> kept;
            std::vector<OutboxEntry>& target = deadList ? dead_ : queue_;
            // Cloud entries stay with the account they were made for. The others are appended
            // behind the new owner's own entries, live to live and dead to dead, keeping their
            // order.
            for (auto& entry : load(key)) {
                (entry.space == kCloudSpace ? kept : target).push_back(std::move(entry));
            }
            refused |= store(key, kept).has_value();
        }
    }
    if (const auto error = store(queueKey(owner), queue_)) {
        reportRefusal(*error);
    } else if (refused || !persistDead()) {
        reportRefusal("the queue could not be moved to the new owner");
    }
    // Happens for the first non-empty owner only: what was held when the program last ran gets one
    // more try, while later switches leave held entries parked.
    if (!ownerSetOnce_) {
        ownerSetOnce_ = true;
        unhold();
    }
}

void Outbox::beginBatch() {
    // Just the outermost level takes the snapshot. Taking it again in a nested batch would make
    // the outer rollback stop halfway.
    if (batchDepth_++ == 0) {
        batchTime_ = clock_.nowMs();
        batchDirty_ = false;
        queueBeforeBatch_ = queue_;
        deletedBeforeBatch_ = deletedHere_;
    }
}

bool Outbox::endBatch() {
    // Closing a nested batch answers true before anything is written; a refusal shows only at the
    // outermost level. A batch that changed nothing skips the write.
    if (--batchDepth_ > 0 || !batchDirty_) {
        return true;
    }
    batchDirty_ = false;
    if (const auto error = store(queueKey(owner_), queue_)) {
        // The whole queue returns to the snapshot, and so do the ids noted as deleted, because
        // those deletions are no longer queued. The refusal handler isn't called: the caller
        // learns of it from the answer.
        queue_ = std::move(queueBeforeBatch_);
        deletedHere_ = std::move(deletedBeforeBatch_);
        if (log_) {
            log_("[outbox] a batch could not be queued: " + *error);
        }
        return false;
    }
    refusedSilently_ = false;
    queueBeforeBatch_.clear();
    return true;
}

bool Outbox::batch(const std::function<void()>& operation, const std::function<void()>& onRefused) {
    beginBatch();
    operation();
    // In a nested call endBatch answers true, so onRefused can run only for the outermost batch.
    if (endBatch()) {
        return true;
    }
    if (onRefused) {
        onRefused();
    }
    return false;
}

// Picks the version a body edit is measured against. Events that change no body keep the base they
// brought.
std::optional<Json> Outbox::chooseBase(const ChangeEvent& event, std::optional<Json> own) const {
    const auto key = bodyKeyOf(event);
    if (!key) {
        return own;
    }
    // An edit stacked on an undelivered edit of the same body takes that one's base, since the
    // text the editor started from may never have been stored. The first match is the oldest in
    // the queue.
    for (const auto& entry : queue_) {
        if (entry.space == kCloudSpace && entry.base && bodyKeyOf(entry.event) == key) {
            return *entry.base;
        }
    }
    // An edit begun before an acknowledged save of the same text is no conflict with that save.
    const auto known = storedVersions_.find(*key);
    if (own && known != storedVersions_.end()) {
        const auto knownAt = base::readString(known->second, "updatedAt");
        const auto ownAt = base::readString(*own, "updatedAt");
        // Times are compared as text, which needs a format whose text order is its time order. If
        // the edit's base says 10:00 and the known version says 10:05 with equal content, the
        // known one is used; with different content the edit keeps its own base, so the difference
        // stays visible.
        if (knownAt && (!ownAt || *knownAt > *ownAt) &&
            known->second.value("content", Json()) == own->value("content", Json())) {
            return known->second;
        }
    }
    return own;
}

void Outbox::enqueue(const ChangeEvent& original, std::string_view space) {
    if (owner_.empty()) {
        return;
    }
    // The steps below strip and move parts of the payload, so they work on a copy.
    ChangeEvent event = original;
    if (event.type == EventType::NoteDeleted || event.type == EventType::EntryDeleted) {
        deletedHere_.insert(event.recordKey());
    }
    if (space != kCloudSpace) {
        // A vault already holds the card's bytes; queuing them again would only fill the device.
        if (event.type == EventType::MediaDataUpdated) {
            event.payload["data"] = Json::object();
        } else if (event.type == EventType::MediaCreated && event.payload.contains("media")) {
            event.payload["media"].erase("data");
        }
    }
    std::optional<Json> base;
    // The base moves from the payload to the entry, so it is neither part of the queued event nor
    // overlaid as a field.
    if (isFieldUpdate(event) && event.payload.contains("base")) {
        base = std::move(event.payload["base"]);
        event.payload.erase("base");
    }
    if (space == kCloudSpace) {
        base = chooseBase(event, std::move(base));
    }
    if (!queue_.empty()) {
        // Only the newest entry can take the edit, which keeps the order between records: edits of
        // n1, n1 give one entry, but n1, n2, n1 give three. The entry in flight is left alone,
        // because its acknowledgement would remove text that was added after sending.
        OutboxEntry& last = queue_.back();
        if (last.space == space && last.id != inFlight_ && isFieldUpdate(event) &&
            last.event->type == event.type && last.event->recordKey() == event.recordKey()) {
            overlayFields(last.event.edit(), std::move(event));
            // An existing base is kept, as it is the version the first of the folded edits started
            // from. Only the field values were moved out of the event, so its flag can still be
            // read.
            if (!last.base && base) {
                last.base = std::make_shared<const Json>(std::move(*base));
                last.baseFromEditor = event.baseFromEditor;
            }
            // The content has changed, so earlier failures no longer count against it. The id,
            // place and queue time stay those of the first edit.
            last.attempts = 0;
            last.lastError.reset();
            last.revision = ++revisions_;
            persistQueue();
            return;
        }
    }
    OutboxEntry entry;
    entry.id = newEntryId();
    entry.event = std::move(event);
    entry.space = std::string(space);
    // The shared batch time gives the entries equal run keys, which encodeQueue needs to store
    // them compactly.
    entry.queuedAt = batchDepth_ > 0 ? batchTime_ : clock_.nowMs();
    if (base) {
        entry.base = std::make_shared<const Json>(std::move(*base));
    }
    entry.baseFromEditor = entry.base != nullptr && entry.event->baseFromEditor;
    entry.revision = ++revisions_;
    queue_.push_back(std::move(entry));
    persistQueue();
}

std::vector<OutboxEntry> Outbox::entries(std::string_view space) const {
    std::vector<OutboxEntry> found;
    for (const auto& entry : queue_) {
        if (entry.space == space) {
            found.push_back(entry);
        }
    }
    return found;
}

void Outbox::pruneAcknowledged() const {
    const std::int64_t oldest = clock_.nowMs() - kRecentAckMs;
    const auto old =
        std::stable_partition(acknowledged_.begin(), acknowledged_.end(), [oldest](const OutboxEntry& entry) {
            return entry.ackedAt.value_or(0) >= oldest;
        });
    if (old == acknowledged_.end()) {
        return;
    }
    // An entry can carry a whole note's body: freed off this thread.
    base::releaseLater(
        std::vector<OutboxEntry>(std::make_move_iterator(old), std::make_move_iterator(acknowledged_.end())));
    // What is left in this range are moved-from shells, so they are erased only after the
    // hand-over above.
    acknowledged_.erase(old, acknowledged_.end());
}

void Outbox::acknowledge(const std::vector<std::string>& entryIds,
                         const std::map<std::string, Json>& merged) {
    const std::set<std::string> ids(entryIds.begin(), entryIds.end());
    std::vector<OutboxEntry> removed;
    // Matching entries are stamped and moved out while the queue is being filtered, so they keep
    // queue order whatever the order of the given ids. Unknown ids are ignored.
    std::erase_if(queue_, [&](OutboxEntry& entry) {
        if (!ids.contains(entry.id)) {
            return false;
        }
        entry.ackedAt = clock_.nowMs();
        // The merged body replaces the queued one, so listeners and recentlyAcknowledged get the
        // text that was really stored.
        if (const auto body = merged.find(entry.id); body != merged.end()) {
            entry.event.edit().payload["fields"]["content"] = body->second;
        }
        removed.push_back(std::move(entry));
        return true;
    });
    if (removed.empty()) {
        return;
    }
    // A queue that only lost what was delivered need not wait for the disk: were it lost to a power
    // cut, the deliveries would be made again, to files that already hold them.
    persistQueue(Flush::Later);
    pruneAcknowledged();
    // Listeners run after the entries have left the queue but before they join the acknowledged
    // ones, so recentlyAcknowledged does not find them yet during the call.
    for (const auto& listener : ackListeners_) {
        listener(removed);
    }
    // Moved, not copied: an entry can carry a whole note's body.
    acknowledged_.insert(acknowledged_.end(), std::make_move_iterator(removed.begin()),
                         std::make_move_iterator(removed.end()));
}

void Outbox::pushDead(OutboxEntry entry) {
    dead_.push_back(std::move(entry));
    // Only entries that are not held count towards kDeadListLimit. When a 51st arrives, the oldest
    // of them is erased and held entries in front of it are stepped over.
    std::size_t loose =
        std::count_if(dead_.begin(), dead_.end(), [](const OutboxEntry& dead) { return !dead.held; });
    for (auto it = dead_.begin(); loose > kDeadListLimit && it != dead_.end();) {
        if (!it->held) {
            it = dead_.erase(it);
            --loose;
        } else {
            ++it;
        }
    }
}

Outbox::FailOutcome Outbox::fail(const std::string& entryId, const std::string& error) {
    const auto found = std::find_if(queue_.begin(), queue_.end(),
                                    [&](const OutboxEntry& entry) { return entry.id == entryId; });
    // The entry may have been removed meanwhile; the answer is then Retry and nothing changes.
    if (found == queue_.end()) {
        return FailOutcome::Retry;
    }
    found->attempts += 1;
    found->lastError = error;
    // The eighth failure of a cloud entry moves it to the dead list. Entries of a vault are kept
    // in the queue however often they fail.
    if (found->space == kCloudSpace && found->attempts >= kMaxAttempts) {
        OutboxEntry dead = std::move(*found);
        queue_.erase(found);
        // A refused creation is held, which exempts it from the limit in pushDead and lets
        // holdDependents park what refers to it.
        dead.held = createsRecord(dead.event);
        pushDead(std::move(dead));
        persistDead();
        persistQueue();
        return FailOutcome::Dead;
    }
    persistQueue();
    return FailOutcome::Retry;
}

std::size_t Outbox::revive(std::string_view space) {
    std::vector<OutboxEntry> revived;
    std::erase_if(dead_, [&](OutboxEntry& entry) {
        if (entry.space != space) {
            return false;
        }
        entry.attempts = 0;
        entry.held = false;
        entry.lastError.reset();
        revived.push_back(std::move(entry));
        return true;
    });
    if (!revived.empty()) {
        // Revived entries go in front, in their dead-list order, so that they are delivered ahead
        // of the edits now waiting.
        queue_.insert(queue_.begin(), revived.begin(), revived.end());
        persistDead();
        persistQueue();
    }
    return revived.size();
}

// The entry keeps its id, place, time and base. An unknown id changes nothing.
void Outbox::replaceEvent(const std::string& entryId, const ChangeEvent& event) {
    for (auto& entry : queue_) {
        if (entry.id == entryId) {
            entry.event = event;
            entry.attempts = 0;
            entry.lastError.reset();
            persistQueue();
            return;
        }
    }
}

std::size_t Outbox::unhold() {
    std::vector<OutboxEntry> released;
    std::erase_if(dead_, [&](OutboxEntry& entry) {
        if (!entry.held) {
            return false;
        }
        entry.held = false;
        entry.lastError.reset();
        // A creation restarts at 7 attempts, so the next call of fail makes it 8 and parks it
        // again. The others start at 0, as they were parked for waiting and not for failures of
        // their own.
        entry.attempts = createsRecord(entry.event) ? kMaxAttempts - 1 : 0;
        released.push_back(std::move(entry));
        return true;
    });
    if (!released.empty()) {
        queue_.insert(queue_.begin(), released.begin(), released.end());
        persistDead();
        persistQueue();
    }
    return released.size();
}

void Outbox::holdDependents() {
    // Gathers the ids of the refused creations. Without any there is nothing to wait for, and the
    // queue is left untouched.
    std::set<std::string> heldIds;
    for (const auto& entry : dead_) {
        if (entry.held && createsRecord(entry.event)) {
            heldIds.insert(entry.event->recordKey());
        }
    }
    if (heldIds.empty()) {
        return;
    }
    std::vector<OutboxEntry> dead = dead_;
    std::vector<OutboxEntry> live;
    bool changed = false;
    for (auto& entry : queue_) {
        // Vault entries don't depend on the server, and the entry in flight still awaits its own
        // answer, so both stay live.
        if (entry.space != kCloudSpace || entry.id == inFlight_ || !namesAny(entry, heldIds)) {
            live.push_back(std::move(entry));
            continue;
        }
        changed = true;
        const bool deletion =
            entry.event->type == EventType::NoteDeleted || entry.event->type == EventType::EntryDeleted;
        if (deletion && heldIds.contains(entry.event->recordKey())) {
            // Deleting a refused record makes everything waiting on it moot: drop it all, and the
            // deletion with it, since the server never had the record.
            std::set<std::string> gone{entry.event->recordKey()};
            // Follows held creations that name a dropped record, then those that name these. If e1
            // was created in n1, deleting n1 drops e1 too, and the next pass finds what names e1.
            // It ends with the first pass that adds nothing.
            for (bool grew = true; grew;) {
                grew = false;
                for (const auto& held : dead) {
                    if (held.held && createsRecord(held.event) && !gone.contains(held.event->recordKey()) &&
                        namesAny(held, gone)) {
                        gone.insert(held.event->recordKey());
                        grew = true;
                    }
                }
            }
            std::erase_if(dead, [&](const OutboxEntry& held) { return held.held && namesAny(held, gone); });
            // The dropped ids stop counting as held, so entries further back in the queue are not
            // parked behind a record that is gone.
            for (const auto& id : gone) {
                heldIds.erase(id);
            }
            continue;
        }
        if (isFieldUpdate(entry.event)) {
            // A further edit of the same record and type folds into the one already held, which
            // keeps its own base and place, so repeated edits don't lengthen the dead list.
            const auto joined = std::find_if(dead.begin(), dead.end(), [&](const OutboxEntry& held) {
                return held.held && held.event->type == entry.event->type &&
                       held.event->recordKey() == entry.event->recordKey();
            });
            if (joined != dead.end()) {
                overlayFields(joined->event.edit(), entry.event);
                continue;
            }
        }
        // A parked creation becomes something to wait for itself. One pass suffices because
        // entries that refer to it were queued after it.
        if (createsRecord(entry.event)) {
            heldIds.insert(entry.event->recordKey());
        }
        entry.held = true;
        entry.lastError = std::string(kHeldError);
        dead.push_back(std::move(entry));
    }
    if (!changed) {
        // The loop moved the entries into `live`, so they have to go back even when none was
        // parked.
        queue_ = std::move(live);
        return;
    }
    std::swap(dead_, dead);
    if (!persistDead()) {
        // Nothing may leave the live queue unless the dead list that keeps it was written.
        std::swap(dead_, dead);
        return;
    }
    queue_ = std::move(live);
    persistQueue();
}

// Reaches back no further than kRecentAckMs, however early `since` is; an entry acknowledged
// exactly at `since` is included.
std::vector<OutboxEntry> Outbox::recentlyAcknowledged(std::int64_t since, std::string_view space) const {
    pruneAcknowledged();
    std::vector<OutboxEntry> found;
    for (const auto& entry : acknowledged_) {
        if (entry.ackedAt.value_or(0) >= since && entry.space == space) {
            found.push_back(entry);
        }
    }
    return found;
}

// The entries need their ackedAt, or the next prune drops them as expired. Their order by time
// doesn't matter, since pruning looks at each entry's own time.
void Outbox::restoreAcknowledged(std::vector<OutboxEntry> entries) {
    acknowledged_.insert(acknowledged_.end(), std::make_move_iterator(entries.begin()),
                         std::make_move_iterator(entries.end()));
}

void Outbox::rememberStoredVersion(const std::string& key, const Json& version) {
    const auto known = storedVersions_.find(key);
    if (known != storedVersions_.end()) {
        const auto knownAt = base::readString(known->second, "updatedAt");
        const auto givenAt = base::readString(version, "updatedAt");
        // An older or undated version can't replace a dated one, so answers arriving out of order
        // do no harm. An equal time does replace it.
        if (knownAt && (!givenAt || *givenAt < *knownAt)) {
            return;
        }
    }
    storedVersions_[key] = version;
}

std::optional<Json> Outbox::knownStoredVersion(const std::string& key) const {
    const auto known = storedVersions_.find(key);
    return known != storedVersions_.end() ? std::optional(known->second) : std::nullopt;
}

// A body can have several entries, for example when an edit was made while another was in flight,
// so the loop doesn't stop at the first match.
void Outbox::rebase(const std::string& key, const Json& base) {
    bool changed = false;
    for (auto& entry : queue_) {
        if (entry.space == kCloudSpace && bodyKeyOf(entry.event) == key) {
            entry.base = std::make_shared<const Json>(base);
            changed = true;
        }
    }
    if (changed) {
        persistQueue();
    }
}

// Looks through the live queue in all spaces; entries in the dead list don't count.
bool Outbox::hasQueued(std::string_view recordId) const {
    const std::set<std::string> ids{std::string(recordId)};
    return std::any_of(queue_.begin(), queue_.end(),
                       [&](const OutboxEntry& entry) { return namesAny(entry, ids); });
}

void Outbox::waitForDelivery(std::string space, std::vector<std::string> recordIds, std::int64_t timeoutMs,
                             std::function<void(bool)> done) {
    // Remembers which entries were dead already, so that an old failure of the same record isn't
    // taken for a new one. With nothing pending, `done` is called before this method returns.
    std::set<std::string> deadBefore;
    for (const auto& entry : dead_) {
        deadBefore.insert(entry.id);
    }
    pollDelivery(std::move(space), std::move(recordIds), clock_.nowMs() + timeoutMs, std::move(deadBefore),
                 std::move(done));
}

void Outbox::pollDelivery(std::string space, std::vector<std::string> recordIds, std::int64_t deadline,
                          std::set<std::string> deadBefore, std::function<void(bool)> done) {
    const std::set<std::string> ids(recordIds.begin(), recordIds.end());
    // Must come before the check of the queue: an entry that died has left the queue and would
    // otherwise pass for delivered.
    for (const auto& entry : dead_) {
        if (!deadBefore.contains(entry.id) && entry.space == space && namesAny(entry, ids)) {
            done(false);
            return;
        }
    }
    const bool pending = std::any_of(queue_.begin(), queue_.end(), [&](const OutboxEntry& entry) {
        return entry.space == space && namesAny(entry, ids);
    });
    if (!pending) {
        done(true);
        return;
    }
    // Tested after the queue, so a delivery noticed at the deadline still answers true.
    if (clock_.nowMs() >= deadline) {
        done(false);
        return;
    }
    constexpr std::int64_t kPollMs = 300;
    // The last wait is cut to the time left: a timeout of 1000 is checked after about 300, 600,
    // 900 and 1000 ms. The scheduled call holds `this`, so the outbox has to outlive it.
    clock_.schedule(std::min(kPollMs, deadline - clock_.nowMs()),
                    [this, space = std::move(space), recordIds = std::move(recordIds), deadline,
                     deadBefore = std::move(deadBefore), done = std::move(done)]() mutable {
                        pollDelivery(std::move(space), std::move(recordIds), deadline, std::move(deadBefore),
                                     std::move(done));
                    });
}

void Outbox::renameInQueue(const std::string& oldId, const std::string& newId) {
    // The quotes are part of the searched text, so "n1" doesn't match inside "n12" or in the
    // middle of a sentence. Working on the encoded queue reaches events, bases and run rows alike.
    const std::string from = Json(oldId).dump();
    const std::string to = Json(newId).dump();
    std::string text = encodeQueue(queue_);
    bool changed = false;
    // The search resumes behind the inserted id; otherwise a new id containing the quoted old one
    // could be replaced again without end.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
        changed = true;
    }
    if (changed) {
        queue_ = decodeQueue(text);
        persistQueue();
    }
}

} // namespace tamble::model
