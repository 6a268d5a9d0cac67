#pragma once

#include "core/base/json.hpp"
#include "core/model/media.hpp"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tamble::vault {

/// The `media.json` key of a vault path: relative to `assets/` for a file there, else `/` and the
/// whole vault path.
std::string mediaKey(std::string_view vaultPath);

/// The vault path a `media.json` key names, or nothing when the key would lead outside the vault.
std::optional<std::string> vaultPathOfMediaKey(std::string_view key);

/// What `media.json` keeps of one file.
struct MediaEntry {
    std::string id;
    model::MediaKind kind = model::MediaKind::File;
    std::optional<std::string> name;
    std::optional<std::string> mime;
    std::optional<std::vector<std::string>> tags;
    std::optional<std::string> collectionId;
    std::optional<double> bookmarkedAt;
    /// Property values by declared name, in the frontmatter value form.
    std::optional<base::Json> properties;
    /// For a markup drawing: the key of the picture or PDF it marks up.
    std::optional<std::string> annotates;

    friend bool operator==(const MediaEntry&, const MediaEntry&) = default;
};

/// The entries of `media.json`'s `media` map by vault path. A record without an id or a known
/// kind, or under a key that leads outside the vault, is skipped; a field of the wrong type is
/// dropped alone.
std::map<std::string, MediaEntry> readMediaEntries(const base::Json& media);

/// One record in its `media.json` form.
base::Json mediaEntryJson(const MediaEntry& entry);

/// The `media` map for `media.json`, keyed by mediaKey of each vault path.
base::Json mediaEntriesJson(const std::map<std::string, MediaEntry>& entries);

} // namespace tamble::vault
