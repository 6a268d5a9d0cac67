/*
 * Reads and writes the wikilink strings of a note's `links` and turns them into link records. Each
 * string is parsed into a lower-cased target and perhaps an entry id, the target is looked up in
 * the index, and the record's id is derived from what was found. The index must hold the notes
 * before records are made, since an item whose target is not in it yields none.
 */
#include "core/format/note_links.hpp"

#include "core/base/ids.hpp"
#include "core/base/unicode.hpp"
#include "core/format/entry_header.hpp"

#include <unordered_set>

namespace tamble::format {

namespace {

std::string withoutMd(std::string_view path) {
    return std::string(path.ends_with(".md") ? path.substr(0, path.size() - 3) : path);
}

} // namespace

std::optional<LinkItem> readLinkItem(std::string_view item) {
    const std::string_view trimmed = base::trimJs(item);
    if (!trimmed.starts_with("[[") || !trimmed.ends_with("]]") || trimmed.size() < 5) {
        return std::nullopt;
    }
    const std::string_view inner = trimmed.substr(2, trimmed.size() - 4);
    // An inner bracket means more than one link: "[[a]] and [[b]]" passes the test on its two ends
    // but is refused here.
    if (inner.find(']') != std::string_view::npos) {
        return std::nullopt;
    }
    // The display text is cut off first, so a `#` in it is not taken for a fragment: "[[a|b#c]]"
    // has the target "a" and no entry id.
    const std::string_view linked = inner.substr(0, inner.find('|'));
    const std::size_t hash = linked.find('#');
    LinkItem link;
    link.target = base::toLower(base::trimJs(linked.substr(0, hash)));
    if (link.target.empty()) {
        return std::nullopt;
    }
    if (hash != std::string_view::npos) {
        const std::string_view fragment = linked.substr(hash + 1);
        // Other fragments, such as a heading or a bare `^`, are ignored and the item names the
        // note itself. The id keeps its case, unlike the target.
        if (fragment.size() >= 2 && fragment[0] == '^') {
            link.entryId = std::string(fragment.substr(1));
        }
    }
    return link;
}

std::string writeLinkItem(std::string_view path, std::optional<std::string_view> entryFileId) {
    std::string item = "[[" + withoutMd(path);
    if (entryFileId) {
        item += "#^" + std::string(*entryFileId);
    }
    return item + "]]";
}

void LinkTargetIndex::addNote(std::string_view noteId, std::string_view vaultPath) {
    const std::string path = base::toLower(withoutMd(vaultPath));
    const std::size_t slash = path.rfind('/');
    byPath_.try_emplace(path, noteId);
    byStem_.try_emplace(slash == std::string::npos ? path : path.substr(slash + 1), noteId);
}

std::optional<std::string> LinkTargetIndex::find(std::string_view target) const {
    // The match is exact, so the target must already be lower-cased, as readLinkItem does. Trying
    // paths first lets "plan" reach a top-level note even when "work/plan" registered that stem
    // earlier.
    if (const auto found = byPath_.find(std::string(target)); found != byPath_.end()) {
        return found->second;
    }
    if (const auto found = byStem_.find(std::string(target)); found != byStem_.end()) {
        return found->second;
    }
    return std::nullopt;
}

std::vector<model::Link> linkRecordsFromItems(std::string_view noteId, const std::vector<std::string>& items,
                                              const LinkTargetIndex& index) {
    std::vector<model::Link> links;
    std::unordered_set<std::string> seen;
    for (std::size_t position = 0; position < items.size(); ++position) {
        const auto item = readLinkItem(items[position]);
        const auto targetNote = item ? index.find(item->target) : std::nullopt;
        if (!targetNote) {
            continue;
        }
        model::Link link;
        link.noteId = std::string(noteId);
        link.itemType = item->entryId ? model::LinkItemType::Entry : model::LinkItemType::Note;
        link.itemId = item->entryId ? entryModelId(*targetNote, *item->entryId) : *targetNote;
        // Just a link to the note as a whole is dropped here; a link to one of its own entries is
        // kept.
        if (link.itemType == model::LinkItemType::Note && link.itemId == noteId) {
            continue;
        }
        link.id = base::linkId(noteId, item->entryId ? "entry" : "note", link.itemId);
        // Repeats are found by record id and not by spelling, so "[[work/plan]]" and "[[plan]]"
        // count once when both lead to the same note. The first one keeps its place.
        if (!seen.insert(link.id).second) {
            continue;
        }
        // Skipped items still use up a position: if the first item names no note, the second gets
        // sort order 1.
        link.sortOrder = static_cast<double>(position);
        links.push_back(std::move(link));
    }
    return links;
}

} // namespace tamble::format
