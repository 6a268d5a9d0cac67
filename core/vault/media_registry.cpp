/*
 * Translates the `media` part of `media.json` between its JSON form and entries keyed by vault
 * path. Files in the assets folder have JSON keys shorter than their paths, and mediaKey and
 * vaultPathOfMediaKey convert between the two. Reading skips records it can't use, while writing
 * emits the entries it is given without checking them.
 */
#include "core/vault/media_registry.hpp"

#include "core/model/enum_names.hpp"
#include "core/vault/vault_names.hpp"

namespace tamble::vault {

namespace {

// The slash keeps a sibling such as `assets-old/` from matching; a file there gets the key
// `/assets-old/a.png`.
const std::string kAssetsPrefix = std::string(kAssetsFolder) + "/";

} // namespace

std::string mediaKey(std::string_view vaultPath) {
    if (vaultPath.substr(0, kAssetsPrefix.size()) == kAssetsPrefix) {
        return std::string(vaultPath.substr(kAssetsPrefix.size()));
    }
    return "/" + std::string(vaultPath);
}

std::optional<std::string> vaultPathOfMediaKey(std::string_view key) {
    // An empty key would name the assets folder itself rather than a file in it.
    if (key.empty()) {
        return std::nullopt;
    }
    // A leading slash marks a path from the vault root, not from the file system's: `/notes/a.png`
    // names `notes/a.png`, while `a.png` names `assets/a.png`.
    if (!key.empty() && key.front() == '/') {
        return safeVaultPath(key.substr(1));
    }
    return safeVaultPath(kAssetsPrefix + std::string(key));
}

std::map<std::string, MediaEntry> readMediaEntries(const base::Json& media) {
    std::map<std::string, MediaEntry> entries;
    if (!media.is_object()) {
        return entries;
    }
    for (const auto& [key, record] : media.items()) {
        const auto path = vaultPathOfMediaKey(key);
        const auto id = base::readNonEmptyString(record, "id");
        const auto kind = model::readEnum<model::MediaKind>(record, "kind", model::kMediaKindNames);
        if (!path || !id || !kind) {
            continue;
        }
        MediaEntry entry;
        entry.id = *id;
        entry.kind = *kind;
        entry.name = base::readNonEmptyString(record, "name");
        entry.mime = base::readNonEmptyString(record, "mime");
        entry.tags = base::readStringList(record, "tags");
        entry.collectionId = base::readNonEmptyString(record, "collectionId");
        entry.bookmarkedAt = base::readNumber(record, "bookmarkedAt");
        entry.properties = base::readNonEmptyObject(record, "properties");
        // An annotated key leading outside the vault names nothing the drawing could mark up.
        const auto annotates = base::readNonEmptyString(record, "annotates");
        if (annotates && vaultPathOfMediaKey(*annotates)) {
            // Stored as the key it was, though the map uses vault paths; it has to pass through
            // vaultPathOfMediaKey before it can be looked up there.
            entry.annotates = annotates;
        }
        // `a.png` and `/assets/a.png` name one path, so if both occur the one met later replaces
        // the earlier.
        entries.insert_or_assign(*path, std::move(entry));
    }
    return entries;
}

base::Json mediaEntryJson(const MediaEntry& entry) {
    base::Json out = base::Json::object();
    // Id and kind are written unconditionally because readMediaEntries skips a record that lacks
    // either.
    out["id"] = entry.id;
    out["kind"] = std::string(model::enumName(model::kMediaKindNames, entry.kind));
    base::writeOptional(out, "name", entry.name);
    base::writeOptional(out, "mime", entry.mime);
    base::writeOptional(out, "tags", entry.tags);
    base::writeOptional(out, "collectionId", entry.collectionId);
    if (entry.bookmarkedAt) {
        out["bookmarkedAt"] = base::numberJson(*entry.bookmarkedAt);
    }
    base::writeOptional(out, "properties", entry.properties);
    base::writeOptional(out, "annotates", entry.annotates);
    return out;
}

base::Json mediaEntriesJson(const std::map<std::string, MediaEntry>& entries) {
    base::Json out = base::Json::object();
    for (const auto& [path, entry] : entries) {
        out[mediaKey(path)] = mediaEntryJson(entry);
    }
    return out;
}

} // namespace tamble::vault
