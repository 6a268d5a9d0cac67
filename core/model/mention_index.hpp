#pragma once

#include "core/model/store.hpp"

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tamble::model {

/// What a body names inline.
enum class MentionKind { NoteLink, Tag };

/// One place where a body names a note or a tag.
struct Mention {
    MentionKind kind = MentionKind::NoteLink;
    /// The note whose body, or whose entry's body, holds the mention.
    std::string sourceNoteId;
    /// "note" for the note's own body, else the entry's id.
    std::string location;
    /// The linked note's id or the tag's id.
    std::string targetId;
    /// The block around the mention; empty when the block is the mention alone.
    std::string snippet;

    friend bool operator==(const Mention&, const Mention&) = default;
};

/// The location of a mention in a note's own body.
inline constexpr std::string_view kNoteLocation = "note";

/// Longest snippet, in UTF-16 units as the page counts, before it is cut around the mention.
inline constexpr std::size_t kSnippetLength = 140;

/// The snippet for a hit in a block's text: empty when the trimmed text is the hit alone, the
/// trimmed text when it fits, else a window centred on the hit, widened to whole words, with "…"
/// where text was cut. `hitOffset` and `hitLength` count UTF-16 units of the untrimmed text.
std::string mentionSnippet(std::u16string_view blockText, std::size_t hitOffset, std::size_t hitLength);

/// The mentions of one body, in document order, one per (kind, target): what the index keeps per
/// source, with the titles and tag names it used so it knows when to compute it again.
struct BodyMentions {
    std::vector<Mention> mentions;
    /// The linked notes' titles as used (nothing for a note that was not there).
    std::map<std::string, std::optional<std::string>, std::less<>> titlesUsed;
    /// The tags' names as used (nothing for a tag that was not there).
    std::map<std::string, std::optional<std::string>, std::less<>> tagNamesUsed;
};

/// Where notes and tags are named in bodies: indexed by source and by target, for note links and
/// for tags separately, and each note's outgoing and incoming links. Brought up to date by
/// `update`, which computes a body again only when it or a title or tag name it used changed.
class MentionIndex {
  public:
    /// Recomputes from the store's notes, entries and tags; nothing to do when none changed.
    void update(const Store& store);

    /// Mentions of one kind held by a note's body and its entries' bodies, in source order.
    const std::vector<Mention>& bySource(MentionKind kind, std::string_view noteId) const;
    /// Mentions of one kind naming the target, in source order.
    const std::vector<Mention>& byTarget(MentionKind kind, std::string_view targetId) const;
    /// The notes a note links to, each once, in first-seen order.
    const std::vector<std::string>& outgoingLinks(std::string_view noteId) const;
    /// The notes that link to a note, each once, in first-seen order.
    const std::vector<std::string>& incomingLinks(std::string_view noteId) const;

    /// How many bodies the last update computed, and how many it took over from before.
    std::size_t bodiesComputed() const { return computed_; }
    std::size_t bodiesReused() const { return reused_; }

  private:
    struct CachedBody {
        Body body;
        BodyMentions result;
    };
    using Lists = std::map<std::string, std::vector<Mention>, std::less<>>;
    using Ids = std::map<std::string, std::vector<std::string>, std::less<>>;

    bool primed_ = false;
    NoteTree notesSeen_;
    RecordList<Entry> entriesSeen_;
    RecordList<Tag> tagsSeen_;
    /// Keyed by source note id, "\n", location.
    std::map<std::string, CachedBody, std::less<>> cache_;
    Lists linksBySource_, linksByTarget_, tagsBySource_, tagsByTarget_;
    Ids outgoing_, incoming_;
    std::size_t computed_ = 0;
    std::size_t reused_ = 0;
};

} // namespace tamble::model
