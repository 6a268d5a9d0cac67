/*
 * Closes a vault for good, either by sending its whole folder to the system Trash or by taking the
 * system's own data out of its notes. For the second way a recursive walk reads the notes it can,
 * strips each in memory and writes it back if something changed and the file is still as it was
 * read. Counts and failures gather in one result; the metadata folder is moved away after the
 * walk, and only when no failure was recorded. The outcome ends as a short notice for the person,
 * with error details going to the log.
 */
#include "core/vault/strip_vault.hpp"

#include "core/base/vault_path.hpp"
#include "core/format/entry_header.hpp"
#include "core/format/frontmatter.hpp"
#include "core/format/frontmatter_edit.hpp"
#include "core/format/markdown/fenced_code.hpp"
#include "core/vault/calendar_folder.hpp"
#include "core/vault/compare_and_write.hpp"
#include "core/vault/trash.hpp"
#include "core/vault/vault_names.hpp"

namespace tamble::vault {

namespace {

/// The frontmatter keys that carry the system's own data, normalised.
const std::unordered_set<std::string>& systemKeys() {
    // Entries must be in the normalised form to match: showOnCal is listed as showoncal.
    static const std::unordered_set<std::string> keys = {"id",           "emoji",      "color", "showoncal",
                                                         "bookmarkedat", "recurrence", "view",  "links"};
    return keys;
}

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

bool isWhiteSpace(char c) {
    return isBlank(c) || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Whether a line is only blanks, or, where quotes are allowed, blanks and `>`.
bool isEmptyLine(std::string_view line, bool quotes) {
    for (char c : line) {
        if (!isBlank(c) && !(quotes && c == '>')) {
            return false;
        }
    }
    return true;
}

// Whether the whole line is one marker comment: optional blanks (and `>` where quotes are
// allowed), the opening, white space, anything but `>`, `-->`, and trailing blanks.
bool isMarkerLine(std::string_view line, std::string_view opening, bool quotes) {
    std::size_t pos = 0;
    while (pos < line.size() && (isBlank(line[pos]) || (quotes && line[pos] == '>'))) {
        ++pos;
    }
    if (line.substr(pos, opening.size()) != opening) {
        return false;
    }
    pos += opening.size();
    // The white space keeps a longer word that merely starts with the opening from matching. A
    // line that ends right after the opening is no marker either, as the comment must close on the
    // same line.
    if (pos >= line.size() || !isWhiteSpace(line[pos])) {
        return false;
    }
    // The first > after the opening has to be the one that closes the comment, so a marker with
    // a>b inside it is not taken. The distance check keeps the two closing dashes behind the
    // opening.
    const std::size_t close = line.find('>', pos);
    if (close == std::string_view::npos || close < pos + 2 || line.substr(close - 2, 3) != "-->") {
        return false;
    }
    return isEmptyLine(line.substr(close + 1), false);
}

// The header line without its trailing ` ^id`, or the line itself when it carries none.
std::string_view withoutEntryId(std::string_view line) {
    const auto span = format::headerIdSpan(line);
    if (!span || !format::isEntryHeaderLine(line)) {
        return line;
    }
    // The character before the span goes too, then the blanks before that, and everything after: a
    // header ending in Title ^a1 is left ending in Title.
    std::size_t cut = span->first - 1;
    while (cut > 0 && isBlank(line[cut - 1])) {
        --cut;
    }
    return line.substr(0, cut);
}

// Takes the legacy markers and entry ids out of a text (LF line ends), leaving fenced code alone.
std::string stripBody(const std::string& text) {
    // The ranges are offsets into the input, so lines are tested by their start in text, not by
    // their place in out.
    const std::vector<format::markdown::FencedRange> fences = format::markdown::fencedRanges(text);
    std::string out;
    out.reserve(text.size());
    // While set, the empty lines after a removed marker go too; the flag says whether quote
    // markers count as empty (after a media marker).
    std::optional<bool> skippingEmpty;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t newline = text.find('\n', start);
        const std::size_t end = newline == std::string::npos ? text.size() : newline;
        const std::size_t next = newline == std::string::npos ? text.size() : newline + 1;
        const std::string_view line = std::string_view(text).substr(start, end - start);
        const bool inCode = format::markdown::inFence(fences, start);
        if (skippingEmpty && !inCode && isEmptyLine(line, *skippingEmpty)) {
            start = next;
            continue;
        }
        skippingEmpty.reset();
        if (!inCode && isMarkerLine(line, "<!--tamble-entry", false)) {
            // False still means skipping is on; only an empty optional turns it off. A marker
            // line, two empty lines and Text leave just Text.
            skippingEmpty = false;
        } else if (!inCode && isMarkerLine(line, "<!--tamble-media", true)) {
            skippingEmpty = true;
        } else {
            out += inCode ? line : withoutEntryId(line);
            // The line break is copied from the input, so a last line without one gains none.
            out.append(text, end, next - end);
        }
        start = next;
    }
    return out;
}

} // namespace

std::optional<std::string> stripNoteText(std::string_view text) {
    // The comparison at the end is against the LF form, so a CRLF file with nothing to strip
    // counts as unchanged, while a stripped one comes back with LF line ends.
    const std::string original = format::toLf(text);
    std::string stripped = original;
    // Frontmatter that cannot be cut (invalid YAML) keeps its keys; the body is still stripped.
    if (auto dropped = format::dropFrontmatterKeys(stripped, systemKeys())) {
        stripped = std::move(dropped->text);
    }
    stripped = stripBody(stripped);
    if (stripped == original) {
        return std::nullopt;
    }
    return stripped;
}

namespace {

// Good for one run, as run() moves the result out. The shell is held by reference and must outlive
// the object.
class VaultStripper {
  public:
    VaultStripper(const platform::Shell& shell, std::string_view root) : shell_(shell), root_(root) {}

