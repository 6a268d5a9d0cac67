#pragma once

#include "core/base/json.hpp"
#include "core/platform/shell.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tamble::vault {

/// The registry files of `.tamble/`.
enum class Registry { Tags, Properties, Templates, Collections, Media, Views, Index, Vault };

inline constexpr std::array<Registry, 8> kRegistries = {
    Registry::Tags,  Registry::Properties, Registry::Templates, Registry::Collections,
    Registry::Media, Registry::Views,      Registry::Index,     Registry::Vault};

/// The registry's file name, such as `tags.json`.
std::string_view registryFileName(Registry registry);

/// The key holding the registry's content (`tags`, `notes` for the index); empty for `vault.json`,
/// whose flags sit at the top level.
std::string_view registryContentKey(Registry registry);

/// The registry's vault path, such as `.tamble/tags.json`.
std::string registryPath(Registry registry);

/// Why a registry is held: read-only, never written over until a later read succeeds.
enum class HoldReason {
    /// A cloud file not on this device yet.
    NotDownloaded,
    /// The file exists but could not be read.
    Unreadable,
    /// The text is not a JSON object carrying a version.
    InvalidContent,
    /// A version this build does not know, written by a newer one.
    NewerVersion,
};

/// The short text naming a hold reason in warnings and logs.
std::string_view holdReasonText(HoldReason reason);

/// What a registry's text reads as. `object` is set only for a JSON object with `"version": 1`;
/// any other text reads as absent for the caller but is held, so that what another build or
/// program wrote there is never replaced by an empty registry.
struct RegistryText {
    std::optional<base::Json> object;
    std::optional<HoldReason> held;
};

/// Reads a registry's text.
RegistryText readRegistry(std::string_view text);

/// The text of a registry object: `"version": 1` first, then the object's other keys, indented by
/// two spaces, with a final line break.
std::string writeRegistry(const base::Json& object);

/// A registry envelope holding one content value under the registry's key.
base::Json registryEnvelope(Registry registry, base::Json content);

/// The content under the registry's key, or nothing when absent.
std::optional<base::Json> registryContent(const base::Json& object, Registry registry);

/// What reading a registry file found.
struct RegistryFile {
    /// The object when the file held a version-1 registry.
    std::optional<base::Json> object;
    std::optional<HoldReason> held;
    /// Whether a file (or its cloud placeholder) is there at all.
    bool existed = false;
    /// The contentHash of the text read, for the ledger; empty when nothing was read.
    std::string textHash;
    /// The error text of a failed read.
    std::string error;
};

/// Reads `.tamble/<registry>` of the vault at `root`. A missing file with a cloud placeholder is
/// held as not downloaded; a file that fails to read is held as unreadable.
RegistryFile readRegistryFile(platform::FileSystem& fs, std::string_view root, Registry registry);

/// Whether a registry is written at all: templates only once the vault has one or the file
/// existed, views only when non-empty or the file existed, collections only in the home vault.
bool shouldWriteRegistry(Registry registry, bool contentEmpty, bool fileExisted, bool isHome);

/// Writes a registry object to `.tamble/<registry>`, creating `.tamble/` when missing. Refuses
/// while the registry is held, so nothing replaces a file that has not been read.
platform::FsResult<platform::Done> writeRegistryFile(platform::FileSystem& fs, std::string_view root,
                                                     Registry registry, const base::Json& object,
                                                     std::optional<HoldReason> held);

/// The warning logged for a `.tamble/` found in a subfolder, which is never read.
std::string nestedRegistryLogLine(std::string_view vaultName, std::string_view folder);

/// The title and description telling the person about subfolders whose `.tamble/` is not read.
struct NestedRegistryNotice {
    std::string title;
    std::string description;
};

/// The notice for one or more subfolders holding their own `.tamble/` (vault paths, in walk order).
NestedRegistryNotice nestedRegistryNotice(std::string_view vaultName,
                                          const std::vector<std::string>& folders);

} // namespace tamble::vault
