/*
 * Turns note and entry bodies into lists of who names whom. `update` walks the note tree, then the
 * entries, and for each body either takes over its cached result or has a `BodyReader` flatten
 * every block to UTF-16 text, note the hits as offsets and cut a snippet around those it keeps. A
 * result also remembers the titles and tag names it looked up, so a rename or deletion makes it
 * stale though the body is the same. The lists are rebuilt from these results, and the getters
 * return references into them, which the next rebuild invalidates.
 */
#include "core/model/mention_index.hpp"

#include "core/base/unicode.hpp"

#include <algorithm>
#include <functional>
#include <set>
#include <utility>

namespace tamble::model {

using base::Json;

namespace {

bool isSpace(char16_t unit) {
    return base::isJsWhitespace(unit);
}

std::string attrString(const Json& node, std::string_view key) {
    const auto attrs = node.find("attrs");
    if (attrs == node.end() || !attrs->is_object()) {
        return {};
    }
    return base::readString(*attrs, key).value_or("");
}

// A type that `readBlock` handles must be listed here too: a block holding nothing else would
// otherwise be walked as a container and its text never read.
bool isInline(const Json& node) {
    const std::string type = base::readString(node, "type").value_or("");
    return type == "text" || type == "noteLink" || type == "hashtag" || type == "hardBreak";
}

// An inline node that names a note or a tag: where its id and its own copy of the name are, and
// what goes before the name in the block's text.
struct InlineTarget {
    MentionKind kind;
    std::string_view idKey;
    std::string_view nameKey;
    std::string prefix;
};

// Both records are static, so the pointer outlives the call; null means the node names nothing.
const InlineTarget* inlineTarget(std::string_view type) {
    static const InlineTarget noteLink{MentionKind::NoteLink, "noteId", "title", ""};
    static const InlineTarget hashtag{MentionKind::Tag, "tagId", "tagName", "#"};
    if (type == "noteLink") {
        return &noteLink;
    }
    return type == "hashtag" ? &hashtag : nullptr;
}

// The linked note's present title or the tag's present name; nothing when it is not there.
std::optional<std::string> presentName(const Store& store, MentionKind kind, std::string_view id) {
    if (kind == MentionKind::NoteLink) {
        const NotePtr note = store.noteById(id);
        return note ? std::optional(note->title) : std::nullopt;
    }
    const TagPtr tag = store.tagById(id);
    return tag ? std::optional(tag->name) : std::nullopt;
}

// The titles or the tag names a body's result used.
template <class Result> auto& namesUsed(Result& result, MentionKind kind) {
    // `auto&` keeps the constness of the result: `readBlock` writes through it, `stillValid` reads
    // a const one.
    return kind == MentionKind::NoteLink ? result.titlesUsed : result.tagNamesUsed;
}

struct Hit {
    MentionKind kind;
    std::string targetId;
    std::size_t offset;
    std::size_t length;
};

// Reads one body: finds its blocks, builds their text and turns the hits into mentions.
class BodyReader {
  public:
    BodyReader(const Store& store, std::string sourceNoteId, std::string location, BodyMentions& out)
        : store_(store), source_(std::move(sourceNoteId)), location_(std::move(location)), out_(out) {}

    void read(const Json& node) {
        if (!node.is_object()) {
            return;
        }
        const auto content = node.find("content");
        if (content == node.end() || !content->is_array()) {
            return;
        }
        // One inline child makes the whole list a block; children of other types in it add no text
        // and are not descended into. Without one, the node is a container and its children are
        // read in document order.
        if (std::any_of(content->begin(), content->end(), isInline)) {
            readBlock(*content);
            return;
        }
        for (const Json& child : *content) {
            read(child);
        }
    }

