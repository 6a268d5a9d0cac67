/*
 * Decides which id a note file goes by and, where it needs a new one, writes it into the file. The
 * choice depends on the id already in the text and on whether that is a calendar id or claimed
 * elsewhere. A minted id is adopted when writeIdentity has put it on disk; otherwise the id
 * derived from vault id and path stands in, so `out.id` is set on each route.
 */
#include "core/vault/identify.hpp"

#include "core/base/ids.hpp"
#include "core/format/frontmatter_edit.hpp"
#include "core/model/time_note.hpp"
#include "core/vault/compare_and_write.hpp"

namespace tamble::vault {

namespace {

// Writes the new text only while the file holds what was read; answers whether it did.
bool writeIdentity(platform::FileSystem& fs, const IdentifyRequest& request, const std::string& newText,
                   Identified& out) {
    platform::FsError error;
    switch (compareAndWrite(fs, request.absPath, request.text, newText, &error)) {
    case CompareAndWrite::Written:
        // Text and flag change together with the disk; on the other two outcomes `out.text` stays
        // the text as read.
        out.idWritten = true;
        out.text = newText;
        return true;
    case CompareAndWrite::Changed:
        out.changedMeanwhile = true;
        out.warnings.push_back(
            request.relPath +
            ": changed while it was being read — identified by its path until it’s read again");
        return false;
    case CompareAndWrite::Failed:
        out.logLines.push_back("[local] " + request.relPath + ": " + error.message);
        return false;
    }
    return false;
}

} // namespace

Identified identifyNoteFile(platform::FileSystem& fs, const IdentifyRequest& request) {
    Identified out;
    out.text = request.text;
    const std::string pathId = base::localNoteId(request.vaultId, request.relPath);
    const std::optional<std::string>& fileId = request.fileId;
    const bool hasId = fileId && !fileId->empty();
    const bool calendarId = hasId && model::isValidTimeNoteId(*fileId);
    if (hasId && !calendarId && !request.claimedBy) {
        out.id = *fileId;
    } else if (hasId) {
        // `claimedBy` can be dereferenced here: an id that isn't a calendar id reaches this branch
        // only when another file claims it.
        const std::string reason = calendarId ? "a day’s id (" + *fileId + ") outside the calendar"
                                              : "a copy of " + *request.claimedBy;
        // Minted before reidentifyCopy, which is handed the same function, so with a counting one
        // the note's own id comes first.
        const std::string newId = request.mintId();
        const auto newText = format::reidentifyCopy(request.text, newId, request.mintId);
        if (!newText) {
            out.id = pathId;
            out.warnings.push_back(request.relPath + ": " + reason +
                                   " and its frontmatter is not valid YAML — identified by path, not edited");
        } else if (writeIdentity(fs, request, *newText, out)) {
            out.id = newId;
            out.reidentified = true;
            out.warnings.push_back(request.relPath + ": " + reason + " — given its own id");
        } else {
            out.id = pathId;
        }
    } else if (request.text.empty()) {
        // Empty means no bytes at all; a file of blank lines goes on to insertNoteId.
        out.id = pathId;
        out.empty = true;
    } else {
        const std::string newId = request.mintId();
        const auto newText = format::insertNoteId(request.text, newId);
        if (!newText) {
            out.id = pathId;
            out.warnings.push_back(request.relPath +
                                   ": frontmatter is not valid YAML — identified by path, not edited");
        } else if (writeIdentity(fs, request, *newText, out)) {
            out.id = newId;
        } else {
            out.id = pathId;
        }
    }
    return out;
}

} // namespace tamble::vault