    StripResult run() {
        walk("");
        if (!result_.failures.empty()) {
            // The files that failed still carry their ids; the registries they point into stay
            // until a second run succeeds.
            return std::move(result_);
        }
        removeMetadata();
        return std::move(result_);
    }

  private:
    void walk(const std::string& folder) {
        auto listing = shell_.fs.readDir(absolutePath(root_, folder));
        if (!listing.ok()) {
            // A folder that cannot be listed is a failure, unlike a file that cannot be read, so
            // it keeps the metadata folder in place; the walk goes on with its siblings.
            result_.failures.push_back((folder.empty() ? "." : folder) + ": " + listing.error().message);
            return;
        }
        for (const platform::DirEntry& entry : listing.value()) {
            const std::string path = base::joinVaultPath(folder, entry.name);
            if (entry.isDirectory) {
                if (!isSkippedByScan(entry.name)) {
                    walk(path);
                }
                continue;
            }
            if (!entry.isFile || isTempFile(entry.name)) {
                continue;
            }
            // A placeholder stands for a note that is not downloaded, so it is judged by its real
            // name, counted and not opened.
            if (const auto real = realNameOfPlaceholder(entry.name); real && isNoteFileName(*real)) {
                ++result_.files;
                ++result_.unreadable;
            } else if (isNoteFileName(entry.name)) {
                ++result_.files;
                stripFile(path);
            }
        }
    }

    void stripFile(const std::string& path) {
        const std::string absolute = absolutePath(root_, path);
        auto text = shell_.fs.readText(absolute);
        // Counted, but no failure: it does not keep the metadata folder from being moved.
        if (!text.ok()) {
            ++result_.unreadable;
            return;
        }
        const auto stripped = stripNoteText(text.value());
        if (!stripped) {
            return;
        }
        platform::FsError error;
        // The text goes in as read, with its own line ends, so that a file edited since then is
        // told apart and reported instead of overwritten.
        switch (compareAndWrite(shell_.fs, absolute, text.value(), *stripped, &error)) {
        case CompareAndWrite::Written:
            ++result_.changed;
            break;
        case CompareAndWrite::Changed:
            result_.failures.push_back(path + ": changed while it was being stripped — left as it is");
            break;
        case CompareAndWrite::Failed:
            result_.failures.push_back(path + ": " + error.message);
            break;
        }
    }

