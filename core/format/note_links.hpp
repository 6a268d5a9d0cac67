#pragma once

#include "core/model/link.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tamble::format {

/// One `links` item of a frontmatter: `[[path]]` names a note, `[[path#^id]]` an entry in it.
struct LinkItem {
    /// The target path, trimmed and lower-cased.
    std::string target;
    /// The entry's file id, when the item names an entry.
    std::optional<std::string> entryId;
};

/// The item a `links` string names, or nothing when it is no lone wikilink or names no target.
std::optional<LinkItem> readLinkItem(std::string_view item);

/// The `links` string for a note at `path` (with or without `.md`), or for one of its entries.
std::string writeLinkItem(std::string_view path, std::optional<std::string_view> entryFileId = {});

/// Finds the note a link target names: by lower-cased path without `.md`, then by lower-cased
/// file stem; the first note registered under a key keeps it.
class LinkTargetIndex {
  public:
    void addNote(std::string_view noteId, std::string_view vaultPath);
    std::optional<std::string> find(std::string_view target) const;

  private:
    std::unordered_map<std::string, std::string> byPath_;
    std::unordered_map<std::string, std::string> byStem_;
};

/// The link records of a note's `links` items: ids `lnk-` + contentHash of noteId|type|itemId,
/// the item's position as sort order; items naming no note, the note itself or an item seen
/// before are skipped.
std::vector<model::Link> linkRecordsFromItems(std::string_view noteId, const std::vector<std::string>& items,
                                              const LinkTargetIndex& index);

} // namespace tamble::format
