#pragma once

#include "core/base/json.hpp"
#include "core/model/media.hpp"
#include "core/platform/shell.hpp"
#include "core/vault/registry.hpp"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace tamble::vault {

/// The media a sidecar belongs to: its id (the older sidecar name) and its vault path (the name
/// used now).
struct SidecarOwner {
    std::string mediaId;
    std::string vaultPath;
};

/// The sidecar's vault path: `.tamble/media/<contentHash of the NFC vault path>.json`.
std::string sidecarPath(std::string_view vaultPath);

/// The older sidecar path, `.tamble/media/<mediaId>.json`, or nothing for an id that is not one
/// plain file name (ids come from files, and must not name a path elsewhere).
std::optional<std::string> legacySidecarPath(std::string_view mediaId);

/// What reading a sidecar found: the object when it is a version-1 sidecar, else nothing, with
/// `held` telling why a present sidecar was not taken.
struct SidecarRead {
    std::optional<base::Json> sidecar;
    std::optional<HoldReason> held;
    /// The file's text as read, when there was a file at the path form.
    std::optional<std::string> text = std::nullopt;
};

/// Reads the media's sidecar, first renaming the older form to the path form when only the older
/// one is there.
SidecarRead readSidecar(platform::FileSystem& fs, std::string_view root, const SidecarOwner& media);

/// Writes the media's sidecar under the path form (`"version": 1` first, two-space indent, final
/// line break), creating `.tamble/media/` when missing. Refuses over a sidecar that is held, so a
/// file another build or program wrote is not replaced unread.
platform::FsResult<platform::Done> writeSidecar(platform::FileSystem& fs, std::string_view root,
                                                const SidecarOwner& media, const base::Json& value);

/// The names of the sidecars present (`<name>.json`), placeholders standing for their files and
/// temporary files left out.
std::set<std::string> listSidecars(platform::FileSystem& fs, std::string_view root);

/// Whether the media has a sidecar under either name.
bool hasSidecar(const std::set<std::string>& sidecarNames, const SidecarOwner& media);

/// Moves both of the media's sidecars, where present, to `.trash/tamble-media/`.
platform::FsResult<platform::Done> removeSidecars(platform::FileSystem& fs, std::string_view root,
                                                  const SidecarOwner& media);

/// A local file placed inside a drawing.
struct DrawingAsset {
    std::string path;
    model::MediaKind kind = model::MediaKind::File;
    friend bool operator==(const DrawingAsset&, const DrawingAsset&) = default;
};

/// A drawing's sidecar: its stroke document and the local files placed inside it, by media id.
struct DrawingSidecar {
    std::optional<base::Json> data;
    std::map<std::string, DrawingAsset> assets;
    friend bool operator==(const DrawingSidecar&, const DrawingSidecar&) = default;
};

/// Reads a drawing sidecar object; a placed file whose path leads outside the vault is dropped.
DrawingSidecar readDrawingSidecar(const base::Json& sidecar);

/// The sidecar object of a drawing; `assets` is left out when empty.
base::Json drawingSidecarJson(const DrawingSidecar& drawing);

} // namespace tamble::vault
