/*
 * Derives ids from the things they name, so equal inputs give equal ids with no table to store.
 * Some ids hash their parts behind a short prefix, while others join the parts in the clear. Of
 * the joined ones, the two recurrence forms can be parsed back, and their parsers rely on the same
 * marker and prefix constants as the builders.
 */
#include "core/base/ids.hpp"

#include "core/base/calendar_date.hpp"
#include "core/base/content_hash.hpp"
#include "core/base/unicode.hpp"

namespace tamble::base {

namespace {

constexpr std::string_view kRecurMarker = "__recur__";
constexpr std::string_view kRecurFilePrefix = "recur-";

std::string concat(std::initializer_list<std::string_view> parts) {
    std::string out;
    for (std::string_view part : parts) {
        out.append(part);
    }
    return out;
}

bool isDateString(std::string_view text) {
    return CalendarDate::parse(text).has_value();
}

} // namespace

std::string vaultIdForPath(std::string_view folderPath) {
    // NFC first, so a composed and a decomposed spelling of an accented letter lead to the same
    // id.
    return contentHash(nfc(folderPath)).substr(0, 8);
}

std::string localRootNoteId(std::string_view vaultId) {
    return concat({"note-local-", vaultId});
}

std::string localStorageBucket(std::string_view vaultId) {
    return concat({"local:", vaultId});
}

std::string localMediaId(std::string_view vaultId, std::string_view vaultPath) {
    return concat({"lm-", contentHash(concat({vaultId, "/", nfc(vaultPath)}))});
}

std::string localNoteId(std::string_view vaultId, std::string_view vaultPath) {
    // The hashed text is the one localMediaId uses; the prefix alone tells the two ids of one file
    // apart.
    return concat({"ln-", contentHash(concat({vaultId, "/", nfc(vaultPath)}))});
}

std::string placementId(std::string_view noteId, std::string_view mediaId) {
    // The separator keeps the parts distinct: "ab" with "c" and "a" with "bc" would otherwise hash
    // alike.
    return concat({"lp-", contentHash(concat({noteId, "|", mediaId}))});
}

std::string linkId(std::string_view noteId, std::string_view itemType, std::string_view itemId) {
    return concat({"lnk-", contentHash(concat({noteId, "|", itemType, "|", itemId}))});
}

std::string drawingPlacementId(std::string_view drawingId, std::string_view mediaId) {
    return concat({"drawing-", drawingId, "-", mediaId});
}

std::string annotationPlacementId(std::string_view drawingId) {
    return concat({"annotation-", drawingId});
}

std::string recurrenceOccurrenceId(std::string_view noteId, std::string_view date) {
    return concat({noteId, kRecurMarker, date});
}

std::string recurrenceFileId(std::string_view date) {
    return concat({kRecurFilePrefix, date});
}

std::optional<RecurrenceOccurrence> parseRecurrenceOccurrenceId(std::string_view id) {
    // The date is last and fixed in length, so the marker is searched from the end: a note id may
    // itself contain the marker text.
    const std::size_t marker = id.rfind(kRecurMarker);
    // A marker at position 0 would leave an empty note id, so that is refused too.
    if (marker == std::string_view::npos || marker == 0) {
        return std::nullopt;
    }
    const std::string_view date = id.substr(marker + kRecurMarker.size());
    // The date must exist: "n1__recur__2025-02-30" is not an occurrence id.
    if (!isDateString(date)) {
        return std::nullopt;
    }
    return RecurrenceOccurrence{std::string(id.substr(0, marker)), std::string(date)};
}

std::optional<std::string> parseRecurrenceFileId(std::string_view id) {
    // The prefix test must run first, because substr throws when the text is shorter than the
    // prefix.
    if (!id.starts_with(kRecurFilePrefix) || !isDateString(id.substr(kRecurFilePrefix.size()))) {
        return std::nullopt;
    }
    return std::string(id.substr(kRecurFilePrefix.size()));
}

} // namespace tamble::base
