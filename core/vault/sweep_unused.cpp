/*
 * Works out which files in the assets folder, and which sidecars, nothing in a vault uses any
 * more, and moves them to the trash. sweepVault drives it: one scan yields note trees, media and
 * placements, scannedBodies collects the bodies, referencedVaultPaths turns all of that into a set
 * of paths to keep, and sweepUnused lists the two folders and moves what is not kept. Paths are
 * compared in NFC on both sides, so a new source of paths must be normalised before it joins the
 * set.
 */
#include "core/vault/sweep_unused.hpp"

#include "core/base/content_hash.hpp"
#include "core/base/ids.hpp"
#include "core/base/unicode.hpp"
#include "core/vault/trash.hpp"
#include "core/vault/vault_names.hpp"
#include "core/vault/vault_scan.hpp"

namespace tamble::vault {

namespace {

// A picture source that names a file of the vault rather than a place on the web or the disk.
bool isRelativeSource(std::string_view source) {
    if (source.empty() || source.front() == '/' || source.front() == '\\' || source.front() == '#') {
        return false;
    }
    const std::size_t colon = source.find(':');
    const std::size_t slash = source.find('/');
    return colon == std::string_view::npos || (slash != std::string_view::npos && slash < colon);
}

std::optional<std::string> referencedPath(std::string_view path) {
    // A file system may return a name in another Unicode form than the document holds, and without
    // NFC a file still in use would look unreferenced. A path that safeVaultPath refuses keeps
    // nothing.
    const auto safe = safeVaultPath(path);
    return safe ? std::optional(base::nfc(*safe)) : std::nullopt;
}

// Gathers the media ids a document names and the vault paths its pictures show.
void gatherReferences(const base::Json& node, std::set<std::string>& mediaIds, std::set<std::string>& paths) {
    if (node.is_array()) {
        for (const base::Json& child : node) {
            gatherReferences(child, mediaIds, paths);
        }
        return;
    }
    if (!node.is_object()) {
        return;
    }
    if (const auto attrs = node.find("attrs"); attrs != node.end() && attrs->is_object()) {
        // Ids are taken from nodes of any type, while `src` below counts only on an `image` node.
        if (const auto id = attrs->find("mediaId"); id != attrs->end() && id->is_string()) {
            mediaIds.insert(id->get<std::string>());
        }
        // A card may name its file by storage key alone; keeping that file too is the safe side.
        if (const auto key = attrs->find("storageKey"); key != attrs->end() && key->is_string()) {
            if (auto path = referencedPath(key->get_ref<const std::string&>())) {
                paths.insert(std::move(*path));
            }
        }
        const auto type = node.find("type");
        const auto source = attrs->find("src");
        if (type != node.end() && *type == "image" && source != attrs->end() && source->is_string() &&
            isRelativeSource(source->get_ref<const std::string&>())) {
            if (auto path = referencedPath(source->get_ref<const std::string&>())) {
                paths.insert(std::move(*path));
            }
        }
    }
    // The descent goes through `content` alone. A node type that nests children under another key
    // needs its own step here, or the files those children name would be swept.
    if (const auto content = node.find("content"); content != node.end()) {
        gatherReferences(*content, mediaIds, paths);
    }
}

void addTreeBodies(const model::NoteTree& tree, std::vector<const model::Body*>& bodies) {
    for (const model::NotePtr& note : tree) {
        if (note->content) {
            bodies.push_back(&*note->content);
        }
        addTreeBodies(note->children, bodies);
    }
}

} // namespace

std::set<std::string> referencedVaultPaths(const SweepReferences& references) {
    std::set<std::string> paths;
    std::set<std::string> namedIds;
    for (const model::Body* body : references.bodies) {
        if (body != nullptr && !body->isText()) {
            gatherReferences(body->tree(), namedIds, paths);
        }
    }
    std::set<std::string> keptIds = namedIds;
    // Placements count in two directions: on a drawing the placed media is kept, on a picture or
    // PDF the container itself. Other container types keep nothing.
    for (const model::Placement& placement : references.placements) {
        if (placement.containerType == model::ContainerType::Drawing) {
            keptIds.insert(placement.mediaId);
        } else if (placement.containerType == model::ContainerType::Image ||
                   placement.containerType == model::ContainerType::Pdf) {
            // A markup drawing placed over a picture or PDF: the marked-up file is in use.
            keptIds.insert(placement.containerId);
        }
    }
    for (const model::Media& media : references.media) {
        // The field has two layers, and the outer one can be set while the inner holds no value.
        // Only a value in the inner layer counts as a bookmark; the collection below is read the
        // same way and must also be non-empty.
        const bool bookmarked = media.bookmarkedAt && media.bookmarkedAt->has_value();
        const bool collected =
            media.collectionId && media.collectionId->has_value() && !(*media.collectionId)->empty();
        const bool tagged = media.tags && !media.tags->empty();
        // Ids become paths only here, through the media record, so a kept id without a record in
        // `references.media` protects no file.
        if (keptIds.contains(media.id) || media.kind == model::MediaKind::Drawing || bookmarked ||
            collected || tagged) {
            if (auto path = referencedPath(media.storageKey)) {
                paths.insert(std::move(*path));
            }
        }
    }
    return paths;
}

std::vector<const model::Body*> scannedBodies(const ScanResult& scan) {
    std::vector<const model::Body*> bodies;
    addTreeBodies(scan.children, bodies);
    for (const auto& [day, notes] : scan.dayBodies) {
        addTreeBodies(notes, bodies);
    }
    for (const auto& [id, period] : scan.calendar) {
        if (period.content) {
            bodies.push_back(&*period.content);
        }
    }
    for (const auto& entry : scan.entries) {
        bodies.push_back(&entry->content);
    }
    return bodies;
}

namespace {

// Moves one file of `folder` into `trashFolder`, counting it or noting why it stayed.
void sweepFile(const platform::Shell& shell, std::string_view root, const std::string& folder,
               const std::string& name, std::string_view trashFolder, int& count, SweepResult& sweep) {
    const std::string vaultPath = folder + "/" + name;
    auto moved = moveToTrash(shell, absolutePath(root, vaultPath), absolutePath(root, trashFolder), name,
                             KeepExtension::Yes);
    // A successful result without a name means the source was already gone, which is neither
    // counted nor reported as a failure.
    if (!moved.ok()) {
        sweep.failures.push_back(vaultPath + ": " + moved.error().message);
    } else if (moved.value()) {
        ++count;
    }
}

} // namespace

SweepResult sweepUnused(const platform::Shell& shell, std::string_view root,
                        const std::set<std::string>& referenced, const std::vector<SidecarOwner>& media) {
    SweepResult sweep;
    const std::string assets(kAssetsFolder);
    // A folder that cannot be listed is passed over without a failure line, and the sidecar pass
    // still runs.
    if (auto listing = shell.fs.readDir(absolutePath(root, assets)); listing.ok()) {
        for (const platform::DirEntry& entry : listing.value()) {
            // A temporary file may belong to a write still under way; the open's sweep takes the
            // stale ones.
            if (!entry.isFile || entry.name.starts_with('.') || isTempFile(entry.name) ||
                referenced.contains(base::nfc(assets + "/" + entry.name))) {
                continue;
            }
            sweepFile(shell, root, assets, entry.name, std::string(kTrashFolder) + "/" + assets, sweep.assets,
                      sweep);
        }
    }

    std::set<std::string> ownedStems;
    for (const SidecarOwner& owner : media) {
        // A sidecar's stem may be the hash of the media's NFC path or the media id. Both go in for
        // each owner, as leaving one out would trash sidecars still in use.
        ownedStems.insert(base::contentHash(std::string_view(base::nfc(owner.vaultPath))));
        ownedStems.insert(owner.mediaId);
    }
    const std::string sidecars(kSidecarFolder);
    if (auto listing = shell.fs.readDir(absolutePath(root, sidecars)); listing.ok()) {
        for (const platform::DirEntry& entry : listing.value()) {
            if (!entry.isFile || isTempFile(entry.name)) {
                continue;
            }
            // A placeholder is judged by the real name it stands for, and that name is passed on
            // because moveToTrash looks for the placeholder itself when the real file is absent.
            const auto real = realNameOfPlaceholder(entry.name);
            if (!real && entry.name.starts_with('.')) {
                continue;
            }
            const std::string name = real.value_or(entry.name);
            // The ending is checked first, so the size is at least 5 and the subtraction cannot
            // wrap: `abc.json` has 8 characters and leaves the stem `abc`.
            if (!name.ends_with(".json") || ownedStems.contains(name.substr(0, name.size() - 5))) {
                continue;
            }
            sweepFile(shell, root, sidecars, name, kTrashedSidecarFolder, sweep.sidecars, sweep);
        }
    }
    return sweep;
}

std::string sweepMessage(const SweepResult& sweep) {
    if (sweep.assets == 0 && sweep.sidecars == 0) {
        return "Nothing unused in assets/";
    }
    std::string message = "Moved " + std::to_string(sweep.assets) + " unused file(s)";
    // With no assets and two sidecars moved, the text reads "Moved 0 unused file(s) and 2 leftover
    // sidecar(s) to .trash/".
    if (sweep.sidecars > 0) {
        message += " and " + std::to_string(sweep.sidecars) + " leftover sidecar(s)";
    }
    return message + " to .trash/";
}

} // namespace tamble::vault

namespace tamble::vault {

SweepResult sweepVault(const platform::Shell& shell, const std::string& root) {
    ScanDeps deps;
    deps.vaultId = base::vaultIdForPath(root);
    const ScanResult result = scanVault(shell.fs, root, std::move(deps));
    // SweepReferences borrows the media, placements and bodies from `result`, so the scan must
    // stay alive until this call returns. The set it yields owns its strings.
    const std::set<std::string> referenced =
        referencedVaultPaths({scannedBodies(result), result.media, result.placements});
    std::vector<SidecarOwner> owners;
    // Each scanned media becomes an owner, used or not, so an asset moved by this run keeps its
    // sidecar for now.
    for (const model::Media& media : result.media) {
        owners.push_back({media.id, media.storageKey});
    }
    return sweepUnused(shell, root, referenced, owners);
}

} // namespace tamble::vault
