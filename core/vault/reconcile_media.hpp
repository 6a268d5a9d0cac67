#pragma once

#include "core/base/json.hpp"
#include "core/model/media.hpp"
#include "core/model/store.hpp"
#include "core/platform/shell.hpp"
#include "core/vault/media_registry.hpp"
#include "core/vault/scan_records.hpp"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tamble::vault {

/// A sheet whose CSV changed on disk, read again with its colours kept by cell.
struct SheetUpdate {
    std::string mediaId;
    std::string path;
    /// The sheet as the media's `data`.
    base::Json data;
    std::string csvText;
};

/// What the reconcile found of the vault's files shown as cards.
struct MediaChanges {
    std::vector<SheetUpdate> sheets;
    /// Files that appeared outside any note's knowledge, as new media records.
    std::vector<model::Media> looseAdded;
    /// Ids of media records whose file is gone and that nothing needs any more.
    std::vector<std::string> looseRemoved;
    /// Vault paths of media whose sidecar could not be read.
    std::vector<std::string> heldSidecars;
};

/// The vault's media as a reconcile sees them.
struct MediaState {
    std::string vaultId;
    std::string ownerId;
    /// The vault's media records.
    std::vector<model::Media> media;
    /// Ids of media a note or entry of the vault places, or a drawing places.
    std::set<std::string> placed;
};

/// Sorts the media paths of one reconcile: files present (or standing as cloud placeholders) and
/// paths gone, then builds the records of what is new and re-reads changed sheets.
class MediaReconcile {
  public:
    MediaReconcile(platform::FileSystem& fs, std::string root, const MediaState& state);

    /// A file that is there, or a cloud placeholder of one. Answers whether it is media.
    bool present(const std::string& path, bool placeholder);
    /// A path that is gone: a media file, or a folder and every media record below it.
    void gone(const std::string& path);
    /// Reads what the present paths need. `ledger` holds the CSV hashes last read or written and
    /// takes the new ones; placeholders of media files in `assets/` join `notDownloaded`.
    MediaChanges finish(RecordCatalog& catalog, std::map<std::string, std::string>& ledger,
                        std::vector<std::string>& notDownloaded, std::vector<std::string>& unreadable,
                        std::vector<std::string>& warnings);

  private:
    const model::Media* known(const std::string& path) const;

    platform::FileSystem& fs_;
    std::string root_;
    const MediaState& state_;
    std::map<std::string, const model::Media*> byPath_;
    std::set<std::string> presentPaths_;
    std::set<std::string> placeholders_;
    std::set<std::string> removed_;
};

/// Lays a reconcile's media into the model: changed sheets take their cells and their sidecars
/// are written again (unless held), new loose media join and removed ones leave with their
/// placements. Answers log lines for what could not be written.
std::vector<std::string> applyMediaChanges(model::Store& store, platform::FileSystem& fs,
                                           const std::string& root, const MediaChanges& changes,
                                           const std::set<std::string>& heldMedia);

/// The vault's media as the model holds them, and which of them something places.
MediaState mediaStateOf(const model::Store& store, const std::string& vaultId, const std::string& ownerId);

} // namespace tamble::vault