  private:
    // Builds the block's full text first and the mentions after, since a snippet also needs the
    // words that follow its hit.
    void readBlock(const Json& children) {
        std::u16string text;
        std::vector<Hit> hits;
        for (const Json& child : children) {
            const std::string type = base::readString(child, "type").value_or("");
            if (type == "text") {
                text += base::toUtf16(base::readString(child, "text").value_or(""));
            } else if (type == "hardBreak") {
                text += u' ';
            } else if (const InlineTarget* named = inlineTarget(type)) {
                const std::string id = attrString(child, named->idKey);
                std::string shown = attrString(child, named->nameKey);
                if (!id.empty()) {
                    const auto present = presentName(store_, named->kind, id);
                    // A missing target is recorded as nothing, so a note or tag that appears later
                    // under this id makes `stillValid` fail and the body is read again.
                    namesUsed(out_, named->kind)[id] = present;
                    // The store's name wins; the node's own copy is shown only when the target is
                    // gone or the id is empty.
                    if (present) {
                        shown = *present;
                    }
                }
                // A node without an id still adds its name to the text, so the snippets of its
                // neighbours read whole, but it makes no hit.
                addHit(text, hits, named->kind, id, base::toUtf16(named->prefix + shown));
            }
        }
        for (const Hit& hit : hits) {
            // A note linking to itself, from its own body or from an entry's, is no mention,
            // though its title stays in the text around other hits.
            if (hit.kind == MentionKind::NoteLink && hit.targetId == source_) {
                continue;
            }
            // The first hit for a target supplies the snippet; later ones in this body are
            // dropped, in other blocks too.
            if (!seen_.insert({hit.kind, hit.targetId}).second) {
                continue;
            }
            out_.mentions.push_back(Mention{hit.kind, source_, location_, hit.targetId,
                                            mentionSnippet(text, hit.offset, hit.length)});
        }
    }

    static void addHit(std::u16string& text, std::vector<Hit>& hits, MentionKind kind, const std::string& id,
                       const std::u16string& shown) {
        if (!id.empty()) {
            // Must run before the append, while the text's size is still the hit's offset: after
            // "See " the tag "home" gives offset 4 and length 5, counting the "#".
            hits.push_back(Hit{kind, id, text.size(), shown.size()});
        }
        text += shown;
    }

