#pragma once

#include "core/model/local_storage.hpp"
#include "core/model/store.hpp"
#include "core/platform/shell.hpp"
#include "core/vault/vault_engine.hpp"
#include "core/vault/write_cycle.hpp"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tamble::vault {

/// One folder in the list of vaults.
struct VaultListItem {
    std::string id;
    std::string path;
    friend bool operator==(const VaultListItem&, const VaultListItem&) = default;
};

/// The list of vault folders, kept in the application's local storage under `local-vaults`. A
/// single older `local-vault-root` entry is taken into the list the first time it is read.
class VaultList {
  public:
    explicit VaultList(model::LocalStorage& storage) : storage_(storage) {}

    /// The listed folders, in the order they were added.
    std::vector<VaultListItem> items();
    /// Adds a folder unless its id is listed already; answers its id. An error text when the
    /// storage refuses.
    base::Result<std::string> add(const std::string& path);
    std::optional<std::string> remove(const std::string& id);

  private:
    std::optional<std::string> save(const std::vector<VaultListItem>& items);
    model::LocalStorage& storage_;
};

/// The open vaults: one engine per listed folder, and the list operations of the settings.
class Vaults {
  public:
    Vaults(platform::Shell shell, model::Store& store, model::LocalStorage& storage)
        : shell_(shell), store_(store), storage_(storage), list_(storage) {}

    /// Opens every listed vault (one whose folder is gone reports the error).
    void openAll();
    /// Asks for a folder ("Open a local folder") and opens it, or re-reads it when listed already.
    /// Answers the vault's id, nothing when the person cancelled, or the error.
    base::Result<std::optional<std::string>> openFolder();
    /// Opens a folder by path, as `openFolder` does after the pick.
    base::Result<std::string> openPath(const std::string& path);
    /// Makes the vault the home: `home` set in its `vault.json` and taken from every other one.
    std::optional<std::string> setHomeVault(const std::string& id);
    void rereadVault(const std::string& id);
    /// Removes the vault from the list; its records leave the model.
    void closeVault(const std::string& id);

    VaultEngine* engine(const std::string& id);
    VaultWriter* writer(const std::string& id);
    std::vector<VaultListItem> items() { return list_.items(); }
    void onLog(std::function<void(const std::string&)> sink) { log_ = std::move(sink); }
    /// Told when a note could not be saved, once per note.
    void onSaveFailure(std::function<void(const SaveFailure&)> listener) {
        saveFailure_ = std::move(listener);
    }
    /// Told when a vault's status changes, with the vault's id.
    void onStatus(std::function<void(const std::string&, const VaultStatus&)> listener) {
        status_ = std::move(listener);
    }
    /// Told what a vault has to tell the person (a day note that stayed as a file …).
    void onNotice(std::function<void(const VaultNotice&)> listener) { notice_ = std::move(listener); }
    /// Told the ids of notes whose text changed on disk, so open editors can re-read them.
    void onDiskEdits(std::function<void(const std::vector<std::string>&)> listener) {
        diskEdits_ = std::move(listener);
    }

  private:
    VaultEngine& engineFor(const VaultListItem& item);

    platform::Shell shell_;
    model::Store& store_;
    model::LocalStorage& storage_;
    VaultList list_;
    // Each open vault's engine, and the writer that puts the model's changes into its files.
    std::map<std::string, std::unique_ptr<VaultEngine>> engines_;
    std::map<std::string, std::unique_ptr<VaultWriter>> writers_;
    std::function<void(const std::string&)> log_;
    std::function<void(const SaveFailure&)> saveFailure_;
    std::function<void(const std::string&, const VaultStatus&)> status_;
    std::function<void(const std::vector<std::string>&)> diskEdits_;
    std::function<void(const VaultNotice&)> notice_;
};

} // namespace tamble::vault
