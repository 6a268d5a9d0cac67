/*
 * Reads the home and calendar flags of a vault folder and rewrites them when the home moves.
 * Reading passes a hold reason along with the flags. Changing reads the file afresh, edits the
 * object found there so its other keys survive, and writes only when the result differs.
 */
#include "core/vault/vault_flags.hpp"

namespace tamble::vault {

VaultFlags vaultFlagsOf(const base::Json& object) {
    VaultFlags flags;
    flags.home = base::readBool(object, "home").value_or(false);
    flags.calendar = flags.home || base::readBool(object, "calendar").value_or(false);
    return flags;
}

VaultFlags readVaultFlags(platform::FileSystem& fs, std::string_view root) {
    const RegistryFile file = readRegistryFile(fs, root, Registry::Vault);
    // Without an object both flags stay false, so `held` is what tells a held file from a missing
    // one.
    VaultFlags flags = file.object ? vaultFlagsOf(*file.object) : VaultFlags{};
    flags.held = file.held;
    return flags;
}

base::Json withHomeFlag(base::Json object, bool isHome) {
    if (!object.is_object()) {
        object = base::Json::object();
    }
    if (isHome) {
        object["home"] = true;
        object["calendar"] = true;
    } else if (object.contains("home")) {
        // `{"home": true}` becomes `{"calendar": true}`, while `{"home": false}` only loses the
        // key and gains no calendar.
        const bool wasHome = base::readBool(object, "home").value_or(false);
        object.erase("home");
        if (wasHome) {
            object["calendar"] = true;
        }
    }
    return object;
}

platform::FsResult<platform::Done> setHomeFlag(platform::FileSystem& fs, std::string_view root, bool isHome) {
    const RegistryFile file = readRegistryFile(fs, root, Registry::Vault);
    if (file.held) {
        return writeRegistryFile(fs, root, Registry::Vault, {}, file.held);
    }
    // A missing file counts as `{}`, so making it the home yields both flags.
    const base::Json current = file.object.value_or(base::Json::object());
    const base::Json next = withHomeFlag(current, isHome);
    // An unchanged file is left alone, so taking the home from a vault that never had it touches
    // nothing on disk.
    if (next == current) {
        return platform::Done{};
    }
    return writeRegistryFile(fs, root, Registry::Vault, next, std::nullopt);
}

} // namespace tamble::vault
