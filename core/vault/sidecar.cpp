/*
 * Finds, reads, replaces, lists and trashes the JSON sidecars that sit together in one folder of
 * the vault. A sidecar is named by a hash of its media's path; an older one, named by media id, is
 * renamed when readSidecar meets it. writeSidecar reads first and replaces only what it read, and
 * a held sidecar, one that is there but cannot be taken, stops the write. The two drawing
 * functions at the end only convert between JSON and DrawingSidecar and touch no files.
 */
#include "core/vault/sidecar.hpp"

#include "core/base/content_hash.hpp"
#include "core/base/unicode.hpp"
#include "core/base/vault_path.hpp"
#include "core/model/enum_names.hpp"
#include "core/platform/file_names.hpp"
#include "core/vault/asset_names.hpp"
#include "core/vault/vault_names.hpp"

namespace tamble::vault {

namespace {

std::string sidecarPathOfName(std::string_view fileName) {
    return std::string(kSidecarFolder) + "/" + std::string(fileName);
}

bool existsAt(platform::FileSystem& fs, const std::string& path) {
    const auto found = fs.exists(path);
    return found.ok() && found.value();
}

std::string nameOf(std::string_view vaultPath) {
    return std::string(base::lastSegment(vaultPath));
}

} // namespace

// The path is put into NFC first, so an é stored as one code point and one stored as e with a
// combining accent lead to the same sidecar. Another path gives another name, so a sidecar does
// not follow its media by itself when that is moved.
std::string sidecarPath(std::string_view vaultPath) {
    return sidecarPathOfName(base::contentHash(std::string_view(base::nfc(vaultPath))) + ".json");
}

std::optional<std::string> legacySidecarPath(std::string_view mediaId) {
    const std::string name = std::string(mediaId) + ".json";
    // The id becomes a file name, so both the bare id and the name with its ending must pass.
    // "abc" gives abc.json in the sidecar folder, while ".abc" gives no path at all.
    if (!isSafeFileName(mediaId) || mediaId.front() == '.' || !isSafeFileName(name)) {
        return std::nullopt;
    }
    return sidecarPathOfName(name);
}

// An empty result without a held reason means there is no sidecar, and a writer may create one.
// With a held reason there is one that could not be taken, and writers must leave it alone.
// Reading can rename a file on disk.
SidecarRead readSidecar(platform::FileSystem& fs, std::string_view root, const SidecarOwner& media) {
    const std::string current = absolutePath(root, sidecarPath(media.vaultPath));
    std::string source = current;
    if (!existsAt(fs, current)) {
        const auto legacy = legacySidecarPath(media.mediaId);
        const std::string legacyPath = legacy ? absolutePath(root, *legacy) : std::string();
        if (legacy && existsAt(fs, legacyPath)) {
            // When the rename fails the older file is still read where it is, and renamed next time.
            source = fs.rename(legacyPath, current).ok() ? current : legacyPath;
        } else {
            const auto [folder, name] = platform::splitFolderAndName(current);
            // Only a placeholder is here, so the content exists but is not on this device. Without
            // this test it would pass for no sidecar and a write could replace it.
            if (existsAt(fs, folder + "/" + placeholderName(name))) {
                return {std::nullopt, HoldReason::NotDownloaded};
            }
            return {};
        }
    }
    auto text = fs.readText(source);
    if (!text.ok()) {
        const bool notDownloaded = text.error().name == "NotDownloadedError";
        return {std::nullopt, notDownloaded ? HoldReason::NotDownloaded : HoldReason::Unreadable};
    }
    RegistryText read = readRegistry(text.value());
    SidecarRead result{std::move(read.object), read.held};
    // The text is what writeSidecar expects to find at the current path. After a failed rename
    // that path holds nothing, so the text stays unset although an object was read.
    if (source == current) {
        result.text = std::move(text).value();
    }
    return result;
}

platform::FsResult<platform::Done> writeSidecar(platform::FileSystem& fs, std::string_view root,
                                                const SidecarOwner& media, const base::Json& value) {
    const std::string path = absolutePath(root, sidecarPath(media.vaultPath));
    const SidecarRead before = readSidecar(fs, root, media);
    if (before.held) {
        return platform::FsError{"",
                                 "the sidecar of " + media.vaultPath + " is held (" +
                                     std::string(holdReasonText(*before.held)) + ") — not written over",
                                 path};
    }
    auto made = fs.mkdir(absolutePath(root, kSidecarFolder));
    if (!made.ok()) {
        return made.error();
    }
    // Replaced only while it holds what was just read: a save landing in between is not lost.
    auto replaced = fs.replaceIfUnchanged(path, before.text, writeRegistry(value));
    if (!replaced.ok()) {
        return replaced.error();
    }
    // The call worked but replaced nothing, because the file no longer held the expected text. The
    // caller has to read again and build its value anew.
    if (!replaced.value()) {
        return platform::FsError{
            "", "the sidecar of " + media.vaultPath + " changed while it was written — read first", path};
    }
    return platform::Done{};
}

std::set<std::string> listSidecars(platform::FileSystem& fs, std::string_view root) {
    std::set<std::string> names;
    auto listing = fs.readDir(absolutePath(root, kSidecarFolder));
    if (!listing.ok()) {
        return names;
    }
    for (const auto& entry : listing.value()) {
        if (entry.isDirectory || isTempFile(entry.name)) {
            continue;
        }
        // A placeholder is listed under the real file's name, so a sidecar that is not downloaded
        // still counts as present for hasSidecar.
        std::string name = realNameOfPlaceholder(entry.name).value_or(entry.name);
        if (name.size() > 5 && name.compare(name.size() - 5, 5, ".json") == 0) {
            names.insert(std::move(name));
        }
    }
    return names;
}

// Takes the names from listSidecars, so one folder listing can serve many media without a disk
// check for each.
bool hasSidecar(const std::set<std::string>& sidecarNames, const SidecarOwner& media) {
    if (sidecarNames.count(nameOf(sidecarPath(media.vaultPath))) > 0) {
        return true;
    }
    const auto legacy = legacySidecarPath(media.mediaId);
    return legacy && sidecarNames.count(nameOf(*legacy)) > 0;
}

platform::FsResult<platform::Done> removeSidecars(platform::FileSystem& fs, std::string_view root,
                                                  const SidecarOwner& media) {
    std::vector<std::string> present;
    // Both names can exist at once, since readSidecar leaves the older file alone when the current
    // one is there.
    for (const auto& path : {std::optional(sidecarPath(media.vaultPath)), legacySidecarPath(media.mediaId)}) {
        if (path && existsAt(fs, absolutePath(root, *path))) {
            present.push_back(*path);
        }
    }
    if (present.empty()) {
        return platform::Done{};
    }
    const std::string trash = absolutePath(root, kTrashedSidecarFolder);
    auto made = fs.mkdir(trash);
    if (!made.ok()) {
        return made.error();
    }
    // A failed move ends the loop with the earlier ones already in the trash; calling again picks
    // up only what is still in place.
    for (const auto& path : present) {
        // An earlier trashed sidecar of the same name stays: this one takes a free name beside it.
        const std::string name = movedFileName(nameOf(path), [&](std::string_view candidate) {
            return existsAt(fs, trash + "/" + std::string(candidate));
        });
        auto moved = fs.rename(absolutePath(root, path), trash + "/" + name);
        if (!moved.ok()) {
            return moved.error();
        }
    }
    return platform::Done{};
}

DrawingSidecar readDrawingSidecar(const base::Json& sidecar) {
    DrawingSidecar drawing;
    const auto data = base::readAny(sidecar, "data");
    // Null counts as no data, which matches drawingSidecarJson writing null for a drawing without
    // any.
    if (data && !data->is_null()) {
        drawing.data = *data;
    }
    const auto assets = base::readNonEmptyObject(sidecar, "assets");
    if (!assets) {
        return drawing;
    }
    for (const auto& [mediaId, asset] : assets->items()) {
        const auto path = base::readString(asset, "path");
        const auto safe = path ? safeVaultPath(*path) : std::nullopt;
        const auto kind = model::readEnum<model::MediaKind>(asset, "kind", model::kMediaKindNames);
        // An asset with an empty id, an unusable path or an unknown kind is skipped by itself; the
        // others and the drawing's data are kept.
        if (mediaId.empty() || !safe || !kind) {
            continue;
        }
        drawing.assets.insert_or_assign(mediaId, DrawingAsset{*safe, *kind});
    }
    return drawing;
}

base::Json drawingSidecarJson(const DrawingSidecar& drawing) {
    base::Json out = base::Json::object();
    out["version"] = 1;
    out["data"] = drawing.data.value_or(base::Json());
    if (!drawing.assets.empty()) {
        base::Json assets = base::Json::object();
        for (const auto& [mediaId, asset] : drawing.assets) {
            assets[mediaId] = {{"path", asset.path},
                               {"kind", std::string(model::enumName(model::kMediaKindNames, asset.kind))}};
        }
        out["assets"] = std::move(assets);
    }
    return out;
}

} // namespace tamble::vault
