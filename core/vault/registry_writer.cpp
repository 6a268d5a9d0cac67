/*
 * Builds registry contents from the model and writes them without replacing what another program
 * saved in the meantime. `takeInProperties` reads `properties.json` and declares its new names;
 * its declarations are what `registryContents` needs as the disk state, so that foreign ones
 * survive the rewrite. `writeRegistries` then compares each content with its file. The ledger,
 * shared by reading and writing, maps a vault path to the hash of the text last read or written;
 * apart from the index, an existing file that differs is replaced only when its hash is recorded
 * there.
 */
#include "core/vault/registry_writer.hpp"

#include "core/base/content_hash.hpp"
#include "core/format/property_values.hpp"
#include "core/model/property_operations.hpp"
#include "core/model/property_rules.hpp"
#include "core/vault/media_registry.hpp"
#include "core/vault/registry_merge.hpp"
#include "core/vault/vault_names.hpp"

#include <algorithm>

namespace tamble::vault {

namespace {

// A declaration as `properties.json` holds it: without the marks that only mean something in
// this program's memory.
base::Json declarationJson(const model::PropertyDef& def) {
    base::Json json = def.toJson();
    json.erase("foreign");
    json.erase("ownerId");
    return json;
}

void addTags(std::set<std::string>& used, const std::optional<std::vector<std::string>>& tags) {
    if (tags) {
        used.insert(tags->begin(), tags->end());
    }
}

void addValues(std::set<std::string>& used, const std::optional<model::PropertyValues>& values) {
    if (model::hasProperties(values)) {
        // The keys are declaration ids, and a property counts as used whatever its value is.
        for (const auto& [defId, value] : values->items()) {
            used.insert(defId);
        }
    }
}

base::Json propertiesContent(const model::Store& store, const RegistrySources& sources,
                             const std::set<std::string>& usedDefs, const std::optional<base::Json>& onDisk) {
    base::Json out = base::Json::array();
    std::set<std::string> names;
    const auto add = [&](base::Json declaration, const std::string& name) {
        const std::string normal = model::normalizePropertyName(name);
        // Dropped names are refused from both sources; otherwise a declaration removed in the
        // model would come back from the file. The first declaration under a normalized name wins,
        // which is why the model's are added before those on disk.
        if (sources.droppedPropertyNames.contains(normal) || !names.insert(normal).second) {
            return;
        }
        out.push_back(std::move(declaration));
    };
    for (const model::PropertyDefPtr& def : store.data().propertyDefs) {
        // Outside the home vault without an account, a declaration needs a note, entry or media of
        // this vault that uses it.
        if (sources.homeWithoutAccount || usedDefs.contains(def->id)) {
            add(declarationJson(*def), def->name);
        }
    }
    // Declarations others added to the file stay, as this program knows them or as they were.
    if (onDisk && onDisk->is_array()) {
        for (const base::Json& item : *onDisk) {
            const std::string name = item.is_object() ? item.value("name", "") : "";
            // Without a name an item cannot be matched with the others, so it is left out.
            if (name.empty()) {
                continue;
            }
            const auto known = std::find_if(
                store.data().propertyDefs.begin(), store.data().propertyDefs.end(),
                [&](const model::PropertyDefPtr& def) {
                    return model::normalizePropertyName(def->name) == model::normalizePropertyName(name);
                });
            // This also keeps a declaration that the first loop passed over as unused, as long as
            // the file has it. One already added is turned away by the set of names.
            add(known != store.data().propertyDefs.end() ? declarationJson(**known) : item, name);
        }
    }
    return out;
}

base::Json mediaContent(const model::Store& store, const RegistrySources& sources) {
    std::map<std::string, MediaEntry> entries;
    std::vector<model::PropertyDef> defs;
    for (const model::PropertyDefPtr& def : store.data().propertyDefs) {
        defs.push_back(*def);
    }
    for (const model::MediaPtr& media : sources.media) {
        // Entries are filed under their storage key, so media without one have no place in the
        // registry.
        if (media->storageKey.empty()) {
            continue;
        }
        MediaEntry entry;
        entry.id = media->id;
        entry.kind = media->kind;
        entry.name = media->name;
        entry.mime = media->mime;
        if (media->tags && !media->tags->empty()) {
            std::vector<std::string> names;
            // Tags go out by name, the form in which `mergeMedia` resolves them again. Ids without
            // a tag in the store are dropped, and the field stays unset when no name remains.
            for (const std::string& tagId : *media->tags) {
                if (const model::TagPtr tag = store.tagById(tagId)) {
                    names.push_back(tag->name);
                }
            }
            if (!names.empty()) {
                entry.tags = std::move(names);
            }
        }
        // Both layers are checked before the double dereference: an outer value holding nothing
        // means no collection, and no field is written. The bookmark works the same way.
        if (media->collectionId && *media->collectionId) {
            entry.collectionId = **media->collectionId;
        }
        if (media->bookmarkedAt && *media->bookmarkedAt) {
            entry.bookmarkedAt = **media->bookmarkedAt;
        }
        if (model::hasProperties(media->properties)) {
            base::Json values = base::Json::object();
            // Turns declaration ids into names, since the file's readers look values up by name.
            for (auto& [name, value] : format::propertiesForFile(*media->properties, defs)) {
                values[name] = std::move(value);
            }
            if (!values.empty()) {
                entry.properties = std::move(values);
            }
        }
        if (media->data && media->data->is_object()) {
            // The model holds the annotated media's id, while the file gets a key made from that
            // media's storage key. The link is left out when the target is not in the store or has
            // no storage key.
            if (const auto annotated = media->data->find("annotates");
                annotated != media->data->end() && annotated->is_string()) {
                if (const model::MediaPtr target = store.mediaById(annotated->get<std::string>());
                    target && !target->storageKey.empty()) {
                    entry.annotates = mediaKey(target->storageKey);
                }
            }
        }
        // The map is ordered by path, not by the order of the sources. Of two records with the
        // same storage key, the later one stays.
        entries[media->storageKey] = std::move(entry);
    }
    return mediaEntriesJson(entries);
}

} // namespace

std::vector<RegistryContent> registryContents(const model::Store& store, const RegistrySources& sources,
                                              const std::optional<base::Json>& propertiesOnDisk) {
    std::set<std::string> usedTags;
    std::set<std::string> usedDefs;
    base::Json views = base::Json::object();
    for (const std::string& noteId : sources.noteIds) {
        if (const model::NotePtr note = store.noteById(noteId)) {
            addTags(usedTags, note->tags);
            addValues(usedDefs, note->properties);
            // Views are filed by note id, so a note's view is written only when the index written
            // alongside gives that id a path.
            if (note->viewDef && sources.index.contains(noteId)) {
                views[noteId] = *note->viewDef;
            }
        }
        for (const model::EntryPtr& entry : store.entriesOfNote(noteId)) {
            addTags(usedTags, entry->tags);
            addValues(usedDefs, entry->properties);
        }
    }
    // Only properties are gathered here. Media tags are written by name into `media.json` and do
    // not by themselves bring a tag into `tags.json`.
    for (const model::MediaPtr& media : sources.media) {
        addValues(usedDefs, media->properties);
    }

    base::Json tags = base::Json::array();
    for (const model::TagPtr& tag : store.data().tags) {
        // Tags on no note or entry of this vault stay out of its file, except in the home vault
        // without an account, which gets them all.
        if (sources.homeWithoutAccount || usedTags.contains(tag->id)) {
            base::Json json = tag->toJson();
            json.erase("foreign");
            tags.push_back(std::move(json));
        }
    }
    base::Json index = base::Json::object();
    for (const auto& [noteId, path] : sources.index) {
        index[noteId] = path;
    }
    base::Json templates = base::Json::array();
    for (const model::TemplatePtr& item : store.data().templates) {
        if (sources.noteIds.contains(item->noteId)) {
            templates.push_back(item->toJson());
        }
    }
    base::Json collections = base::Json::array();
    // Not filtered here: `writeRegistries` skips this registry unless it is told that this is the
    // home vault without an account.
    for (const model::CollectionPtr& collection : store.data().collections) {
        collections.push_back(collection->toJson());
    }

    std::vector<RegistryContent> out;
    out.push_back({Registry::Tags, std::move(tags), false});
    out.push_back(
        {Registry::Properties, propertiesContent(store, sources, usedDefs, propertiesOnDisk), false});
    out.push_back({Registry::Index, std::move(index), false});
    // Taken before the move below empties `templates`; the views do the same. The other registries
    // pass false because `shouldWriteRegistry` looks at emptiness for these two alone.
    const bool noTemplates = templates.empty();
    out.push_back({Registry::Templates, std::move(templates), noTemplates});
    out.push_back({Registry::Collections, std::move(collections), false});
    const bool noViews = views.empty();
    out.push_back({Registry::Views, std::move(views), noViews});
    out.push_back({Registry::Media, mediaContent(store, sources), false});
    return out;
}

// A file system error ends the run at once, and registries written before it stay written with
// their hashes in the ledger. A held, missing or changed file is only logged, and the loop goes on
// to the next registry.
platform::FsResult<RegistryWrites> writeRegistries(platform::FileSystem& fs, const std::string& root,
                                                   const std::vector<RegistryContent>& contents,
                                                   const std::set<Registry>& held, bool homeWithoutAccount,
                                                   std::map<std::string, std::string>& ledger) {
    RegistryWrites out;
    for (const RegistryContent& item : contents) {
        const std::string fileName(registryFileName(item.registry));
        const std::string path = registryPath(item.registry);
        const std::string absolute = absolutePath(root, path);
        const auto present = fs.exists(absolute);
        if (!present) {
            return present.error();
        }
        const auto placeholder =
            fs.exists(absolutePath(root, std::string(kMetadataFolder) + "/" + placeholderName(fileName)));
        // A placeholder counts as existing, so an empty templates or views registry still reaches
        // the checks below. A failed placeholder check counts as none.
        const bool existed = present.value() || (placeholder && placeholder.value());
        if (!shouldWriteRegistry(item.registry, item.empty, existed, homeWithoutAccount)) {
            continue;
        }
        if (held.contains(item.registry)) {
            out.log.push_back("[local] " + fileName + ": not read yet this session — held, not written over");
            continue;
        }
        // The real file is still in the cloud. Writing now would put a local file beside content
        // nobody has read.
        if (!present.value() && existed) {
            out.log.push_back("[local] " + fileName +
                              ": not downloaded from iCloud — left as it is, written after the download");
            continue;
        }
        const std::string text = writeRegistry(registryEnvelope(item.registry, item.content));
        // Stays empty when there is no file, which tells `replaceIfUnchanged` that none is
        // expected.
        std::optional<std::string> before;
        if (present.value()) {
            auto onDisk = fs.readText(absolute);
            if (!onDisk) {
                return onDisk.error();
            }
            before = onDisk.value();
            const std::string diskHash = base::contentHash(std::string_view(onDisk.value()));
            // Equal text needs no write, but its hash is recorded even if the ledger had none or
            // another, so a later change by this program is not refused.
            if (onDisk.value() == text) {
                ledger[path] = diskHash;
                continue;
            }
            const auto known = ledger.find(path);
            // If the ledger holds hash A and the disk now hashes to B, someone else wrote the file
            // and it is refused; so is a file with no ledger entry. The index is exempt because it
            // is rebuilt from the model and merging takes nothing from it.
            if (item.registry != Registry::Index && (known == ledger.end() || known->second != diskHash)) {
                out.log.push_back("[local] " + fileName +
                                  ": changed on disk since tamble read it — read first, not written over");
                // Lists just the files found changed, which the caller has to read before trying
                // again. Held files and those not downloaded appear in the log alone.
                out.refused.push_back(path);
                continue;
            }
        }
        if (auto made = fs.mkdir(absolutePath(root, kMetadataFolder)); !made) {
            return made.error();
        }
        // Replaced only while it holds what was just read: a save landing in between is read first.
        auto replaced = fs.replaceIfUnchanged(absolute, before, text);
        if (!replaced) {
            return replaced.error();
        }
        if (!replaced.value()) {
            out.log.push_back("[local] " + fileName +
                              ": changed on disk since tamble read it — read first, not written over");
            out.refused.push_back(path);
            continue;
        }
        // Recorded only once the replacement went through. Set earlier, it would name a text that
        // a refused write never put on disk.
        ledger[path] = base::contentHash(std::string_view(text));
    }
    return out;
}

PropertiesIntake takeInProperties(platform::FileSystem& fs, const std::string& root, model::Store& store,
                                  std::map<std::string, std::string>& ledger) {
    PropertiesIntake intake;
    const RegistryFile file = readRegistryFile(fs, root, Registry::Properties);
    // A held file leaves the ledger and the model untouched, and the reason goes back to the
    // caller.
    if (file.held) {
        intake.held = file.held;
        return intake;
    }
    if (file.object) {
        // Handed back even when the file is unchanged, since the next `registryContents` needs the
        // declarations to keep them.
        intake.declarations = registryContent(*file.object, Registry::Properties);
    }
    const std::string path = registryPath(Registry::Properties);
    const auto known = ledger.find(path);
    // An empty hash means no text was read because there is no file. A hash equal to the ledger's
    // means the text was taken in or written before, so nothing is declared again.
    if (file.textHash.empty() || (known != ledger.end() && known->second == file.textHash)) {
        return intake;
    }
    intake.tookIn = true;
    // From here on `writeRegistries` accepts this text as known and may replace it, so the
    // declarations returned must go into the content written next. This holds even when the file
    // lacks its content key and nothing is declared.
    ledger[path] = file.textHash;
    if (intake.declarations) {
        intake.added = declareAdded(store, *intake.declarations);
    }
    return intake;
}

} // namespace tamble::vault
