/*
 * Turns note titles into file names and lays a tree of notes out as vault paths. A title is
 * cleaned into a stem, the stem is checked against the names taken at its level, and the result is
 * joined to the path of the parent folder. A note with children, or one the options mark, gets a
 * folder with a file of the same name in it; others become plain files.
 */
#include "core/format/note_paths.hpp"

#include "core/base/unicode.hpp"
#include "core/base/vault_path.hpp"

#include <algorithm>

namespace tamble::format {

namespace {

constexpr std::size_t kMaxStemUnits = 120;

bool isDotOrSpace(char16_t unit) {
    return unit == u'.' || base::isJsWhitespace(unit);
}

// Names are compared composed and lower-cased, so "Plan" and "plan", or two encodings of the same
// accented letter, count as one name.
std::string folded(std::string_view name) {
    return base::toLower(base::nfc(name));
}

void layoutLevel(const model::NoteTree& notes, const std::string& prefix, TakenNames folders,
                 TakenNames files, const NoteLayoutOptions& options, std::vector<NotePathLayout>& out) {
    for (const model::NotePtr& note : notes) {
        const std::string stem = fileNameForTitle(note->title);
        const bool folder = !note->children.empty() || (options.isFolderNote && options.isFolderNote(*note));
        // Folders and files have separate sets, so at one level a note "A" with children and a
        // childless note "A" become "A/A.md" and "A.md", with no suffix.
        const std::string name = uniqueName(stem, folder ? folders : files);
        const std::string path = folder ? prefix + name + "/" + name + ".md" : prefix + name + ".md";
        // The entry is added before the children are laid out, so a parent comes before its
        // children in the result. The slash count for "A/A.md" is 1.
        out.push_back({note, path, static_cast<int>(std::count(path.begin(), path.end(), '/')), name});
        if (folder) {
            layoutLevel(note->children, prefix + name + "/", {}, {}, options, out);
        }
    }
}

} // namespace

std::string fileNameForTitle(std::string_view title) {
    std::u16string units = base::toUtf16(title);
    std::u16string cleaned;
    bool inSpace = false;
    for (char16_t unit : units) {
        if (std::u16string_view(u"/\\:*?\"<>|").find(unit) != std::u16string_view::npos) {
            unit = u'-';
        }
        if (base::isJsWhitespace(unit)) {
            if (!inSpace) {
                cleaned += u' ';
            }
            inSpace = true;
            continue;
        }
        inSpace = false;
        cleaned += unit;
    }
    std::size_t start = 0;
    std::size_t end = cleaned.size();
    // Dots and spaces go from both ends, so the title " a: b? " becomes "a- b-", and "..." leaves
    // nothing and ends up as "Untitled".
    while (start < end && isDotOrSpace(cleaned[start])) {
        ++start;
    }
    while (end > start && isDotOrSpace(cleaned[end - 1])) {
        --end;
    }
    std::size_t cut = std::min(end - start, kMaxStemUnits);
    // A cut between the two halves of a surrogate pair would leave half a character.
    if (cut < end - start && cut > 0 && cleaned[start + cut - 1] >= 0xD800 &&
        cleaned[start + cut - 1] <= 0xDBFF) {
        --cut;
    }
    // Trimmed again because the cut can fall right after a space. trimJs views a temporary here,
    // so the copy has to be made in the same expression.
    std::string stem(base::trimJs(base::toUtf8(cleaned.substr(start, cut))));
    return stem.empty() ? "Untitled" : stem;
}

bool TakenNames::contains(std::string_view name) const {
    return folded_.contains(folded(name));
}

void TakenNames::add(std::string_view name) {
    folded_.insert(folded(name));
}

std::string uniqueName(std::string_view name, TakenNames& taken) {
    std::string candidate(name);
    if (taken.contains(candidate)) {
        const std::size_t dot = name.rfind('.');
        // The suffix goes before the extension: with "plan.md" taken the result is "plan-1.md". A
        // leading dot starts no extension, so ".env" becomes ".env-1".
        const bool hasExtension = dot != std::string_view::npos && dot != 0;
        const std::string_view base = hasExtension ? name.substr(0, dot) : name;
        const std::string_view extension = hasExtension ? name.substr(dot) : std::string_view();
        for (int suffix = 1; taken.contains(candidate); ++suffix) {
            candidate = std::string(base) + "-" + std::to_string(suffix) + std::string(extension);
        }
    }
    // The chosen name is recorded at once, so the next call with the same set avoids it.
    taken.add(candidate);
    return candidate;
}

bool isFolderNotePath(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) {
        return false;
    }
    std::string_view stem = path.substr(slash + 1);
    if (stem.ends_with(".md")) {
        stem.remove_suffix(3);
    }
    const std::string_view folders = path.substr(0, slash);
    const std::size_t folderSlash = folders.rfind('/');
    // For "Work/Plan/Plan.md" the stem "Plan" is compared with the innermost folder "Plan", not
    // with the whole folder path.
    const std::string_view folder =
        folderSlash == std::string_view::npos ? folders : folders.substr(folderSlash + 1);
    return base::namesMatch(stem, folder);
}

std::vector<NotePathLayout> layoutNoteTree(const model::NoteTree& tree, const NoteLayoutOptions& options) {
    TakenNames folders;
    TakenNames files;
    // Reserved names go in before the notes are placed, so a clashing note is the one that gets a
    // suffix. They hold at the top level; deeper levels start with empty sets.
    for (const auto& name : options.reservedFolders) {
        folders.add(name);
    }
    for (const auto& name : options.reservedStems) {
        files.add(name);
    }
    std::vector<NotePathLayout> out;
    layoutLevel(tree, "", std::move(folders), std::move(files), options, out);
    return out;
}

} // namespace tamble::format
