#include "core/vault/note_render.hpp"

#include "core/base/unicode.hpp"
#include "core/base/vault_path.hpp"
#include "core/format/frontmatter_edit.hpp"
#include "core/format/markdown/body.hpp"
#include "core/format/markdown/parse_markdown.hpp"
#include "core/format/note_file.hpp"
#include "core/format/note_links.hpp"
#include "core/format/property_values.hpp"
#include "core/vault/splice.hpp"

#include <algorithm>
#include <unordered_map>

namespace tamble::vault {

std::string renderNoteFile(const model::Note& note, const std::vector<model::Entry>& entries,
                           const std::vector<model::Link>& links, const std::string& relPath, bool isPeriodBody,
                           const std::string& oldText, const RenderContext& context) {
    std::unordered_map<std::string, const model::Media*> mediaById;
    for (const model::Media& media : context.media) {
        mediaById.emplace(media.id, &media);
    }
    const int depth = static_cast<int>(std::count(relPath.begin(), relPath.end(), '/'));
    const format::markdown::MediaResolver resolveMedia =
        [&](const std::string& mediaId, const std::string&) -> std::optional<format::markdown::ResolvedMedia> {
        const auto found = mediaById.find(mediaId);
        if (found == mediaById.end()) {
            return std::nullopt;
        }
        return format::markdown::ResolvedMedia{found->second->name, found->second->storageKey};
    };

    format::NoteWriteOptions options;
    options.tagName = [&](std::string_view tagId) -> std::optional<std::string> {
        for (const model::Tag& tag : context.tags) {
            if (tag.id == tagId) {
                return tag.name;
            }
        }
        return std::nullopt;
    };
    options.properties = [&](const model::PropertyValues& values) {
        return format::propertiesForFile(values, context.properties);
    };
    for (const model::Link& link : links) {
        if (link.itemType != model::LinkItemType::Note) {
            continue;
        }
        if (const auto path = context.index.find(link.itemId); path != context.index.end()) {
            options.links.push_back(format::writeLinkItem(path->second));
        }
    }
    options.fileStem = base::noteStem(relPath);
    options.writeIdentity = !isPeriodBody;
    // Links name a note by its stem where no other note has it, else by its path.
    std::unordered_map<std::string, int> stems;
    for (const auto& [id, path] : context.index) {
        ++stems[base::toLower(base::noteStem(path))];
    }
    const format::markdown::NoteTargetResolver resolveNote = [&](const std::string& noteId) -> std::optional<std::string> {
        const auto path = context.index.find(noteId);
        if (path == context.index.end()) {
            return std::nullopt;
        }
        const std::string stem(base::noteStem(path->second));
        if (stems[base::toLower(stem)] == 1) {
            return stem;
        }
        return path->second.ends_with(".md") ? path->second.substr(0, path->second.size() - 3) : path->second;
    };
    options.serializeBody = [&](const model::Body& body) {
        auto written = format::markdown::writeBody(body, depth, resolveMedia, {}, resolveNote);
        return written.ok() ? written.value() : format::plainBodyText(body);
    };
    const std::string text = format::writeNoteFile(note, entries, options);

    std::vector<std::string> names;
    for (const model::PropertyDef& def : context.properties) {
        names.push_back(def.name);
    }
    const std::string merged = format::mergeForeignKeys(oldText, text, format::knownFrontmatterKeys(names));
    if (oldText.empty()) {
        return merged;
    }
    // Blocks that did not change keep the exact text the file had for them.
    const auto splice = preserveUnchanged(oldText, merged);
    return splice ? splice->text : merged;
}

} // namespace tamble::vault
