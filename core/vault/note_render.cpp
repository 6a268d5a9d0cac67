/*
 * Turns a note's records into the text of its Markdown file, holding on to as much of the old
 * file's text as still fits. renderNoteFile splits the old text into the bodies it held, then lets
 * writeNoteFile call back for body text, where the fresh Markdown from BodyWriter is set against
 * the old source. The later steps work on the whole text in turn: foreign frontmatter keys,
 * unchanged blocks, the frontmatter's wording and the blank space at both ends. BodyWriter and the
 * write options keep pointers into the vectors behind the RenderContext, so those vectors must
 * outlive them.
 */
#include "core/vault/note_render.hpp"

#include "core/base/unicode.hpp"
#include "core/base/vault_path.hpp"
#include "core/format/entry_blocks.hpp"
#include "core/format/frontmatter.hpp"
#include "core/format/frontmatter_edit.hpp"
#include "core/format/frontmatter_keep.hpp"
#include "core/format/markdown/body.hpp"
#include "core/format/markdown/parse_markdown.hpp"
#include "core/format/note_file.hpp"
#include "core/format/note_links.hpp"
#include "core/format/property_values.hpp"
#include "core/format/source_patch.hpp"
#include "core/vault/body_writer.hpp"
#include "core/vault/splice.hpp"

#include <algorithm>
#include <unordered_map>