    void removeMetadata() {
        const std::string metadata = absolutePath(root_, kMetadataFolder);
        const auto present = shell_.fs.exists(metadata);
        if (!present.ok() || !present.value()) {
            return;
        }
        auto trashed = shell_.host.trashFolder(metadata);
        if (trashed.ok()) {
            result_.metaRemoved = true;
            return;
        }
        // Only the missing desktop leads to the fallback below; any other error is recorded and
        // the folder stays.
        if (trashed.error().name != platform::notDesktopError().name) {
            result_.failures.push_back(std::string(kMetadataFolder) + ": " + trashed.error().message);
            return;
        }
        // Without a desktop there is no system Trash to reach: `.tamble/` goes into the vault's
        // own trash instead, where the person can still find it.
        auto moved = moveToTrash(shell_, metadata, absolutePath(root_, kTrashFolder), kMetadataFolder,
                                 KeepExtension::No);
        if (!moved.ok()) {
            result_.failures.push_back(std::string(kMetadataFolder) + ": " + moved.error().message);
            return;
        }
        result_.metaRemoved = moved.value().has_value();
    }

    const platform::Shell& shell_;
    std::string root_;
    StripResult result_;
};

std::string_view actionName(CloseAction action) {
    return action == CloseAction::MoveToTrash ? "trash" : "strip";
}

} // namespace

StripResult stripVault(const platform::Shell& shell, std::string_view root) {
    return VaultStripper(shell, root).run();
}

Notice movedToTrashNotice(std::string_view vaultName) {
    return {"Moved to the Trash", std::string(vaultName)};
}

Notice strippedNotice(std::string_view vaultName, const StripResult& strip) {
    // The files count includes the unreadable ones: 12 found, 3 changed and 2 unreadable read as 3
    // of 12 files changed, 2 not downloaded and left, with 7 needing no change.
    std::string description = std::string(vaultName) + " \u00b7 " + std::to_string(strip.changed) + " of " +
                              std::to_string(strip.files) + " files changed";
    if (strip.unreadable > 0) {
        description += ", " + std::to_string(strip.unreadable) + " not downloaded and left";
    }
    return {"tamble\u2019s properties removed", description};
}

Notice closeActionFailedNotice(CloseAction action, std::string_view vaultName) {
    const std::string title =
        action == CloseAction::MoveToTrash
            ? "Couldn\u2019t move " + std::string(vaultName) + " to the Trash"
            : "Couldn\u2019t remove tamble\u2019s properties from " + std::string(vaultName);
    return {title, "It\u2019s still on disk"};
}

std::string closeActionFailedLogLine(CloseAction action, std::string_view error) {
    return "[local] close action " + std::string(actionName(action)) + " failed: " + std::string(error);
}

Notice runCloseAction(const platform::Shell& shell, std::string_view root, std::string_view vaultName,
                      CloseAction action, const std::function<void(const std::string&)>& log) {
    std::string error;
    if (action == CloseAction::MoveToTrash) {
        // There is no fallback to another trash here: an error, also one for lack of a desktop,
        // ends in the failure notice.
        auto trashed = shell.host.trashFolder(std::string(root));
        if (trashed.ok()) {
            return movedToTrashNotice(vaultName);
        }
        error = trashed.error().message;
    } else {
        const StripResult strip = stripVault(shell, root);
        // One failure is enough for the failure notice, even when other notes were already
        // rewritten.
        if (strip.failures.empty()) {
            return strippedNotice(vaultName, strip);
        }
        for (std::size_t idx = 0; idx < strip.failures.size(); ++idx) {
            // Failures are joined into one log line, as in a.md: x; b.md: y, since the notice does
            // not name them.
            error += (idx == 0 ? "" : "; ") + strip.failures[idx];
        }
    }
    if (log) {
        log(closeActionFailedLogLine(action, error));
    }
    return closeActionFailedNotice(action, vaultName);
}

} // namespace tamble::vault
