#pragma once

#include "core/model/store.hpp"
#include "core/platform/disk_file_system.hpp"
#include "core/platform/engine_loop.hpp"
#include "core/vault/vault_engine.hpp"

#include <memory>
#include <optional>
#include <string>

namespace tamble::cli {

/// A folder argument as an absolute path without a trailing slash; nothing when it is no folder.
std::optional<std::string> vaultFolder(const char* argument);

/// A folder opened as the app opens it without an account, on an engine thread of its own, which
/// has finished when the constructor returns; the store holds what was read. The engine's log
/// lines go to standard error.
class OpenedVault {
  public:
    explicit OpenedVault(const std::string& root);
    OpenedVault(const OpenedVault&) = delete;
    OpenedVault& operator=(const OpenedVault&) = delete;

    /// Why the folder could not be opened; nothing when it was.
    std::optional<std::string> failure() const;
    model::Store& store() { return store_; }
    vault::VaultEngine& engine() { return engine_; }

  private:
    platform::DiskFileSystem fs_;
    platform::HostSeam noHost_;
    platform::EngineLoop loop_;
    model::Store store_;
    vault::VaultEngine engine_;
};

/// The folder an argument names, opened; nothing, with the reason on standard error, when it is no
/// folder or could not be opened.
std::unique_ptr<OpenedVault> openVaultNamed(const char* argument);

} // namespace tamble::cli
