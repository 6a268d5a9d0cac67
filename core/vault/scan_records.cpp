/*
 * Turns the results of a vault scan into model records: tags, property values, media, notes,
 * entries, links and placements. RecordCatalog holds the tags and property declarations, and it
 * grows as names are resolved against it. Building has two phases: prepareNote resolves names and
 * fixes entry ids, changing the catalog and the set of used ids, then buildNote reads the bodies
 * against a BuildContext without changing either. ScanLookup answers the body reader's questions
 * from the scan's maps and the same catalog type. The two phases are joined by position, so a
 * PreparedNote's entries must stay parallel to the parsed entries of its record.
 */
#include "core/vault/scan_records.hpp"

#include "core/base/color.hpp"
#include "core/base/ids.hpp"
#include "core/base/unicode.hpp"
#include "core/base/vault_path.hpp"
#include "core/format/entry_header.hpp"
#include "core/format/markdown/body.hpp"
#include "core/format/property_values.hpp"
#include "core/model/tag_name.hpp"
#include "core/model/time_note.hpp"
#include "core/vault/sidecar.hpp"

#include <algorithm>
#include <unordered_set>

namespace tamble::vault {

namespace {

std::string folderOf(std::string_view vaultPath) {
    return std::string(base::parentOfVaultPath(vaultPath));
}

} // namespace

// Foreign tags stay in the list but get no name index and no place in the colour count, so a file
// that uses such a name gets a tag of its own. Names are indexed exactly as given while lookups
// normalise first, so callers must pass normalised names. When two own tags share a name, the
// first keeps it.
RecordCatalog::RecordCatalog(std::vector<model::Tag> tags, std::vector<model::PropertyDef> properties,
                             std::function<std::string()> mintId)
    : tags_(std::move(tags)), mintId_(std::move(mintId)) {
    for (std::size_t idx = 0; idx < tags_.size(); ++idx) {
        if (!tags_[idx].foreign.value_or(false)) {
            tagByName_.emplace(tags_[idx].name, idx);
            ++ownTagCount_;
        }
    }
    // Goes through the same filter as later additions rather than copying the list, so empty and
    // repeated names are dropped here too.
    addDeclarations(properties);
}

// The first declaration of a normalised name wins, and a later one is skipped whole, even if its
// type differs. The map stores positions in properties_, so declarations may be appended but not
// reordered or removed.
void RecordCatalog::addDeclarations(const std::vector<model::PropertyDef>& declarations) {
    for (const model::PropertyDef& def : declarations) {
        const std::string key = format::normalizePropertyName(def.name);
        if (key.empty() || propertyByName_.contains(key)) {
            continue;
        }
        propertyByName_.emplace(key, properties_.size());
        properties_.push_back(def);
    }
}

void RecordCatalog::seedTags(const std::vector<model::Tag>& tags) {
    // Collects the ids of every tag held so far, foreign ones included, so a listed tag can't
    // bring in an id that is already taken.
    std::unordered_set<std::string> ids;
    for (const model::Tag& known : tags_) {
        ids.insert(known.id);
    }
    for (const model::Tag& listed : tags) {
        const std::string name = model::normalizeTagName(listed.name);
        // The id is inserted last on purpose: a listed tag rejected for its name does not reserve
        // its id, so a later valid tag in the list may still use it.
        if (!model::isValidTagName(name) || listed.id.empty() || tagByName_.contains(name) ||
            !ids.insert(listed.id).second) {
            continue;
        }
        model::Tag tag;
        tag.id = listed.id;
        tag.name = name;
        // The palette position is the number of own tags so far. With three own and two foreign
        // tags, a listed tag without a colour gets position 3, not 5. Tags that bring their own
        // colour still advance the count.
        tag.color =
            listed.color ? listed.color : std::optional(base::paletteColor(ownTagCount_, base::kTagHueStep));
        ++ownTagCount_;
        tagByName_.emplace(name, tags_.size());
        tags_.push_back(std::move(tag));
    }
}

// Callers must handle the empty string, which marks an invalid name. A missing tag is created on
// the spot, so calling order decides which palette colour each new tag gets.
std::string RecordCatalog::resolveTag(std::string_view name) {
    const std::string normalised = model::normalizeTagName(name);
    if (!model::isValidTagName(normalised)) {
        return "";
    }
    if (const auto found = tagByName_.find(normalised); found != tagByName_.end()) {
        return tags_[found->second].id;
    }
    model::Tag tag;
    tag.id = mintId_();
    tag.name = normalised;
    // Seeds are looked up by the normalised name, so setTagColorSeeds needs normalised keys and
    // has to run before the first file using the name is resolved.
    const auto seed = colorSeeds_.find(normalised);
    tag.color =
        seed != colorSeeds_.end() ? seed->second : base::paletteColor(ownTagCount_, base::kTagHueStep);
    ++ownTagCount_;
    tagByName_.emplace(normalised, tags_.size());
    tags_.push_back(std::move(tag));
    // The local tag has been moved from, so the id is read back from the stored copy.
    return tags_.back().id;
}

// Compares just the text after the last dot, lower-cased: "scan.PDF" gives "pdf" and matches,
// while "scan.pdf.txt" gives "txt" and does not. A name without a dot yields an empty extension,
// which is not in the list.
bool isLooseMediaName(std::string_view name) {
    static constexpr std::string_view kExtensions[] = {"pdf", "png",  "jpg", "jpeg", "gif", "webp",
                                                       "svg", "avif", "bmp", "csv",  "docx"};
    const std::size_t dot = name.rfind('.');
    const std::string extension = dot == std::string_view::npos ? "" : base::toLower(name.substr(dot + 1));
    return std::find(std::begin(kExtensions), std::end(kExtensions), extension) != std::end(kExtensions);
}

// An entry for the path settles the kind without looking at the name. The path must match the map
// key exactly, since no normalisation happens here.
std::optional<model::MediaKind> mediaKindOfFile(const std::string& path,
                                                const std::map<std::string, MediaEntry>& entries,
                                                const format::markdown::VaultLookup& lookup) {
    if (const auto entry = entries.find(path); entry != entries.end()) {
        if (entry->second.kind == model::MediaKind::Drawing && !entry->second.annotates &&
            !lookup.hasSidecar(path)) {
            return model::MediaKind::Image;
        }
        return entry->second.kind;
    }
    const std::string kind = format::markdown::cardKindOf(path, lookup);
    // The position of a name in kMediaKindNames is cast straight to the enum, so the table and
    // model::MediaKind must keep the same order. ScanLookup::mediaEntry relies on this in the
    // other direction.
    for (std::size_t idx = 0; idx < model::kMediaKindNames.size(); ++idx) {
        if (model::kMediaKindNames[idx] == kind) {
            return static_cast<model::MediaKind>(idx);
        }
    }
    return std::nullopt;
}

// Resolving the entry's tags and properties may add to the catalog, so this belongs with the steps
// that run one at a time. A null entry gives a record built from the path alone, named after its
// last segment.
model::Media localMediaRecord(const std::string& vaultId, const std::string& ownerId, const std::string& path,
                              model::MediaKind kind, const MediaEntry* entry, RecordCatalog& catalog) {
    model::Media media;
    // The id uses the NFC form, so composed and decomposed spellings of one path give the same id,
    // and readNoteBody derives placement media ids the same way. The storage key keeps the path as
    // it was passed in.
    media.id = base::localMediaId(vaultId, base::nfc(path));
    media.ownerId = ownerId;
    media.kind = kind;
    media.name = std::string(base::lastSegment(path));
    media.storageBucket = base::localStorageBucket(vaultId);
    media.storageKey = path;
    if (entry == nullptr) {
        return media;
    }
    if (entry->name) {
        media.name = *entry->name;
    }
    media.mime = entry->mime;
    if (entry->tags) {
        media.tags = catalog.resolveTags(*entry->tags);
    }
    if (entry->collectionId) {
        media.collectionId = entry->collectionId;
    }
    if (entry->bookmarkedAt) {
        media.bookmarkedAt = std::optional<double>(*entry->bookmarkedAt);
    }
    // Properties that are present but not a JSON object are ignored, which leaves the record
    // without property values.
    if (entry->properties && entry->properties->is_object()) {
        std::vector<std::pair<std::string, base::Json>> raw;
        for (const auto& [name, value] : entry->properties->items()) {
            raw.emplace_back(name, value);
        }
        media.properties = catalog.propertyValues(raw);
    }
    return media;
}

// Repeats are found by id, so two spellings that normalise to one tag count once, and the order of
// first mention is kept.
std::optional<std::vector<std::string>> RecordCatalog::resolveTags(const std::vector<std::string>& names) {
    std::vector<std::string> ids;
    for (const std::string& name : names) {
        std::string id = resolveTag(name);
        if (!id.empty() && std::find(ids.begin(), ids.end(), id) == ids.end()) {
            ids.push_back(std::move(id));
        }
    }
    if (ids.empty()) {
        return std::nullopt;
    }
    return ids;
}

// The pointer leads into tags_ and may dangle once a tag is added, so use it before the next
// resolveTag or seedTags call.
const model::Tag* RecordCatalog::tagNamed(std::string_view name) const {
    const auto found = tagByName_.find(model::normalizeTagName(name));
    return found == tagByName_.end() ? nullptr : &tags_[found->second];
}

std::vector<std::string> RecordCatalog::propertyNames() const {
    std::vector<std::string> names;
    names.reserve(properties_.size());
    for (const model::PropertyDef& def : properties_) {
        names.push_back(def.name);
    }
    return names;
}

// Results are keyed by declaration id rather than by name. If two raw names normalise to the same
// declaration, the later readable value replaces the earlier one, and a later value that doesn't
// read leaves the earlier in place.
std::optional<model::PropertyValues>
RecordCatalog::propertyValues(const std::vector<std::pair<std::string, base::Json>>& raw) {
    model::PropertyValues values = base::Json::object();
    for (const auto& [name, rawValue] : raw) {
        if (rawValue.is_null()) {
            continue;
        }
        const auto found = propertyByName_.find(format::normalizePropertyName(name));
        if (found == propertyByName_.end()) {
            continue;
        }
        // Taken by mutable reference because resolveChoices may add choices to the declaration;
        // working on a copy would lose them for the notes that follow.
        model::PropertyDef& def = properties_[found->second];
        auto value = format::readPropertyValue(rawValue, def.type);
        if (value && model::isSelectType(def.type)) {
            value = format::resolveChoices(def, *value, mintId_);
        }
        if (value) {
            values[def.id] = std::move(*value);
        }
    }
    if (values.empty()) {
        return std::nullopt;
    }
    return values;
}

// Inside this class MediaEntry means the lookup's own small struct, not vault::MediaEntry. The
// registry's record is reduced to its kind name and whether it annotates something.
std::optional<ScanLookup::MediaEntry> ScanLookup::mediaEntry(std::string_view vaultPath) const {
    const auto found = mediaEntries_.find(std::string(vaultPath));
    if (found == mediaEntries_.end()) {
        return std::nullopt;
    }
    return MediaEntry{std::string(model::kMediaKindNames[static_cast<std::size_t>(found->second.kind)]),
                      found->second.annotates.has_value()};
}

bool ScanLookup::hasSidecar(std::string_view vaultPath) const {
    // Starts from the id derived from the path and replaces it with the registry's id when the
    // path is listed. The call below needs its vault:: qualifier because this method hides the
    // free function of the same name.
    SidecarOwner owner{base::localMediaId(vaultId_, base::nfc(vaultPath)), std::string(vaultPath)};
    if (const auto found = mediaEntries_.find(std::string(vaultPath)); found != mediaEntries_.end()) {
        owner.mediaId = found->second.id;
    }
    return vault::hasSidecar(sidecarNames_, owner);
}

bool ScanLookup::fileExists(std::string_view vaultPath) const {
    return files_.contains(std::string(vaultPath));
}

std::optional<std::string> ScanLookup::noteIdForTarget(std::string_view lowerCasedTarget) const {
    return notes_.find(lowerCasedTarget);
}

// An unknown hashtag gives nothing and creates no tag, which keeps body reading free of catalog
// changes. A tag without a colour is reported with an empty one.
std::optional<ScanLookup::TagInfo> ScanLookup::tag(std::string_view name) const {
    const model::Tag* tag = catalog_.tagNamed(name);
    if (tag == nullptr) {
        return std::nullopt;
    }
    return TagInfo{tag->id, tag->color.value_or("")};
}

// The result keeps a pointer to the record, so the record must outlive it and must not move. Call
// order matters: the first note to use an entry id keeps it, and new tags take their colours in
// the order they are met.
PreparedNote prepareNote(const ScanRecord& record, RecordCatalog& catalog,
                         std::set<std::string>& usedEntryIds,
                         const std::function<void(const std::string&)>& warn) {
    PreparedNote prepared;
    prepared.record = &record;
    const auto& frontmatter = record.parsed.frontmatter;
    if (frontmatter) {
        if (frontmatter->tags) {
            prepared.tags = catalog.resolveTags(*frontmatter->tags);
        }
        std::vector<std::pair<std::string, base::Json>> raw;
        for (const auto& [key, value] : frontmatter->properties.items()) {
            raw.emplace_back(key, value);
        }
        prepared.properties = catalog.propertyValues(raw);
    }
    int withoutId = 0;
    for (const format::ParsedEntry& parsed : record.parsed.entries) {
        PreparedNote::PreparedEntry entry;
        if (parsed.header.id) {
            entry.id = format::entryModelId(record.id, *parsed.header.id);
            // The set also holds ids from this same note, so an entry pasted twice into one file
            // is caught as well. The first occurrence keeps the id from the file and the second
            // gets a minted one.
            if (usedEntryIds.contains(entry.id)) {
                warn("[local] " + record.relPath + ": entry id " + entry.id +
                     " is already another entry’s in this folder — this copy gets its own");
                entry.id = catalog.mintId()();
            }
        } else {
            // Counted rather than reported one by one, so a note gives a single warning however
            // many entries lack an id.
            ++withoutId;
            entry.id = catalog.mintId()();
        }
        usedEntryIds.insert(entry.id);
        if (!parsed.header.tags.empty()) {
            entry.tags = catalog.resolveTags(parsed.header.tags);
        }
        std::vector<std::pair<std::string, base::Json>> raw;
        // Field texts are wrapped as JSON strings so that they pass through the same conversion as
        // frontmatter values.
        for (const auto& [key, text] : parsed.fields.properties) {
            raw.emplace_back(key, base::Json(text));
        }
        entry.properties = catalog.propertyValues(raw);
        prepared.entries.push_back(std::move(entry));
    }
    if (withoutId > 0) {
        warn(record.relPath + ": " + std::to_string(withoutId) + (withoutId == 1 ? " entry" : " entries") +
             " without an id — written back on first edit");
    }
    return prepared;
}

// Recomputes the id each entry would have from its file and compares it with the one prepareNote
// settled on. Entries without an id in the file are skipped, as there is no shared id to map from.
// If one file yields several renamed copies of an id, the first is kept.
std::map<std::string, std::string> renamedCopies(const PreparedNote& prepared) {
    std::map<std::string, std::string> renamed;
    const std::vector<format::ParsedEntry>& parsed = prepared.record->parsed.entries;
    for (std::size_t index = 0; index < parsed.size() && index < prepared.entries.size(); ++index) {
        if (!parsed[index].header.id) {
            continue;
        }
        const std::string inFile = format::entryModelId(prepared.record->id, *parsed[index].header.id);
        if (prepared.entries[index].id != inFile) {
            renamed.emplace(inFile, prepared.entries[index].id);
        }
    }
    return renamed;
}

namespace {

// Reads one body of the note and gathers what it shows into the built note.
model::Body readNoteBody(const std::string& text, const std::string& noteDir, const BuildContext& context,
                         BuiltNote& built) {
    format::markdown::ReadBody read = format::markdown::readBody(text, noteDir, context.lookup);
    // Stays set once any body of the note needed mending, since this runs for the note's own body
    // and again for each entry.
    built.repaired = built.repaired || read.repaired;
    const auto place = [&](const std::string& vaultPath) {
        const std::string mediaId = base::localMediaId(context.vaultId, base::nfc(vaultPath));
        // The id is made from note and media, so a file shown several times in a note, in its body
        // or its entries, gets one placement. If the body has cards a.pdf and b.png and an entry
        // has a.pdf and c.png, the sort orders are a 0, b 1 and c 2.
        const std::string placementId = base::placementId(built.note.id, mediaId);
        const bool known =
            std::any_of(built.placements.begin(), built.placements.end(),
                        [&](const model::Placement& placement) { return placement.id == placementId; });
        if (known) {
            return;
        }
        model::Placement placement;
        placement.id = placementId;
        placement.mediaId = mediaId;
        placement.containerType = model::ContainerType::Note;
        placement.containerId = built.note.id;
        placement.containerUserId = context.ownerId;
        placement.kind = model::PlacementKind::Inline;
        placement.sortOrder = static_cast<double>(built.placements.size());
        built.placements.push_back(std::move(placement));
    };
    // Cards are placed before pictures within each body, so sort order follows this grouping
    // rather than the position in the text.
    for (const format::markdown::CardRef& card : read.cards) {
        place(card.vaultPath);
    }
    for (const std::string& picture : read.placedAssets) {
        place(picture);
    }
    return model::Body::packed(format::markdown::packTree(read.doc),
                               format::markdown::saysSomething(read.doc));
}

} // namespace

// Takes tags, properties and entry ids from the prepared note instead of resolving them again,
// which is why it needs no mutable catalog.
BuiltNote buildNote(const PreparedNote& prepared, const BuildContext& context) {
    const ScanRecord& record = *prepared.record;
    const format::ParsedNote& parsed = record.parsed;
    const std::string noteDir = folderOf(record.relPath);
    BuiltNote built;
    model::Note& note = built.note;
    note.id = record.id;
    note.parentId = record.parentId;
    if (record.isPeriodBody) {
        // A period body takes its title from its id, not from the file. If the id doesn't parse,
        // the title keeps its default.
        if (const auto period = model::parseTimeNoteId(record.id)) {
            note.title = model::timeNoteTitle(*period);
        }
    } else {
        note.title = parsed.title;
    }
    // An unreadable file still yields a note with its id, parent and title, but no content, tags
    // or entries. Callers must not take these gaps for what the file holds.
    if (record.unreadable) {
        return built;
    }
    note.content = readNoteBody(parsed.body, noteDir, context, built);
    if (const auto& frontmatter = parsed.frontmatter) {
        note.emoji = frontmatter->emoji;
        note.color = frontmatter->color;
        note.showOnCal = frontmatter->showOnCal;
        note.bookmarkedAt = frontmatter->bookmarkedAt;
        note.recurrence = frontmatter->recurrence;
        if (frontmatter->view) {
            note.viewDef = *frontmatter->view;
        }
        if (frontmatter->links) {
            built.links = format::linkRecordsFromItems(note.id, *frontmatter->links, context.notes);
            for (model::Link& link : built.links) {
                link.userId = context.ownerId;
                link.itemUserId = context.ownerId;
                link.createdBy = context.ownerId;
            }
        }
    }
    // Must come after the frontmatter block, because the later assignment is what makes this view
    // win.
    if (const auto view = context.views.find(note.id); view != context.views.end()) {
        note.viewDef = view->second;
    }
    note.tags = prepared.tags;
    note.properties = prepared.properties;
    // Sets the vault id just for notes whose parent is the day itself; notes nested deeper leave
    // it unset here.
    if (record.dayId && record.parentId == record.dayId) {
        note.vaultId = context.vaultId;
    }
    built.entries.reserve(parsed.entries.size());
    // Pairs parsed and prepared entries by index without a bounds check, so the prepared note must
    // come from prepareNote on this same, unchanged record.
    for (std::size_t idx = 0; idx < parsed.entries.size(); ++idx) {
        const format::ParsedEntry& source = parsed.entries[idx];
        const PreparedNote::PreparedEntry& ready = prepared.entries[idx];
        model::Entry entry;
        entry.id = ready.id;
        entry.noteId = note.id;
        entry.date = source.header.date;
        entry.dateEnd = source.header.dateEnd;
        entry.timeStart = source.header.timeStart;
        entry.timeEnd = source.header.timeEnd;
        // The completion state is copied for tasks alone, so other entries leave both task fields
        // at their defaults.
        if (source.header.isTask) {
            entry.isTask = true;
            entry.isCompleted = source.header.isCompleted;
        }
        entry.label = source.header.label;
        entry.location = source.fields.location;
        entry.color = source.fields.color;
        if (source.fields.generated) {
            entry.generated = true;
        }
        entry.sortOrder = source.sortOrder;
        entry.tags = ready.tags;
        entry.properties = ready.properties;
        entry.content = readNoteBody(source.body, noteDir, context, built);
        built.entries.push_back(std::move(entry));
    }
    return built;
}

std::vector<BuiltNote> buildRecords(const std::vector<ScanRecord>& records, RecordCatalog& catalog,
                                    const BuildContext& context,
                                    const std::function<void(const std::string&)>& warn) {
    // Starts empty on each call, so entry ids are kept unique within the given records, not across
    // separate calls.
    std::set<std::string> usedEntryIds;
    std::vector<PreparedNote> prepared;
    prepared.reserve(records.size());
    // Every note is prepared before any body is read. When the context's lookup uses this same
    // catalog, a hashtag in the first note can then find a tag that is named just in the last
    // note's frontmatter.
    for (const ScanRecord& record : records) {
        prepared.push_back(prepareNote(record, catalog, usedEntryIds, warn));
    }
    std::vector<BuiltNote> built;
    built.reserve(prepared.size());
    for (const PreparedNote& note : prepared) {
        built.push_back(buildNote(note, context));
    }
    return built;
}

} // namespace tamble::vault
