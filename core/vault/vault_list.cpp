/*
 * Keeps the stored list of vault folders and runs one engine and one writer for each opened vault.
 * The list lives in local storage as id and path pairs, and each change reads it, edits the copy
 * and saves it whole. Opening a folder lists it first, may make it the home, then opens its
 * engine. Closing goes the other way: the writer drains and goes before its engine, and the list
 * entry goes after both.
 */
#include "core/vault/vault_list.hpp"

#include "core/base/ids.hpp"
#include "core/base/json.hpp"
#include "core/vault/vault_flags.hpp"

#include <algorithm>

namespace tamble::vault {

namespace {

constexpr std::string_view kListKey = "local-vaults";
constexpr std::string_view kOlderRootKey = "local-vault-root";

} // namespace

// Once the list key is stored, even as an empty array, the older key is no longer looked at. Items
// lacking a non-empty id or path are skipped, and the next save drops them.
std::vector<VaultListItem> VaultList::items() {
    std::vector<VaultListItem> items;
    if (const auto stored = storage_.get(kListKey)) {
        const base::Json json = base::Json::parse(*stored, nullptr, false);
        if (json.is_array()) {
            for (const base::Json& item : json) {
                const auto id = base::readNonEmptyString(item, "id");
                const auto path = base::readNonEmptyString(item, "path");
                if (id && path) {
                    items.push_back({*id, *path});
                }
            }
        }
        return items;
    }
    if (const auto older = storage_.get(kOlderRootKey); older && !older->empty()) {
        // The older single folder: the quoted path as stored, or the bare text.
        const base::Json json = base::Json::parse(*older, nullptr, false);
        // Parsing does not throw: `"/a/b"` with its quotes parses to `/a/b`, while a bare `/a/b`
        // is no JSON string and is taken as it stands.
        const std::string path = json.is_string() ? json.get<std::string>() : *older;
        items.push_back({base::vaultIdForPath(path), path});
        // `save` answers an error or nothing, so this branch is the success case. The older key
        // goes only once the new list is stored; after a failed save the next call converts it
        // again.
        if (!save(items)) {
            storage_.remove(kOlderRootKey);
        }
    }
    return items;
}

std::optional<std::string> VaultList::save(const std::vector<VaultListItem>& items) {
    base::Json json = base::Json::array();
    for (const VaultListItem& item : items) {
        json.push_back({{"id", item.id}, {"path", item.path}});
    }
    return storage_.set(kListKey, json.dump());
}

base::Result<std::string> VaultList::add(const std::string& path) {
    std::vector<VaultListItem> list = items();
    // The id is derived from the path, and a folder whose id is already listed gets that id back
    // without a save.
    const std::string id = base::vaultIdForPath(path);
    if (std::none_of(list.begin(), list.end(), [&](const VaultListItem& item) { return item.id == id; })) {
        list.push_back({id, path});
        if (auto error = save(list)) {
            return base::Error{*error};
        }
    }
    return id;
}

std::optional<std::string> VaultList::remove(const std::string& id) {
    std::vector<VaultListItem> list = items();
    std::erase_if(list, [&](const VaultListItem& item) { return item.id == id; });
    return save(list);
}

// Builds the engine and its writer on first use and hands back the same engine afterwards. The
// callbacks capture `this` and look up their listener when they fire, so one set later still gets
// called, and this object must outlive its engines and writers.
VaultEngine& Vaults::engineFor(const VaultListItem& item) {
    auto& engine = engines_[item.id];
    if (!engine) {
        engine = std::make_unique<VaultEngine>(shell_, store_, item.path);
        engine->keepMovesIn(storage_);
        engine->onLog([this](const std::string& line) {
            if (log_) {
                log_(line);
            }
        });
        // The id is copied because `item` may belong to a temporary list that is gone when the
        // status changes.
        engine->onStatus([this, id = item.id](const VaultStatus& status) {
            if (status_) {
                status_(id, status);
            }
        });
        engine->onNotice([this](const VaultNotice& notice) {
            if (notice_) {
                notice_(notice);
            }
        });
        engine->onDiskEdits([this](const std::vector<std::string>& noteIds) {
            if (diskEdits_) {
                diskEdits_(noteIds);
            }
        });
        // The writer refers to the engine and its reconcile callback holds a raw pointer to it, so
        // the writer must not outlive the engine.
        auto writer = std::make_unique<VaultWriter>(*engine, store_, shell_);
        writer->onReconcile(
            [raw = engine.get()](std::vector<std::string> paths) { raw->reconcilePaths(paths); });
        writer->onSaveFailure([this](const SaveFailure& failure) {
            if (saveFailure_) {
                saveFailure_(failure);
            }
        });
        writers_[item.id] = std::move(writer);
    }
    return *engine;
}

// Null until `engineFor` has run for the id; the pointer holds until `closeVault`.
VaultWriter* Vaults::writer(const std::string& id) {
    const auto found = writers_.find(id);
    return found == writers_.end() ? nullptr : found->second.get();
}

VaultEngine* Vaults::engine(const std::string& id) {
    const auto found = engines_.find(id);
    return found == engines_.end() ? nullptr : found->second.get();
}

void Vaults::openAll() {
    for (const VaultListItem& item : list_.items()) {
        engineFor(item).open();
    }
}

base::Result<std::optional<std::string>> Vaults::openFolder() {
    auto picked = shell_.host.pickFolder("Open a local folder", "");
    if (!picked) {
        return base::Error{picked.error().message};
    }
    // Nothing picked is no error: the caller gets an empty optional, distinct from an id and from
    // a failure.
    if (!picked.value()) {
        return std::optional<std::string>();
    }
    auto opened = openPath(*picked.value());
    if (!opened) {
        return base::Error{opened.error()};
    }
    return std::optional<std::string>(opened.value());
}

base::Result<std::string> Vaults::openPath(const std::string& path) {
    // Taken before `add`, since afterwards the folder would always be found in the list and the
    // first one could not be recognised.
    const std::vector<VaultListItem> before = list_.items();
    auto added = list_.add(path);
    if (!added) {
        return added;
    }
    const std::string id = added.value();
    const bool listed =
        std::any_of(before.begin(), before.end(), [&](const VaultListItem& item) { return item.id == id; });
    // The first folder opened without an account becomes the home, which keeps the calendar.
    if (!listed && before.empty() && !store_.signedInUser() && !store_.homeVault()) {
        // `setHomeVault` walks the stored list, so the folder must have been added by now.
        if (auto error = setHomeVault(id)) {
            return base::Error{*error};
        }
    }
    for (const VaultListItem& item : list_.items()) {
        if (item.id == id) {
            engineFor(item).open();
        }
    }
    return id;
}

// With A as the home, B plain and C chosen, A loses `home` but keeps `calendar`, B is not written,
// and C gains both flags. The model learns of the new home only after every flag change succeeded.
std::optional<std::string> Vaults::setHomeVault(const std::string& id) {
    for (const VaultListItem& item : list_.items()) {
        const bool home = item.id == id;
        if (!home && !readVaultFlags(shell_.fs, item.path).home) {
            continue;
        }
        if (auto set = setHomeFlag(shell_.fs, item.path, home); !set) {
            return set.error().message;
        }
    }
    store_.setHomeVault(id);
    return std::nullopt;
}

void Vaults::rereadVault(const std::string& id) {
    if (VaultEngine* found = engine(id)) {
        found->open();
    }
}

void Vaults::closeVault(const std::string& id) {
    if (VaultWriter* pending = writer(id)) {
        // What the model still holds for the folder is written before it leaves.
        pending->drain();
        // The writer goes first because it still refers to the engine erased below.
        writers_.erase(id);
    }
    if (VaultEngine* found = engine(id)) {
        found->close();
        engines_.erase(id);
    }
    list_.remove(id);
    // Clears the home in the model only; `setHomeFlag` is not called for the folder.
    if (store_.homeVault() == id) {
        store_.setHomeVault(std::nullopt);
    }
}

} // namespace tamble::vault
