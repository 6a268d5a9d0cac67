#pragma once

#include "core/base/json.hpp"
#include "core/platform/shell.hpp"
#include "core/vault/registry.hpp"

#include <optional>
#include <string_view>

namespace tamble::vault {

/// The flags of `vault.json`.
struct VaultFlags {
    /// The home vault, which always keeps the calendar.
    bool home = false;
    /// Whether `Calendar/` is read as the calendar folder.
    bool calendar = false;
    /// Set when `vault.json` could not be taken at face value; it is then never written over.
    std::optional<HoldReason> held;
};

/// The flags a `vault.json` object carries; `home` implies the calendar.
VaultFlags vaultFlagsOf(const base::Json& object);

/// Reads `.tamble/vault.json`; a missing file gives no flags.
VaultFlags readVaultFlags(platform::FileSystem& fs, std::string_view root);

/// The `vault.json` object after making the vault the home or taking the home away. A former home
/// keeps `calendar`, so it still reads its `Calendar/` folder; other keys are kept.
base::Json withHomeFlag(base::Json object, bool isHome);

/// Makes the vault at `root` the home or takes the home away, creating `.tamble/` when missing.
/// Refuses while `vault.json` is held.
platform::FsResult<platform::Done> setHomeFlag(platform::FileSystem& fs, std::string_view root, bool isHome);

} // namespace tamble::vault
