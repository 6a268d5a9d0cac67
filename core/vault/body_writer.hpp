#pragma once

#include "core/format/markdown/vault_lookup.hpp"
#include "core/format/note_file.hpp"
#include "core/format/note_links.hpp"
#include "core/model/body.hpp"
#include "core/vault/note_render.hpp"

#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace tamble::vault {

/// The vault's lookup, with note links resolved against the notes the model holds now, as a scan
/// resolves them against the notes it found.
class NotesLookup : public format::markdown::VaultLookup {
  public:
    NotesLookup(const format::markdown::VaultLookup& vault, const std::map<std::string, std::string>& index);

    std::string vaultId() const override { return vault_.vaultId(); }
    std::optional<MediaEntry> mediaEntry(std::string_view vaultPath) const override {
        return vault_.mediaEntry(vaultPath);
    }
    bool hasSidecar(std::string_view vaultPath) const override { return vault_.hasSidecar(vaultPath); }
    bool fileExists(std::string_view vaultPath) const override { return vault_.fileExists(vaultPath); }
    std::optional<std::string> noteIdForTarget(std::string_view lowerCasedTarget) const override {
        return notes_.find(lowerCasedTarget);
    }
    std::optional<TagInfo> tag(std::string_view name) const override { return vault_.tag(name); }

  private:
    const format::markdown::VaultLookup& vault_;
    format::LinkTargetIndex notes_;
};

/// Writes bodies as a note file at one vault path writes them: cards and pictures relative to the
/// file, note links by the name that finds their note.
class BodyWriter {
  public:
    BodyWriter(const std::string& relPath, const RenderContext& context);

    std::string operator()(const model::Body& body) const;

  private:
    int depth_;
    const std::map<std::string, std::string>& index_;
    std::unordered_map<std::string, const model::Media*> mediaById_;
    std::unordered_map<std::string, int> stems_;
};

/// How the note file at `relPath` writes its frontmatter and entries; bodies are left to the
/// caller (`serializeBody` stays empty).
format::NoteWriteOptions noteWriteOptions(const std::vector<model::Link>& links, const std::string& relPath,
                                          bool isPeriodBody, const RenderContext& context);

/// The names of the properties the vault declares.
std::vector<std::string> propertyNames(const RenderContext& context);

} // namespace tamble::vault
