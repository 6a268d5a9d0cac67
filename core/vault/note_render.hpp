#pragma once

#include "core/format/markdown/vault_lookup.hpp"
#include "core/model/entry.hpp"
#include "core/model/link.hpp"
#include "core/model/media.hpp"
#include "core/model/note.hpp"
#include "core/model/property_def.hpp"
#include "core/model/tag.hpp"

#include <map>
#include <string>
#include <vector>

namespace tamble::vault {

/// What turning a note's records back into its file needs to know about the vault.
struct RenderContext {
    const std::vector<model::Tag>& tags;
    const std::vector<model::PropertyDef>& properties;
    const std::vector<model::Media>& media;
    /// Note id → vault path, for the note's `links`.
    const std::map<std::string, std::string>& index;
    /// What the body reader asks of the vault. With it, a body keeps the text the file has for it
    /// wherever its content did not change; without it, only whole unchanged blocks are kept.
    const format::markdown::VaultLookup* lookup = nullptr;
};

/// The text the writer gives a note file at `relPath`: the note and its entries written out, with
/// the keys of the frontmatter it does not know kept from `oldText`, every body whose content did
/// not change kept as `oldText` has it, a changed body edited only where it changed, and every block
/// that did not change kept as `oldText` wrote it. Period files carry no id and no title.
std::string renderNoteFile(const model::Note& note, const std::vector<model::Entry>& entries,
                           const std::vector<model::Link>& links, const std::string& relPath,
                           bool isPeriodBody, const std::string& oldText, const RenderContext& context);

/// The Markdown of one body as the file at `relPath` would hold it: cards, pictures and note links
/// written as that file writes them. A body Markdown cannot hold comes out as plain text.
std::string renderBody(const model::Body& body, const std::string& relPath, const RenderContext& context);

} // namespace tamble::vault
