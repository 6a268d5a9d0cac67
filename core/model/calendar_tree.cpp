/*
 * Builds the calendar's branch of the note tree, in which time notes hang in a chain from the year
 * downwards. ensureChain does the central work for both entry points: materialiseTimeNote adds one
 * note with its ancestors to an existing tree, and freshCalendarRoot fills a new root day by day.
 * Changes are made on copies that are wrapped anew, while untouched children stay shared with the
 * old tree.
 */
#include "core/model/calendar_tree.hpp"

#include "core/model/note_classes.hpp"
#include "core/model/note_tree.hpp"
#include "core/model/reserved_ids.hpp"

#include <algorithm>
#include <span>

namespace tamble::model {

namespace {

constexpr int kMonthsBack = 6;
constexpr int kMonthsAhead = 12;

// A note for the chain's first id holding, nested, notes for the rest of it.
NotePtr buildChain(std::span<const TimeNoteId> chain) {
    // The chain must not be empty, since front() is read at once; the recursion stops at the last
    // id.
    Note note = makeTimeNote(chain.front());
    if (chain.size() > 1) {
        note.children.push_back(buildChain(chain.subspan(1)));
    }
    return makeNote(std::move(note));
}

// The parent with the chain present below it, or nothing when it already was.
std::optional<Note> ensureChain(const Note& parent, std::span<const TimeNoteId> chain) {
    const std::string id = chain.front().toString();
    const auto existing = std::find_if(parent.children.begin(), parent.children.end(),
                                       [&](const NotePtr& child) { return child->id == id; });
    Note updated = parent;
    if (existing != parent.children.end()) {
        if (chain.size() == 1) {
            return std::nullopt;
        }
        auto child = ensureChain(**existing, chain.subspan(1));
        if (!child) {
            return std::nullopt;
        }
        // The iterator belongs to the parent's list, so it is turned into an index to reach the
        // same child in the copy.
        updated.children[static_cast<std::size_t>(existing - parent.children.begin())] =
            makeNote(std::move(*child));
        return updated;
    }
    // Goes before the first time note with a greater id, compared as text, or at the end if there
    // is none. Children that are not time notes are ignored and keep their relative order.
    const auto before =
        std::find_if(updated.children.begin(), updated.children.end(),
                     [&](const NotePtr& child) { return isTimeNoteId(child->id) && child->id > id; });
    updated.children.insert(before, buildChain(chain));
    return updated;
}

} // namespace

Note makeTimeNote(const TimeNoteId& id) {
    Note note;
    note.id = id.toString();
    note.title = timeNoteTitle(id);
    note.parentId = timeNoteParentId(id);
    return note;
}

Note makeCalendarRoot() {
    Note root;
    root.id = std::string(kCalendarRootId);
    root.title = std::string(kCalendarRootTitle);
    return root;
}

std::vector<TimeNoteId> timeNoteChain(const TimeNoteId& id) {
    std::vector<TimeNoteId> chain{id};
    while (chain.front().level != TimeLevel::Year) {
        // Climbs one level per turn, adding in front so the year ends up first. The result is
        // dereferenced unchecked, so the parent id of any level below Year must itself parse.
        chain.insert(chain.begin(), *parseTimeNoteId(timeNoteParentId(chain.front())));
    }
    return chain;
}

NoteTree materialiseTimeNote(const NoteTree& tree, std::string_view id) {
    const auto parsed = parseTimeNoteId(id);
    if (!parsed) {
        return tree;
    }
    const std::vector<TimeNoteId> chain = timeNoteChain(*parsed);
    NoteTree withRoot = tree;
    if (!findNoteInTree(kCalendarRootId, tree)) {
        withRoot.push_back(makeNote(makeCalendarRoot()));
    }
    auto edited = editNoteTree(withRoot, [&](const NotePtr& node) -> std::optional<NoteTree> {
        if (node->id != kCalendarRootId) {
            return std::nullopt;
        }
        auto root = ensureChain(*node, chain);
        // When the chain is already present the same node is handed back, so the root is not
        // rebuilt.
        return NoteTree{root ? makeNote(std::move(*root)) : node};
    });
    return edited ? std::move(*edited) : withRoot;
}

NotePtr freshCalendarRoot(base::CalendarDate today) {
    // Whole months at both ends: for 15 May 2024 the range is 1 November 2023 to 31 May 2025.
    const base::CalendarDate first = today.addMonths(-kMonthsBack).firstOfMonth();
    const base::CalendarDate last = today.addMonths(kMonthsAhead).lastOfMonth();
    Note root = makeCalendarRoot();
    for (base::CalendarDate day = first; day <= last; day = day.addDays(1)) {
        const TimeNoteId dayId{TimeLevel::Day, day.year, day.month, 0, day.day};
        // Later days find their upper notes already there and add only what is missing.
        if (auto updated = ensureChain(root, timeNoteChain(dayId))) {
            root = std::move(*updated);
        }
    }
    return makeNote(std::move(root));
}

} // namespace tamble::model
