#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tamble::format::markdown {

/// What the body reader asks the vault: the vault engine implements it over its registries and
/// files; tests use a small in-memory one. Paths are canonical vault paths.
class VaultLookup {
  public:
    virtual ~VaultLookup() = default;

    /// The record `.tamble/media.json` holds for a file.
    struct MediaEntry {
        std::string kind;       ///< image, pdf, sheet, file or drawing
        bool annotates = false; ///< a drawing that marks up another file
    };
    struct TagInfo {
        std::string id;
        std::string color;
    };

    virtual std::string vaultId() const = 0;
    virtual std::optional<MediaEntry> mediaEntry(std::string_view vaultPath) const = 0;
    /// Whether the file has a media sidecar (under either of its names).
    virtual bool hasSidecar(std::string_view vaultPath) const = 0;
    virtual bool fileExists(std::string_view vaultPath) const = 0;
    /// The note a lower-cased link target names: a full path without ".md", or a stem.
    virtual std::optional<std::string> noteIdForTarget(std::string_view lowerCasedTarget) const = 0;
    virtual std::optional<TagInfo> tag(std::string_view name) const = 0;
};

} // namespace tamble::format::markdown
