/*
 * Walks the combined list once, remembering the first entry seen for each id and which ids already
 * have a line, so lines come in the order the repeats turn up.
 */
#include "core/model/duplicate_entries.hpp"

#include <unordered_map>
#include <unordered_set>

namespace tamble::model {

std::vector<std::string> duplicateEntryIdReports(const std::vector<EntryPtr>& combined) {
    std::vector<std::string> lines;
    std::unordered_map<std::string, const Entry*> firstSeen;
    std::unordered_set<std::string> reported;
    for (const EntryPtr& entry : combined) {
        const auto [first, isNew] = firstSeen.emplace(entry->id, entry.get());
        // A third copy fails the insert and adds no line, so three copies give one line naming the
        // first two.
        if (isNew || !reported.insert(entry->id).second) {
            continue;
        }
        const std::string& firstNote = first->second->noteId;
        std::string line =
            "[entries] one id twice (the cloud and the open folders): " + entry->id + ", in " + firstNote;
        line += firstNote == entry->noteId ? " (the same notebook)" : " and " + entry->noteId;
        lines.push_back(std::move(line));
    }
    return lines;
}

} // namespace tamble::model