namespace tamble::vault {

namespace {

// The bodies a note file holds: its own text and each entry's by the id in its header.
struct OldBodies {
    std::string noteBody;
    // Entries whose header has no id are left out, and of two with the same id the first stays, as
    // emplace does not overwrite.
    std::unordered_map<std::string, std::string> entryBodies;
};

// Where a text's body starts after its frontmatter, and how long the blank lines (and a stray
// byte order mark) at the start of the body run.
std::pair<std::size_t, std::size_t> leadingSpace(std::string_view text) {
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    const auto frontmatter = format::findFrontmatter(text);
    const std::size_t start = frontmatter ? frontmatter->blockEnd : 0;
    std::size_t end = start;
    std::size_t pos = start;
    // A line is blank only when nothing but spaces and tabs stands before its line feed: "\n
    // \nHello" without frontmatter gives {0, 4}. A last line with no line feed ends the run even
    // if it is blank.
    while (pos < text.size()) {
        if (text.substr(pos).starts_with(kByteOrderMark)) {
            pos += kByteOrderMark.size();
            end = pos;
            continue;
        }
        const std::size_t lineEnd = text.find('\n', pos);
        if (lineEnd == std::string_view::npos || text.find_first_not_of(" \t", pos) < lineEnd) {
            break;
        }
        pos = lineEnd + 1;
        end = pos;
    }
    return {start, end - start};
}

// The new text starting its body as the old one did: blank lines the person left at the top.
std::string keepLeadingSpace(std::string_view oldText, std::string text) {
    const auto [oldStart, oldLength] = leadingSpace(oldText);
    const auto [newStart, newLength] = leadingSpace(text);
    // When either text stops at its frontmatter there is no body to carry space from or to, so the
    // new text stays as it is.
    if (oldStart == oldText.size() || newStart == text.size()) {
        return text;
    }
    text.replace(newStart, newLength, oldText.substr(oldStart, oldLength));
    return text;
}

// The new text ending as the old one did: with the blank lines, or the missing final line break,
// the person left there.
std::string keepTrailingSpace(std::string_view oldText, std::string text) {
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n'; };
    std::size_t oldEnd = oldText.size();
    while (oldEnd > 0 && isSpace(oldText[oldEnd - 1])) {
        --oldEnd;
    }
    std::size_t newEnd = text.size();
    while (newEnd > 0 && isSpace(text[newEnd - 1])) {
        --newEnd;
    }
    if (oldEnd == 0 || newEnd == 0) {
        return text;
    }
    // Old "a\n\n" with new "b\n" gives "b\n\n"; old "a" with new "b\n" gives "b".
    text.resize(newEnd);
    text += oldText.substr(oldEnd);
    return text;
}

} // namespace

std::string renderBody(const model::Body& body, const std::string& relPath, const RenderContext& context) {
    return BodyWriter(relPath, context)(body);
}

std::string renderNoteFile(const model::Note& note, const std::vector<model::Entry>& entries,
                           const std::vector<model::Link>& links, const std::string& relPath,
                           bool isPeriodBody, const std::string& oldText, const RenderContext& context) {
    const BodyWriter writeOut(relPath, context);
    format::NoteWriteOptions options = noteWriteOptions(links, relPath, isPeriodBody, context);
    const std::vector<std::string> names = propertyNames(context);
    // What the file says now, body by body, so that what did not change keeps its exact text.
    std::optional<OldBodies> oldBodies;
    // Filled in the same branch as oldBodies, so the callback below may dereference it once it has
    // seen that oldBodies is set.
    std::optional<NotesLookup> lookup;
    if (context.lookup != nullptr && !oldText.empty()) {
        format::ParsedNote old =
            format::readNoteFile(oldText, {format::PropertyNames(names), options.fileStem});
        oldBodies.emplace();
        oldBodies->noteBody = std::move(old.body);
        for (format::ParsedEntry& entry : old.entries) {
            if (entry.header.id) {
                oldBodies->entryBodies.emplace(*entry.header.id, std::move(entry.body));
            }
        }
        lookup.emplace(*context.lookup, context.index);
    }
    const std::string noteDir(base::parentOfVaultPath(relPath));
    // A null `entry` stands for the note's own body. The callback captures locals by reference, so
    // the options must not be used once this function has returned.
    options.serializeBody = [&](const model::Body& body, const model::Entry* entry) {
        const std::string text = writeOut(body);
        if (!oldBodies) {
            return text;
        }
        const std::string* oldBody = &oldBodies->noteBody;
        if (entry != nullptr) {
            // The file's id for an entry is worked out from the note's id and the entry's; an
            // entry the old file lacks has no source to keep and takes the fresh text.
            const auto found = oldBodies->entryBodies.find(format::entryFileId(note.id, entry->id));
            if (found == oldBodies->entryBodies.end()) {
                return text;
            }
            oldBody = &found->second;
        }
        bool repaired = false;
        // Reads a piece of old Markdown and writes it out with the same writer that made `text`,
        // so old source and new content can be compared in one form, however the old one was
        // typed. A single mended link in any piece sets `repaired` for the whole body.
        const format::Rewrite rewrite = [&](std::string_view source) {
            format::markdown::ReadBody read = format::markdown::readBody(source, noteDir, *lookup);
            repaired = repaired || read.repaired;
            return writeOut(model::Body::fromTree(format::markdown::toJson(std::move(read.doc))));
        };
        auto kept = format::keepSource(*oldBody, text, rewrite);
        // A body whose links were mended on reading is written out whole, so they read right
        // in other programs too.
        if (!kept || repaired) {
            return text;
        }
        return std::move(kept->text);
    };
    const std::string text = format::writeNoteFile(note, entries, options);
    const std::string merged = format::mergeForeignKeys(oldText, text, format::knownFrontmatterKeys(names));
    if (oldText.empty()) {
        return merged;
    }
    // Blocks that did not change keep the exact text the file had for them.
    const auto splice = preserveUnchanged(oldText, merged);
    std::string result = splice ? splice->text : merged;
    // The space helpers know only spaces, tabs and line feeds; a carriage return would count as
    // text and end the blank run early.
    const std::string oldLf = format::toLf(oldText);
    // The frontmatter has to be settled before the leading space, because leadingSpace measures
    // from where the frontmatter ends and a later change there would shift that place.
    if (auto kept = format::keepFrontmatterText(oldLf, result, options.fileStem, names)) {
        result = std::move(*kept);
    }
    return keepTrailingSpace(oldLf, keepLeadingSpace(oldLf, std::move(result)));
}

NotesLookup::NotesLookup(const format::markdown::VaultLookup& vault,
                         const std::map<std::string, std::string>& index)
    : vault_(vault) {
    for (const auto& [id, path] : index) {
        notes_.addNote(id, path);
    }
}

// The depth is the number of slashes in the note's path, so "a/b/c.md" has depth 2. The media map
// points into context.media, which must neither go away nor reallocate while the writer is in use.
BodyWriter::BodyWriter(const std::string& relPath, const RenderContext& context)
    : depth_(static_cast<int>(std::count(relPath.begin(), relPath.end(), '/'))), index_(context.index) {
    for (const model::Media& media : context.media) {
        mediaById_.emplace(media.id, &media);
    }
    // Links name a note by its stem where no other note has it, else by its path.
    for (const auto& [id, path] : index_) {
        // Counted in lower case, so "a/Plan.md" and "b/plan.md" share one stem with a count of 2,
        // and links to either are written with the path.
        ++stems_[base::toLower(base::noteStem(path))];
    }
}

std::string BodyWriter::operator()(const model::Body& body) const {
    const format::markdown::MediaResolver resolveMedia =
        [&](const std::string& mediaId,
            const std::string&) -> std::optional<format::markdown::ResolvedMedia> {
        const auto found = mediaById_.find(mediaId);
        if (found == mediaById_.end()) {
            return std::nullopt;
        }
        return format::markdown::ResolvedMedia{found->second->name, found->second->storageKey};
    };
    const format::markdown::NoteTargetResolver resolveNote =
        [&](const std::string& noteId) -> std::optional<std::string> {
        const auto path = index_.find(noteId);
        if (path == index_.end()) {
            return std::nullopt;
        }
        const std::string stem(base::noteStem(path->second));
        // The constructor counted the stem of every path in the index, so at() finds this one as
        // long as the index has not changed since. A shared stem falls through to the path without
        // its ending: "a/Plan.md" becomes "a/Plan".
        if (stems_.at(base::toLower(stem)) == 1) {
            return stem;
        }
        return path->second.ends_with(".md") ? path->second.substr(0, path->second.size() - 3) : path->second;
    };
    auto written = format::markdown::writeBody(body, depth_, resolveMedia, {}, resolveNote);
    return written.ok() ? written.value() : format::plainBodyText(body);
}

format::NoteWriteOptions noteWriteOptions(const std::vector<model::Link>& links, const std::string& relPath,
                                          bool isPeriodBody, const RenderContext& context) {
    format::NoteWriteOptions options;
    const std::vector<model::Tag>* tags = &context.tags;
    // Captures a pointer to the tag vector rather than the context, so the options may outlive the
    // RenderContext object but not the vector it refers to; the same goes for the properties
    // below.
    options.tagName = [tags](std::string_view tagId) -> std::optional<std::string> {
        for (const model::Tag& tag : *tags) {
            if (tag.id == tagId) {
                return tag.name;
            }
        }
        return std::nullopt;
    };
    const std::vector<model::PropertyDef>* properties = &context.properties;
    options.properties = [properties](const model::PropertyValues& values) {
        return format::propertiesForFile(values, *properties);
    };
    for (const model::Link& link : links) {
        if (link.itemType != model::LinkItemType::Note) {
            continue;
        }
        // A link to a note the index does not know is left out of the file, as there is no path to
        // write for it.
        if (const auto path = context.index.find(link.itemId); path != context.index.end()) {
            options.links.push_back(format::writeLinkItem(path->second));
        }
    }
    options.fileStem = base::noteStem(relPath);
    options.writeIdentity = !isPeriodBody;
    return options;
}

std::vector<std::string> propertyNames(const RenderContext& context) {
    std::vector<std::string> names;
    for (const model::PropertyDef& def : context.properties) {
        names.push_back(def.name);
    }
    return names;
}

} // namespace tamble::vault