    const Store& store_;
    std::string source_;
    std::string location_;
    BodyMentions& out_;
    // Lives as long as the reader, which is made for one body, so the same target in a note and in
    // its entry gives two mentions.
    std::set<std::pair<MentionKind, std::string>> seen_;
};

BodyMentions readBody(const Store& store, const Body& body, const std::string& sourceNoteId,
                      const std::string& location) {
    BodyMentions result;
    // A text body gives no mentions and uses no names, so its cached result holds until the body
    // itself changes.
    if (!body.isText()) {
        body.withTree(
            [&](const Json& tree) { BodyReader(store, sourceNoteId, location, result).read(tree); });
    }
    return result;
}

bool stillValid(const Store& store, const BodyMentions& result) {
    for (const MentionKind kind : {MentionKind::NoteLink, MentionKind::Tag}) {
        for (const auto& [id, name] : namesUsed(result, kind)) {
            // With a recorded title "Plan" and a present one "Trip" the result is stale; a deleted
            // target compares as nothing against "Plan" and is stale too.
            if (presentName(store, kind, id) != name) {
                return false;
            }
        }
    }
    return true;
}

template <class Map> const typename Map::mapped_type& lookup(const Map& map, std::string_view key) {
    // One shared empty value per map type, so an unknown key can return a reference without adding
    // to the map.
    static const typename Map::mapped_type empty;
    const auto found = map.find(key);
    return found == map.end() ? empty : found->second;
}

void appendOnce(std::vector<std::string>& list, const std::string& id) {
    if (std::find(list.begin(), list.end(), id) == list.end()) {
        list.push_back(id);
    }
}

} // namespace

std::string mentionSnippet(std::u16string_view blockText, std::size_t hitOffset, std::size_t hitLength) {
    std::size_t first = 0;
    std::size_t last = blockText.size();
    while (first < last && isSpace(blockText[first])) {
        ++first;
    }
    while (last > first && isSpace(blockText[last - 1])) {
        --last;
    }
    const std::u16string_view text = blockText.substr(first, last - first);
    // The hit may reach into the trimmed space, so both ends are fitted to the trimmed text. For "
    // Plan" with offset 0 and length 5, the offset becomes 0 and the length 4, which is the whole
    // text, so the snippet is empty. A block of nothing but whitespace ends there as well.
    const std::size_t offset = std::clamp(hitOffset, first, last) - first;
    const std::size_t length = std::min(hitLength, text.size() - offset);
    if (offset == 0 && length == text.size()) {
        return {};
    }
    if (text.size() <= kSnippetLength) {
        return base::toUtf8(text);
    }
    const std::size_t centre = offset + length / 2;
    // In 300 units a hit at 200 of length 10 has its centre at 205 and gets the window 135 to 275.
    // A hit at 290 would start at 225, but the end stops at 300 and the next step moves the start
    // back to 160, keeping 140 units. That subtraction cannot go below zero, because the text is
    // longer than the limit here.
    std::size_t start = centre > kSnippetLength / 2 ? centre - kSnippetLength / 2 : 0;
    std::size_t end = std::min(text.size(), start + kSnippetLength);
    start = end - kSnippetLength;
    // Widening only ever adds, so a snippet can pass the limit, and a text without spaces comes
    // back whole. Both edges end up at the text's end or beside whitespace, so no surrogate pair
    // is split.
    while (start > 0 && !isSpace(text[start - 1])) {
        --start;
    }
    while (end < text.size() && !isSpace(text[end])) {
        ++end;
    }
    std::u16string_view window = text.substr(start, end - start);
    // With several spaces in a row the window can still begin or end on one. `start` and `end`
    // stay as they are, since they decide where "…" goes.
    while (!window.empty() && isSpace(window.front())) {
        window.remove_prefix(1);
    }
    while (!window.empty() && isSpace(window.back())) {
        window.remove_suffix(1);
    }
    std::string snippet = start > 0 ? "…" : "";
    snippet += base::toUtf8(window);
    if (end < text.size()) {
        snippet += "…";
    }
    return snippet;
}

void MentionIndex::update(const Store& store) {
    const StoreData& data = store.data();
    // Notes compare by pointer, which is enough because notes are immutable and a changed one is a
    // new object. Returning here leaves the counters as the last rebuild set them.
    if (primed_ && notesSeen_ == data.notes && entriesSeen_.sameAs(data.entries) &&
        tagsSeen_.sameAs(data.tags)) {
        return;
    }
    primed_ = true;
    notesSeen_ = data.notes;
    entriesSeen_ = data.entries;
    tagsSeen_ = data.tags;
    computed_ = 0;
    reused_ = 0;
    linksBySource_.clear();
    linksByTarget_.clear();
    tagsBySource_.clear();
    tagsByTarget_.clear();
    outgoing_.clear();
    incoming_.clear();

    // Filled only with bodies met in this pass, so results of deleted notes and entries drop out
    // when it replaces the cache.
    std::map<std::string, CachedBody, std::less<>> next;
    const auto visit = [&](const Body& body, const std::string& noteId, const std::string& location) {
        std::string key = noteId + "\n" + location;
        const auto cached = cache_.find(key);
        CachedBody entry;
        if (cached != cache_.end() && cached->second.body == body &&
            stillValid(store, cached->second.result)) {
            // Moving out is fine because the old cache is discarded at the end of the update.
            entry = std::move(cached->second);
            ++reused_;
        } else {
            entry = CachedBody{body, readBody(store, body, noteId, location)};
            ++computed_;
        }
        for (const Mention& mention : entry.result.mentions) {
            const bool link = mention.kind == MentionKind::NoteLink;
            (link ? linksBySource_ : tagsBySource_)[mention.sourceNoteId].push_back(mention);
            (link ? linksByTarget_ : tagsByTarget_)[mention.targetId].push_back(mention);
            // A note's own body and several of its entries may link to the same note, so the id
            // lists need their own check for repeats.
            if (link) {
                appendOnce(outgoing_[mention.sourceNoteId], mention.targetId);
                appendOnce(incoming_[mention.targetId], mention.sourceNoteId);
            }
        }
        next.emplace(std::move(key), std::move(entry));
    };

    // Pre-order over the tree, so sources are met top to bottom as the sidebar lists them.
    const std::function<void(const NoteTree&)> walk = [&](const NoteTree& level) {
        for (const NotePtr& note : level) {
            if (note->content) {
                visit(*note->content, note->id, std::string(kNoteLocation));
            }
            walk(note->children);
        }
    };
    walk(data.notes);
    // Entries come after the whole tree, so a target's list has the mentions from note bodies
    // first and those from entries behind them.
    for (const EntryPtr& entry : data.entries) {
        visit(entry->content, entry->noteId, entry->id);
    }
    cache_ = std::move(next);
}

const std::vector<Mention>& MentionIndex::bySource(MentionKind kind, std::string_view noteId) const {
    return lookup(kind == MentionKind::NoteLink ? linksBySource_ : tagsBySource_, noteId);
}

const std::vector<Mention>& MentionIndex::byTarget(MentionKind kind, std::string_view targetId) const {
    return lookup(kind == MentionKind::NoteLink ? linksByTarget_ : tagsByTarget_, targetId);
}

const std::vector<std::string>& MentionIndex::outgoingLinks(std::string_view noteId) const {
    return lookup(outgoing_, noteId);
}

const std::vector<std::string>& MentionIndex::incomingLinks(std::string_view noteId) const {
    return lookup(incoming_, noteId);
}

} // namespace tamble::model
