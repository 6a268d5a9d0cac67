#pragma once

#include "core/format/markdown/vault_lookup.hpp"
#include "core/format/note_links.hpp"
#include "core/model/entry.hpp"
#include "core/model/link.hpp"
#include "core/model/media.hpp"
#include "core/model/note.hpp"
#include "core/model/placement.hpp"
#include "core/model/property_def.hpp"
#include "core/model/tag.hpp"
#include "core/vault/media_registry.hpp"
#include "core/vault/vault_scan.hpp"

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace tamble::vault {

/// The tags and property declarations records are resolved against. Names a file uses that the
/// catalog lacks become new tags; property values convert by their declaration, and choice names a
/// select property lacks become new choices.
class RecordCatalog {
  public:
    RecordCatalog(std::vector<model::Tag> tags, std::vector<model::PropertyDef> properties,
                  std::function<std::string()> mintId);

    /// Colours a registry gives tags by name; a tag made for one of these names takes its colour.
    void setTagColorSeeds(std::map<std::string, std::string> colors) { colorSeeds_ = std::move(colors); }
    /// Takes in the tags a registry lists whose names the catalog does not know yet, with their
    /// ids and colours: a tag keeps its id across reads though no file names it.
    void seedTags(const std::vector<model::Tag>& tags);
    /// Adds the declarations whose names the catalog does not know yet.
    void addDeclarations(const std::vector<model::PropertyDef>& declarations);

    /// The id of the tag with this name, made when missing; empty for a name that is no valid tag.
    std::string resolveTag(std::string_view name);
    /// The ids of tags named in a list, repeats and invalid names left out; nothing for none.
    std::optional<std::vector<std::string>> resolveTags(const std::vector<std::string>& names);
    /// The tag a hashtag names, without making one.
    const model::Tag* tagNamed(std::string_view name) const;

    /// The names of the declared properties, which files' keys are matched against.
    std::vector<std::string> propertyNames() const;
    /// Property values from raw values by property name (frontmatter values or field texts);
    /// undeclared names and values that do not read are left out; nothing when none remain.
    std::optional<model::PropertyValues>
    propertyValues(const std::vector<std::pair<std::string, base::Json>>& raw);

    const std::vector<model::Tag>& tags() const { return tags_; }
    const std::vector<model::PropertyDef>& properties() const { return properties_; }
    const std::function<std::string()>& mintId() const { return mintId_; }

  private:
    std::vector<model::Tag> tags_;
    std::unordered_map<std::string, std::size_t> tagByName_;
    std::vector<model::PropertyDef> properties_;
    std::unordered_map<std::string, std::size_t> propertyByName_;
    std::map<std::string, std::string> colorSeeds_;
    std::function<std::string()> mintId_;
    int ownTagCount_ = 0;
};

/// Whether a file outside `assets/` is media by its name: PDFs, pictures, CSV sheets, documents.
bool isLooseMediaName(std::string_view name);

/// The kind a vault file has as media: what `media.json` says (a drawing with no sidecar that
/// marks nothing up shows as a picture), else what its name gives; nothing for no card.
std::optional<model::MediaKind> mediaKindOfFile(const std::string& path,
                                                const std::map<std::string, MediaEntry>& entries,
                                                const format::markdown::VaultLookup& lookup);

/// The media record of a vault file (its id made from the vault and the NFC path), taking what
/// its `media.json` record says: name, mime, tags, collection, bookmark and property values.
model::Media localMediaRecord(const std::string& vaultId, const std::string& ownerId, const std::string& path,
                              model::MediaKind kind, const MediaEntry* entry, RecordCatalog& catalog);

/// What the body reader asks of a vault, answered from what a scan found.
class ScanLookup : public format::markdown::VaultLookup {
  public:
    ScanLookup(std::string vaultId, const std::map<std::string, vault::MediaEntry>& mediaEntries,
               const std::set<std::string>& sidecarNames, const std::set<std::string>& files,
               const format::LinkTargetIndex& notes, const RecordCatalog& catalog)
        : vaultId_(std::move(vaultId)), mediaEntries_(mediaEntries), sidecarNames_(sidecarNames),
          files_(files), notes_(notes), catalog_(catalog) {}

    std::string vaultId() const override { return vaultId_; }
    std::optional<MediaEntry> mediaEntry(std::string_view vaultPath) const override;
    bool hasSidecar(std::string_view vaultPath) const override;
    bool fileExists(std::string_view vaultPath) const override;
    std::optional<std::string> noteIdForTarget(std::string_view lowerCasedTarget) const override;
    std::optional<TagInfo> tag(std::string_view name) const override;

  private:
    std::string vaultId_;
    const std::map<std::string, vault::MediaEntry>& mediaEntries_;
    const std::set<std::string>& sidecarNames_;
    const std::set<std::string>& files_;
    const format::LinkTargetIndex& notes_;
    const RecordCatalog& catalog_;
};

/// A note's records as built from its scan record.
struct BuiltNote {
    model::Note note;
    std::vector<model::Entry> entries;
    std::vector<model::Link> links;
    std::vector<model::Placement> placements;
    /// A link in the note had to be mended; the note should be written back.
    bool repaired = false;
};

/// The part of building that must run in walk order: tags, properties and entry ids. Entry ids
/// another note of the vault already uses are replaced (`usedEntryIds` holds the vault's so far).
/// Warnings go to `warn` in the Part's words.
struct PreparedNote {
    const ScanRecord* record = nullptr;
    std::optional<std::vector<std::string>> tags;
    std::optional<model::PropertyValues> properties;
    struct PreparedEntry {
        std::string id;
        std::optional<std::vector<std::string>> tags;
        std::optional<model::PropertyValues> properties;
    };
    std::vector<PreparedEntry> entries;
};
PreparedNote prepareNote(const ScanRecord& record, RecordCatalog& catalog,
                         std::set<std::string>& usedEntryIds,
                         const std::function<void(const std::string&)>& warn);

/// Copies of an entry that another file holds too and that got ids of their own in the model
/// while their file still carries the shared one: the id in the file → the copy's id.
std::map<std::string, std::string> renamedCopies(const PreparedNote& prepared);

/// The part of building that reads bodies; it only reads shared state, so notes can be built at
/// the same time on several threads.
struct BuildContext {
    const format::markdown::VaultLookup& lookup;
    const format::LinkTargetIndex& notes;
    std::string ownerId;
    std::string vaultId;
    /// Note id → view, from `views.json`, which wins over a view in the frontmatter.
    const std::map<std::string, base::Json>& views;
};
BuiltNote buildNote(const PreparedNote& prepared, const BuildContext& context);

/// Builds every record of a list of scan records, in order: the preparation in walk order, then
/// the bodies.
std::vector<BuiltNote> buildRecords(const std::vector<ScanRecord>& records, RecordCatalog& catalog,
                                    const BuildContext& context,
                                    const std::function<void(const std::string&)>& warn);

} // namespace tamble::vault
