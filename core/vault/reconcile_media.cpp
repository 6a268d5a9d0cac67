/*
 * Turns the paths a reconcile found present or gone into media changes, and carries those changes
 * into the model store. MediaReconcile first collects paths through present() and gone(), which
 * read no files; finish() then compares them with the known media, reads what it needs and returns
 * a MediaChanges, so it has to run after the collecting. mediaStateOf() builds the snapshot the
 * comparison runs against, and applyMediaChanges() writes the result to the store and the sheets'
 * sidecars. The ledger, path to content hash, is what lets a sheet whose text has not changed be
 * passed over.
 */
#include "core/vault/reconcile_media.hpp"

#include "core/base/content_hash.hpp"
#include "core/base/ids.hpp"
#include "core/base/vault_path.hpp"
#include "core/format/note_links.hpp"
#include "core/vault/registry.hpp"
#include "core/vault/sheet.hpp"
#include "core/vault/sidecar.hpp"
#include "core/vault/vault_names.hpp"

#include <algorithm>

namespace tamble::vault {

namespace {

bool inAssets(const std::string& path) {
    // The slash is part of the test, so a sibling folder whose name merely begins the same does
    // not count.
    return path.starts_with(std::string(kAssetsFolder) + "/");
}

// A registry that gives no object or no content yields an empty map, and files are then handled as
// having no entry.
std::map<std::string, MediaEntry> readMediaJson(platform::FileSystem& fs, const std::string& root) {
    const RegistryFile file = readRegistryFile(fs, root, Registry::Media);
    if (!file.object) {
        return {};
    }
    const auto content = registryContent(*file.object, Registry::Media);
    return content ? readMediaEntries(*content) : std::map<std::string, MediaEntry>{};
}

} // namespace

MediaReconcile::MediaReconcile(platform::FileSystem& fs, std::string root, const MediaState& state)
    : fs_(fs), root_(std::move(root)), state_(state) {
    // byPath_ points into state_.media, so that vector must not change while this object is in
    // use. If two records share a storage key, emplace keeps the first.
    for (const model::Media& media : state_.media) {
        if (!media.storageKey.empty()) {
            byPath_.emplace(media.storageKey, &media);
        }
    }
}

const model::Media* MediaReconcile::known(const std::string& path) const {
    const auto found = byPath_.find(path);
    return found == byPath_.end() ? nullptr : found->second;
}

// Returns whether the path was taken as media. True does not promise a card: finish() still drops
// a new file when no media kind is found for it.
bool MediaReconcile::present(const std::string& path, bool placeholder) {
    // Outside `assets/` only names that are media count; in `assets/` every file may be a card.
    if (!inAssets(path) && !known(path) && !isLooseMediaName(base::lastSegment(path))) {
        return false;
    }
    presentPaths_.insert(path);
    if (placeholder) {
        placeholders_.insert(path);
    }
    return true;
}

void MediaReconcile::gone(const std::string& path) {
    if (known(path)) {
        removed_.insert(path);
        return;
    }
    // A path that is no known media may be a folder, so the known media below it go too. With the
    // slash, losing `a/b` takes `a/b/x.png` but leaves `a/bc.png`.
    const std::string prefix = path + "/";
    for (const auto& [mediaPath, media] : byPath_) {
        if (mediaPath.starts_with(prefix)) {
            removed_.insert(mediaPath);
        }
    }
}

// Handles removals first, then present paths in sorted order. The ledger and the three lists
// belong to the caller and are changed in place.
MediaChanges MediaReconcile::finish(RecordCatalog& catalog, std::map<std::string, std::string>& ledger,
                                    std::vector<std::string>& notDownloaded,
                                    std::vector<std::string>& unreadable,
                                    std::vector<std::string>& warnings) {
    MediaChanges changes;
    for (const std::string& path : removed_) {
        // Outside `assets/` the record goes even when something places it. A card that is kept
        // also keeps its ledger hash, so a sheet that returns with the same text counts as
        // unchanged.
        const model::Media* media = known(path);
        // A file in `assets/` a note still shows keeps its card, so the note loses nothing.
        if (media && !(inAssets(path) && state_.placed.contains(media->id))) {
            changes.looseRemoved.push_back(media->id);
            ledger.erase(path);
        }
    }
    if (presentPaths_.empty()) {
        return changes;
    }
    const std::map<std::string, MediaEntry> entries = readMediaJson(fs_, root_);
    const std::set<std::string> sidecars = listSidecars(fs_, root_);
    const format::LinkTargetIndex notes;
    const ScanLookup lookup(state_.vaultId, entries, sidecars, presentPaths_, notes, catalog);
    for (const std::string& path : presentPaths_) {
        // A placeholder is only reported, never read, so a known card stays as it is.
        if (placeholders_.contains(path)) {
            notDownloaded.push_back(path);
            continue;
        }
        const model::Media* media = known(path);
        // For known media of other kinds nothing in the record is taken from the file again; only
        // a sheet's cells are.
        if (media && media->kind != model::MediaKind::Sheet) {
            continue;
        }
        if (media) {
            auto text = fs_.readText(absolutePath(root_, path));
            if (!text) {
                unreadable.push_back(path);
                warnings.push_back(path + ": couldn’t be read (" + text.error().message +
                                   ") — asked again later");
                continue;
            }
            const std::string hash = base::contentHash(std::string_view(text.value()));
            // The text is what was last read or written here, so there is nothing to update.
            if (const auto before = ledger.find(path); before != ledger.end() && before->second == hash) {
                continue;
            }
            ledger[path] = hash;
            // The colours the app holds stay on the cells at the same row and column.
            std::optional<base::Json> colours;
            if (media->data && media->data->is_object()) {
                colours = base::Json{{"data", *media->data}};
            } else {
                colours = readSidecar(fs_, root_, {media->id, path}).sidecar;
                if (colours) {
                    // The hash belongs to the earlier text. Without it, this source has the same
                    // form as the one built from the data in memory.
                    colours->erase("csvHash");
                }
            }
            const SheetData sheet = sheetFromSources(text.value(), colours);
            // The text is moved out last, as the hash and the sheet are both made from it.
            changes.sheets.push_back({media->id, path, sheetDataJson(sheet), std::move(text).value()});
            continue;
        }
        const auto kind = mediaKindOfFile(path, entries, lookup);
        if (!kind) {
            continue;
        }
        const auto entry = entries.find(path);
        model::Media added = localMediaRecord(state_.vaultId, state_.ownerId, path, *kind,
                                              entry != entries.end() ? &entry->second : nullptr, catalog);
        // The id in the media registry wins over the new record's id when looking for the sidecar;
        // an empty id there counts as none.
        const SidecarOwner owner{
            entry != entries.end() && !entry->second.id.empty() ? entry->second.id : added.id, path};
        if (*kind == model::MediaKind::Sheet) {
            const SheetRead read = readSheet(fs_, root_, owner);
            if (read.held) {
                changes.heldSidecars.push_back(path);
            }
            // With no hash the ledger is left alone; if it has no entry for the path, the next
            // reconcile reads the sheet again.
            if (!read.csvHash.empty()) {
                ledger[path] = read.csvHash;
            }
            added.data = sheetDataJson(read.sheet);
        } else if (*kind == model::MediaKind::Drawing) {
            const SidecarRead read = readSidecar(fs_, root_, owner);
            if (read.held) {
                changes.heldSidecars.push_back(path);
            }
            // A held or missing sidecar does not stop the drawing from being added; its data is
            // just not filled in from there.
            if (read.sidecar) {
                if (const auto data = readDrawingSidecar(*read.sidecar).data) {
                    added.data = *data;
                }
            }
        }
        changes.looseAdded.push_back(std::move(added));
    }
    return changes;
}

std::vector<std::string> applyMediaChanges(model::Store& store, platform::FileSystem& fs,
                                           const std::string& root, const MediaChanges& changes,
                                           const std::set<std::string>& heldMedia) {
    std::vector<std::string> log;
    if (changes.sheets.empty() && changes.looseAdded.empty() && changes.looseRemoved.empty()) {
        return log;
    }
    const std::set<std::string> removed(changes.looseRemoved.begin(), changes.looseRemoved.end());
    // Added ids are filtered out as well, so a record already in the store is replaced, not
    // doubled. With `a` removed and `b` added, both leave the list and `b` is appended once.
    std::set<std::string> replaced = removed;
    for (const model::Media& media : changes.looseAdded) {
        replaced.insert(media.id);
    }
    store.batchMutations([&] {
        std::vector<model::MediaPtr> media =
            store.data()
                .media.filter([&](const model::MediaPtr& item) { return !replaced.contains(item->id); })
                .toVector();
        for (const model::Media& added : changes.looseAdded) {
            media.push_back(std::make_shared<const model::Media>(added));
        }
        store.setMedia(model::RecordList<model::Media>(media));
        if (!removed.empty()) {
            // Tests `removed`, not `replaced`, so media that were only replaced keep their
            // placements. Placements inside a removed container go as well.
            store.setPlacements(store.data().placements.filter([&](const model::PlacementPtr& placement) {
                return !removed.contains(placement->mediaId) && !removed.contains(placement->containerId);
            }));
        }
        // Runs after setMedia so that the edits land on the new list.
        for (const SheetUpdate& sheet : changes.sheets) {
            store.editMedia(sheet.mediaId, [&](model::Media& changed) { changed.data = sheet.data; });
        }
    });
    // The sidecar takes the CSV's new hash, so the next read takes the sheet whole again.
    for (const SheetUpdate& sheet : changes.sheets) {
        // heldMedia is matched by path, not by id. The store has the new cells by now; only the
        // sidecar is left untouched.
        if (heldMedia.contains(sheet.path)) {
            continue;
        }
        const SheetData data = sheetFromSources(sheet.csvText, base::Json{{"data", sheet.data}});
        // A failed write is logged and the loop goes on; the store keeps its change.
        if (auto written =
                writeSidecar(fs, root, {sheet.mediaId, sheet.path}, sheetSidecarJson(sheet.csvText, data));
            !written) {
            log.push_back("[local] " + sheet.path + ": sidecar not written (" + written.error().message +
                          ")");
        }
    }
    return log;
}

MediaState mediaStateOf(const model::Store& store, const std::string& vaultId, const std::string& ownerId) {
    MediaState state;
    state.vaultId = vaultId;
    state.ownerId = ownerId;
    const std::string bucket = base::localStorageBucket(vaultId);
    for (const model::MediaPtr& media : store.data().media) {
        // Only media in this vault's local bucket are copied, while placements are gathered
        // without that filter; finish() looks up just the ids of the copied media among them.
        if (media->storageBucket == bucket) {
            state.media.push_back(*media);
        }
    }
    for (const model::PlacementPtr& placement : store.data().placements) {
        state.placed.insert(placement->mediaId);
    }
    return state;
}

} // namespace tamble::vault
