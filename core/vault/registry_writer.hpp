#pragma once

#include "core/base/json.hpp"
#include "core/model/store.hpp"
#include "core/platform/shell.hpp"
#include "core/vault/registry.hpp"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tamble::vault {

/// What a vault's registries are built from.
struct RegistrySources {
    /// The vault's notes, period bodies included.
    std::set<std::string> noteIds;
    /// The vault's media.
    std::vector<model::MediaPtr> media;
    /// Note id → vault path for the notes `index.json` lists.
    std::map<std::string, std::string> index;
    /// The home vault while nobody is signed in keeps every tag, declaration and collection.
    bool homeWithoutAccount = false;
    /// Normalised names of declarations renamed or deleted in this batch: they leave
    /// `properties.json` even when the file still has them.
    std::set<std::string> droppedPropertyNames;
};

/// One registry's new content, and whether it is written even when empty.
struct RegistryContent {
    Registry registry;
    base::Json content;
    bool empty = false;
};

/// The content of every registry the writer keeps, in the order they are written: tags,
/// properties, index, templates, collections, views, media. `propertiesOnDisk` is the
/// declarations array `properties.json` holds now; what others declared there stays.
std::vector<RegistryContent> registryContents(const model::Store& store, const RegistrySources& sources,
                                              const std::optional<base::Json>& propertiesOnDisk);

/// What writing the registries did.
struct RegistryWrites {
    /// Vault paths of registries that changed on disk since they were read; they were not
    /// written and are to be read again.
    std::vector<std::string> refused;
    std::vector<std::string> log;
};

/// Writes each registry whose text changed, never one that is held and never one whose file
/// changed on disk since it was read (by its hash in `ledger`; `index.json` is tamble's alone and
/// is written regardless). The ledger takes the hash of every text now on disk.
platform::FsResult<RegistryWrites> writeRegistries(platform::FileSystem& fs, const std::string& root,
                                                   const std::vector<RegistryContent>& contents,
                                                   const std::set<Registry>& held, bool homeWithoutAccount,
                                                   std::map<std::string, std::string>& ledger);

/// What looking at `properties.json` before a write found.
struct PropertiesIntake {
    /// The declarations array the file holds, when it could be read.
    std::optional<base::Json> declarations;
    /// Names declared on disk that the model did not know; they are now in the model.
    std::vector<std::string> added;
    /// Set when the file changed on disk and was taken in.
    bool tookIn = false;
    /// Set when the file cannot be read as a registry; it is held.
    std::optional<HoldReason> held;
};

/// Reads `properties.json`; when it changed on disk since tamble read it, the declarations
/// added there join the model and the ledger takes the file's hash.
PropertiesIntake takeInProperties(platform::FileSystem& fs, const std::string& root, model::Store& store,
                                  std::map<std::string, std::string>& ledger);

} // namespace tamble::vault
