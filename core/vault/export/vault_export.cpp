/*
 * Turns an open vault, or one note with its subtree, into the file list of a zip archive, writes
 * that zip, and names it. exportNotebook calls buildVaultZip for the layout, then passes the list
 * to writeZipArchive. The layout runs in a fixed order: scope and note paths, the notes' current
 * texts, media and their archive names, note contents, sidecars, registries. Each step feeds later
 * ones: texts reveal which media are linked, and a media file's new name decides whether a note's
 * bytes can be copied or must be rendered. The store and engine are read through const references,
 * and media that need another path are copied first.
 */
#include "core/vault/export/vault_export.hpp"

#include "core/base/content_hash.hpp"
#include "core/base/vault_path.hpp"
#include "core/format/markdown/body.hpp"
#include "core/format/note_paths.hpp"
#include "core/model/note_classes.hpp"
#include "core/vault/model_lookup.hpp"
#include "core/vault/note_render.hpp"
#include "core/vault/path_plan.hpp"
#include "core/vault/registry.hpp"
#include "core/vault/registry_writer.hpp"
#include "core/vault/sidecar.hpp"
#include "core/vault/vault_names.hpp"
#include "core/vault/vault_notes.hpp"

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>

namespace tamble::vault {

namespace {

// Whole-vault exports use All; a one-note export uses Referenced, which also leaves the templates
// registry out.
enum class MediaScope { All, Referenced };

// Searches depth first, a note before its children, and returns the first match, or null when no
// note in the tree has the id.
model::NotePtr findNote(const model::NoteTree& tree, const std::string& noteId) {
    for (const model::NotePtr& note : tree) {
        if (note->id == noteId) {
            return note;
        }
        if (model::NotePtr found = findNote(note->children, noteId)) {
            return found;
        }
    }
    return nullptr;
}

// Adds the note's own id as well as those of everything under it, so a note without children still
// gives a scope of one.
void collectSubtree(const model::NotePtr& note, std::set<std::string>& ids) {
    ids.insert(note->id);
    for (const model::NotePtr& child : note->children) {
        collectSubtree(child, ids);
    }
}

// The folder prefix a note's subtree loses when it is exported on its own: everything above the
// note's file, or above its folder for a folder note.
std::string prefixAbove(const std::string& path) {
    // For a plain note `Work/Plan.md` the part above is `Work`, giving `Work/`. For a folder note
    // inside `Work/Plan/`, `top` is the folder `Work/Plan`, so the result is again `Work/` and the
    // note's own folder stays in the archive.
    const std::string top =
        format::isFolderNotePath(path) ? std::string(base::parentOfVaultPath(path)) : path;
    // A note at the top of the vault has nothing above it and must give an empty prefix; a lone
    // `/` would match no vault path.
    const std::string above(base::parentOfVaultPath(top));
    return above.empty() ? std::string() : above + "/";
}

// What the export lays out: the plan's input, the notes it holds and how media are chosen.
struct ExportScope {
    // For a one-note export, its index holds paths already cut to the archive's top, unlike
    // engine.index(), which keeps the vault's paths.
    PathPlanInput plan;
    std::set<std::string> ids;
    MediaScope media = MediaScope::All;
};

// Builds the scope from the vault's notes. Without a target the whole plan is moved over
// unchanged; with one, the target becomes the sole root, its subtree gives the ids, and its paths
// are shortened. An unknown id is an error, not an empty archive.
base::Result<ExportScope> exportScope(const model::Store& store, const VaultEngine& engine,
                                      const std::optional<std::string>& targetNoteId) {
    VaultNotes notes = vaultNotes(store, engine);
    if (!targetNoteId) {
        return ExportScope{std::move(notes.plan), std::move(notes.ids), MediaScope::All};
    }
    model::NotePtr target = findNote(notes.plan.notes, *targetNoteId);
    // Notes filed under days are held apart from the main tree, so a target missing there is
    // looked for here before giving up.
    for (const auto& [day, filed] : notes.plan.dayNotes) {
        if (!target) {
            target = findNote(filed, *targetNoteId);
        }
    }
    if (!target) {
        return base::Error{"no note " + *targetNoteId + " in " + engine.name()};
    }
    ExportScope scope;
    scope.media = MediaScope::Referenced;
    scope.plan.notes = {target};
    collectSubtree(target, scope.ids);
    const auto targetPath = engine.index().find(target->id);
    // A target that has no file yet has no entry in the index; the empty prefix then leaves its
    // descendants' paths whole.
    const std::string prefix = targetPath != engine.index().end() ? prefixAbove(targetPath->second) : "";
    for (const auto& [noteId, path] : engine.index()) {
        // With the prefix `Work/`, `Work/Plan.md` becomes `Plan.md`. A descendant whose file lies
        // outside the prefix gets no index entry here, so exportPaths gives it its planned path
        // instead of cutting a path that does not fit.
        if (scope.ids.contains(noteId) && path.starts_with(prefix)) {
            scope.plan.index[noteId] = path.substr(prefix.size());
        }
    }
    return scope;
}

// The vault paths a note's text links to, resolved against the note's folder: what its pictures
// and cards use, found without reading the body into a tree.
void linkedPaths(const std::string& text, const std::string& notePath, std::set<std::string>& out) {
    const std::string folder(base::parentOfVaultPath(notePath));
    std::size_t at = 0;
    // Each pass moves `at` past the `](` it found, so the loop ends even when a target is
    // rejected. For example, `](../assets/a.png)` in `Work/Plan.md` is resolved from `Work` and
    // adds `assets/a.png`.
    while ((at = text.find("](", at)) != std::string::npos) {
        at += 2;
        std::size_t end = at;
        const bool angled = end < text.size() && text[end] == '<';
        // A target in angle brackets may hold spaces and parentheses, so it runs to the closing
        // `>`. Without one, `end` is npos and the target is dropped below.
        if (angled) {
            ++at;
            end = text.find('>', at);
        } else {
            // A bare target ends at a space too, which leaves out a title: `](a.png "Cover")`
            // gives `a.png`.
            while (end < text.size() && text[end] != ')' && text[end] != ' ' && text[end] != '\n') {
                ++end;
            }
        }
        if (end == std::string::npos || end <= at) {
            continue;
        }
        bool climbed = false;
        std::string path = format::markdown::resolveVaultPath(
            folder, format::markdown::decodeUrl(std::string_view(text).substr(at, end - at)), &climbed);
        // A link that climbs out of the vault cannot name one of its media, so it is dropped.
        if (climbed || path.empty()) {
            continue;
        }
        out.insert(std::move(path));
    }
}

// The extension a media's exported file takes: its stored file's, else its name's, else `bin`.
std::string extensionOf(const model::Media& media) {
    for (const std::string_view source : {std::string_view(media.storageKey), std::string_view(media.name)}) {
        const std::string_view last = base::lastSegment(source);
        const std::size_t dot = last.rfind('.');
        // A dot in first place marks a hidden name rather than an extension, and a dot in last
        // place has nothing after it. `Photo.JPG` gives `jpg`; `.cache` and `draft.` fall through
        // to the next source.
        if (dot != std::string_view::npos && dot > 0 && dot + 1 < last.size()) {
            std::string ext(last.substr(dot + 1));
            // The extension becomes part of an archive path, so one holding anything but letters
            // and digits is passed over. The cast to unsigned char is needed because isalnum and
            // tolower are undefined for negative values.
            if (std::all_of(ext.begin(), ext.end(), [](unsigned char ch) { return std::isalnum(ch) != 0; })) {
                std::transform(ext.begin(), ext.end(), ext.begin(),
                               [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
                return ext;
            }
        }
    }
    return "bin";
}

// Every media the exported notes need, for one note's export: those placed in its notes and
// entries or linked from their text, and what each of those places or is marked up by.
std::set<std::string> referencedMedia(const model::Store& store, const std::vector<model::MediaPtr>& media,
                                      const std::set<std::string>& noteIds,
                                      const std::set<std::string>& linked) {
    // A placement can sit in a note or in one of its entries, so the ids of both count as
    // containers.
    std::set<std::string> containers = noteIds;
    for (const std::string& noteId : noteIds) {
        for (const model::EntryPtr& entry : store.entriesOfNote(noteId)) {
            containers.insert(entry->id);
        }
    }
    std::set<std::string> chosen;
    for (const model::MediaPtr& item : media) {
        // A link in text is a path, not an id, so it is matched against the media's storage key.
        if (linked.contains(item->storageKey)) {
            chosen.insert(item->id);
        }
    }
    // Placements chain: a note places a drawing, the drawing places a picture, a markup sits on
    // that picture. Repeated until nothing new joins.
    bool grew = true;
    // Placements come in no useful order, hence the repeated passes. If picture P in drawing D is
    // listed before D in the note, the first pass adds D and the second adds P. The loop ends
    // because `chosen` only grows and the ids in the placements are finite.
    while (grew) {
        grew = false;
        for (const model::PlacementPtr& placement : store.data().placements) {
            const bool inNote = containers.contains(placement->containerId);
            const bool inChosen = chosen.contains(placement->containerId);
            if ((inNote || inChosen) && chosen.insert(placement->mediaId).second) {
                grew = true;
            }
            // The opposite direction: a chosen media brings in the media it is placed on or marked
            // up by. Notes and entries are excluded, since they are not media and would otherwise
            // pull in everything else they hold.
            if (chosen.contains(placement->mediaId) &&
                placement->containerType != model::ContainerType::Note &&
                placement->containerType != model::ContainerType::Entry &&
                chosen.insert(placement->containerId).second) {
                grew = true;
            }
        }
    }
    return chosen;
}

// Where each note goes in the archive: where its file is now (the writer keeps a name the
// person gave a file while the title still explains it), and for a note not written yet where
// the writer would put it, under a name no other file has.
PathPlan exportPaths(const PathPlanInput& input) {
    // Starts from the planned paths, then puts the path of an existing file over them. Depth and
    // stem are worked out again at the end because they must agree with the final path.
    PathPlan plan = planPaths(input);
    format::TakenNames taken;
    // Paths of existing files are reserved before any name is chosen, so a note without a file
    // cannot take the name of one that comes later in the plan.
    for (const auto& [noteId, path] : input.index) {
        if (plan.contains(noteId)) {
            taken.add(path);
        }
    }
    for (auto& [noteId, planned] : plan) {
        const auto indexed = input.index.find(noteId);
        if (indexed != input.index.end()) {
            planned.path = indexed->second;
        } else if (taken.contains(planned.path)) {
            // Cuts the three characters of `.md`, so the number goes before the extension. With
            // `Plan.md` and `Plan-1.md` taken, the result is `Plan-2.md`; building from `base`
            // each time keeps suffixes from piling up.
            const std::string base = planned.path.substr(0, planned.path.size() - 3);
            for (int suffix = 1; taken.contains(planned.path); ++suffix) {
                planned.path = base + "-" + std::to_string(suffix) + ".md";
            }
        }
        taken.add(planned.path);
        // Depth is the number of slashes: `Plan.md` is 0 and `Work/Plan.md` is 1.
        planned.depth = static_cast<int>(std::count(planned.path.begin(), planned.path.end(), '/'));
        planned.stem = std::string(base::noteStem(planned.path));
    }
    return plan;
}

// Keeps both forms of a media together: the original path is needed to read the file and find its
// sidecar, the exported one to name them in the archive.
struct ExportedMedia {
    model::MediaPtr original;
    /// The media as the archive has it: its storage key is its path there.
    model::MediaPtr exported;
};

} // namespace

// Returns a list, not a zip: notes and registries carry their bytes, while media and sidecars
// carry a source path to be read later. An error comes from an unknown target or a note file that
// cannot be read; a media without a file is logged and left out.
base::Result<VaultArchive> buildVaultZip(platform::FileSystem& fs, const model::Store& store,
                                         const VaultEngine& engine,
                                         const std::optional<std::string>& targetNoteId,
                                         const ExportProgressSink& progress) {
    // The sink may be empty, and calling an empty std::function throws.
    const auto report = [&](ExportProgress step) {
        if (progress) {
            progress(step);
        }
    };
    auto scoped = exportScope(store, engine, targetNoteId);
    if (!scoped) {
        return base::Error{scoped.error()};
    }
    const ExportScope& scope = scoped.value();
    const PathPlan plan = exportPaths(scope.plan);
    const std::string& root = engine.root();

    // Read the files of the notes as they are now, in path order.
    std::vector<std::pair<std::string, const PlannedPath*>> order;
    // The pointers refer to entries of `plan`, which is const and outlives `order`.
    for (const auto& [noteId, planned] : plan) {
        order.emplace_back(noteId, &planned);
    }
    std::sort(order.begin(), order.end(),
              [](const auto& left, const auto& right) { return left.second->path < right.second->path; });
    std::unordered_map<std::string, std::string> oldTexts;
    std::set<std::string> linked;
    for (const auto& [noteId, planned] : order) {
        const auto oldPath = engine.index().find(noteId);
        if (oldPath == engine.index().end()) {
            continue;
        }
        const std::string absolute = absolutePath(root, oldPath->second);
        auto text = fs.readText(absolute);
        if (!text) {
            // A folder without its own note file gives its note no text: it is written from its
            // records. A file that is there but cannot be read stops the export.
            if (const auto present = fs.exists(absolute); present && !present.value()) {
                continue;
            }
            // Also reached when the exists check itself fails, so only a definite absence lets a
            // note go on without its text.
            return base::Error{"cannot read " + oldPath->second + ": " + text.error().message};
        }
        // Links resolve against the note's path in the vault, not its archive path, so the results
        // compare equal to storage keys.
        if (scope.media == MediaScope::Referenced) {
            linkedPaths(text.value(), oldPath->second, linked);
        }
        oldTexts.emplace(noteId, std::move(text).value());
    }

    // Media: each in scope whose file is there, under a name unique in the archive.
    const std::vector<model::MediaPtr> vaultFiles = vaultMedia(store, engine.vaultId());
    std::set<std::string> chosen;
    if (scope.media == MediaScope::Referenced) {
        chosen = referencedMedia(store, vaultFiles, scope.ids, linked);
    }
    VaultArchive archive;
    std::vector<ExportedMedia> media;
    format::TakenNames taken;
    for (const model::MediaPtr& item : vaultFiles) {
        if (scope.media == MediaScope::Referenced && !chosen.contains(item->id)) {
            continue;
        }
        report(ExportProgress{"media", media.size(), vaultFiles.size(), item->storageKey});
        const auto present = fs.exists(absolutePath(root, item->storageKey));
        // An empty key names no file, so it is skipped whatever the exists check returned.
        if (item->storageKey.empty() || !present || !present.value()) {
            archive.log.push_back("[export] " + item->storageKey + ": no file, skipped");
            continue;
        }
        // A file keeps its name while it is a safe, unique path in assets/; any other gets one
        // made from its name, so the archive never writes where a name would lead it.
        std::string path = item->storageKey;
        if (!path.starts_with("assets/") || !isSafeArchivePath(path) || taken.contains(path)) {
            const std::string ext = extensionOf(*item);
            std::string stem = format::fileNameForTitle(item->name.empty() ? "file" : item->name);
            // Removes an extension the title already carries, so it is not doubled: stem
            // `photo.jpg` with `jpg` has 9 characters, more than 4, and is cut to `photo`. The
            // strict comparison leaves a stem that is nothing but `.jpg` as it is, rather than
            // empty.
            if (stem.size() > ext.size() + 1 &&
                base::namesMatch(stem.substr(stem.size() - ext.size() - 1), "." + ext)) {
                stem.resize(stem.size() - ext.size() - 1);
            }
            path = format::uniqueName("assets/" + stem + "." + ext, taken);
        }
        taken.add(path);
        // The store's media object is shared, so the new path goes on a copy.
        auto copy = std::make_shared<model::Media>(*item);
        copy->storageKey = path;
        media.push_back({item, std::move(copy)});
    }
    std::vector<model::Media> mediaValues;
    std::vector<model::MediaPtr> exportedMedia;
    std::set<std::string> renamedIds;
    for (const ExportedMedia& item : media) {
        mediaValues.push_back(*item.exported);
        exportedMedia.push_back(item.exported);
        if (item.exported->storageKey != item.original->storageKey) {
            renamedIds.insert(item.original->id);
        }
    }

    // Notes: taken as their files have them, or written from their records at their new place.
    std::map<std::string, std::string> newIndex;
    // Maps note ids to archive paths; rendering and the registries both use this rather than the
    // engine's index.
    for (const auto& [noteId, planned] : plan) {
        newIndex[noteId] = planned.path;
    }
    std::vector<model::Tag> tags;
    for (const model::TagPtr& tag : store.data().tags) {
        tags.push_back(*tag);
    }
    std::vector<model::PropertyDef> properties;
    for (const model::PropertyDefPtr& def : store.data().propertyDefs) {
        properties.push_back(*def);
    }
    // The lookup serves old note texts, which name media by their vault paths, so it gets the
    // original values while the render context gets the exported ones. ModelLookup holds pointers
    // to media and a reference to the root, so both must outlive it.
    std::vector<model::Media> originalValues;
    for (const model::MediaPtr& item : vaultFiles) {
        originalValues.push_back(*item);
    }
    const ModelLookup lookup(fs, root, engine.vaultId(), originalValues, listSidecars(fs, root));
    const RenderContext context{tags, properties, mediaValues, newIndex, &lookup};
    std::unordered_map<std::string, std::vector<model::Link>> linksByNote;
    for (const model::LinkPtr& link : store.data().links) {
        if (scope.ids.contains(link->noteId)) {
            linksByNote[link->noteId].push_back(*link);
        }
    }
    std::set<std::string> placesRenamed;
    for (const model::PlacementPtr& placement : store.data().placements) {
        // The text of a note that holds a renamed media still names the old path, so its bytes
        // cannot be copied as they are.
        if (renamedIds.contains(placement->mediaId)) {
            placesRenamed.insert(placement->containerId);
        }
    }
    const auto depth = [](const std::string& path) { return std::count(path.begin(), path.end(), '/'); };
    std::size_t done = 0;
    for (const auto& [noteId, planned] : order) {
        report(ExportProgress{"notes", done++, order.size(), planned->path});
        const model::NotePtr note = store.noteById(noteId);
        if (!note) {
            continue;
        }
        const std::vector<model::EntryPtr>& entries = store.entriesOfNote(noteId);
        const auto oldText = oldTexts.find(noteId);
        const auto oldPath = engine.index().find(noteId);
        // A change of depth alters how many `../` a relative link needs: `Work/Plan.md` exported
        // as `Plan.md` goes from depth 1 to 0 and is rendered again. `oldPath` can be followed
        // here because a text is kept only for notes found in the engine's index.
        bool verbatim = oldText != oldTexts.end() && depth(oldPath->second) == planned->depth &&
                        !placesRenamed.contains(noteId);
        if (verbatim) {
            const NoteVersion* synced = engine.syncedVersion(noteId);
            const auto hash = engine.ledger().find(oldPath->second);
            // The records must be the very objects last synced, compared by pointer, with entries
            // in any order. Sizes are compared first because this form of is_permutation assumes
            // the second range is long enough. The hash then shows whether the file still holds
            // the text the ledger recorded.
            verbatim = synced && synced->note == note && synced->entries.size() == entries.size() &&
                       std::is_permutation(entries.begin(), entries.end(), synced->entries.begin()) &&
                       hash != engine.ledger().end() && hash->second == base::contentHash(oldText->second);
        }
        ArchiveFile file{planned->path, "", ""};
        if (verbatim) {
            // The text can be moved out because the hash has been taken and each note comes up
            // once.
            file.bytes = std::move(oldText->second);
        } else {
            std::vector<model::Entry> entryValues;
            for (const model::EntryPtr& entry : entries) {
                entryValues.push_back(*entry);
            }
            file.bytes =
                renderNoteFile(*note, entryValues, linksByNote[noteId], planned->path, planned->isPeriodBody,
                               oldText != oldTexts.end() ? oldText->second : std::string(), context);
        }
        archive.files.push_back(std::move(file));
        ++archive.notes;
    }

    // Media files and their sidecars, under the paths the archive gives them.
    std::set<std::string> sidecars = listSidecars(fs, root);
    for (const ExportedMedia& item : media) {
        const std::string& from = item.original->storageKey;
        const std::string& to = item.exported->storageKey;
        archive.files.push_back({to, "", absolutePath(root, from)});
        ++archive.media;
        std::optional<std::string> sidecar;
        // A sidecar is looked up by the media's path first and by the older form, made from its
        // id, second. `sidecars` holds bare file names, hence lastSegment.
        const std::string current = sidecarPath(from);
        if (sidecars.contains(std::string(base::lastSegment(current)))) {
            sidecar = current;
        } else if (const auto legacy = legacySidecarPath(item.original->id);
                   legacy && sidecars.contains(std::string(base::lastSegment(*legacy)))) {
            sidecar = legacy;
        }
        if (sidecar) {
            // Either form is stored under the name that fits the media's archive path, so a
            // renamed media and its sidecar stay paired.
            archive.files.push_back({sidecarPath(to), "", absolutePath(root, *sidecar)});
        }
    }

    // Registries, as the vault's writer would give them for the exported notes and media.
    RegistrySources sources;
    sources.noteIds = scope.ids;
    sources.media = exportedMedia;
    for (const auto& [noteId, path] : newIndex) {
        // Notes with a time id are exported as files but left out of the registry's index.
        if (!model::isTimeNoteId(noteId)) {
            sources.index[noteId] = path;
        }
    }
    // Can be true only for a full export of the home vault while no user is signed in.
    sources.homeWithoutAccount =
        scope.media == MediaScope::All && store.homeVault() == engine.vaultId() && !store.signedInUser();
    // Property declarations come from the registry on disk; when that gives no object,
    // registryContents receives none.
    std::optional<base::Json> declarations;
    const RegistryFile onDisk = readRegistryFile(fs, root, Registry::Properties);
    if (onDisk.object) {
        declarations = registryContent(*onDisk.object, Registry::Properties);
    }
    for (const RegistryContent& content : registryContents(store, sources, declarations)) {
        if (content.empty ||
            (content.registry == Registry::Templates && scope.media == MediaScope::Referenced)) {
            continue;
        }
        archive.files.push_back({registryPath(content.registry),
                                 writeRegistry(registryEnvelope(content.registry, content.content)), ""});
    }
    return archive;
}

base::Result<ExportSummary> exportNotebook(platform::FileSystem& fs, const model::Store& store,
                                           const VaultEngine& engine,
                                           const std::optional<std::string>& targetNoteId,
                                           const std::string& outPath, const ExportProgressSink& progress) {
    // The layout is finished before the zip is begun, so a failure here leaves `outPath`
    // untouched. Failures of either step are logged as well as returned.
    auto built = buildVaultZip(fs, store, engine, targetNoteId, progress);
    if (!built) {
        engine.log("[export] failed: " + built.error());
        return base::Error{built.error()};
    }
    const VaultArchive& archive = built.value();
    for (const std::string& line : archive.log) {
        engine.log(line);
    }
    auto written = writeZipArchive(archive.files, outPath, progress);
    if (!written) {
        engine.log("[export] failed: " + written.error());
        return base::Error{written.error()};
    }
    // The last value is the count writeZipArchive returns, which covers sidecars and registries
    // besides notes and media.
    return ExportSummary{outPath, archive.notes, archive.media, written.value()};
}

// `Q3 Plan!` gives the slug `q3-plan`: the space becomes one `-`, and the one made from `!` is
// trimmed. A title with no ASCII letter or digit leaves the slug empty and falls back to `note`.
std::string exportFileName(const std::optional<std::string_view>& noteTitle,
                           const base::CalendarDate& today) {
    if (!noteTitle) {
        return "tamble-export-" + today.toString() + ".zip";
    }
    std::string slug;
    for (const char raw : *noteTitle) {
        const char ch = static_cast<char>(std::tolower(static_cast<unsigned char>(raw)));
        // Explicit ranges keep the slug to ASCII, so each byte of an accented letter counts as a
        // separator and a run of them gives a single `-`.
        const bool kept = (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9');
        if (kept) {
            slug.push_back(ch);
        } else if (!slug.empty() && slug.back() != '-') {
            slug.push_back('-');
        }
    }
    while (!slug.empty() && slug.back() == '-') {
        slug.pop_back();
    }
    // The slug is plain ASCII by now, so cutting at 40 bytes cannot split a character.
    if (slug.size() > 40) {
        slug.resize(40);
    }
    return "tamble-" + (slug.empty() ? std::string("note") : slug) + "-" + today.toString() + ".zip";
}

} // namespace tamble::vault
