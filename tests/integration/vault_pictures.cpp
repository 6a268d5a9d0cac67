/*
 * Renders a live model or a scanned vault folder as sorted plain text, so a test can compare the
 * two as strings, and finds "w-e-1" style tokens in files or text. Both picture functions fill a
 * Picture through the same formatting code and end with its text(), so equal records give equal
 * lines whichever source they came from. The token functions work apart from the pictures.
 */
#include "tests/integration/vault_pictures.hpp"

#include "core/base/ids.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <vector>

namespace tamble::integration {

namespace {

// Walks depth first and appends a node's own text before its children's, with no separator, so a
// sentence split over several text nodes joins up again.
void collectText(const base::Json& node, std::string& out) {
    if (!node.is_object()) {
        return;
    }
    if (const auto text = node.find("text"); text != node.end() && text->is_string()) {
        out += text->get<std::string>();
    }
    if (const auto content = node.find("content"); content != node.end() && content->is_array()) {
        for (const base::Json& child : *content) {
            collectText(child, out);
        }
    }
}

// Lines of "id | parent | title | text" for the notes of a tree, and of "id | note | text" for
// entries, sorted so two pictures compare line by line.
struct Picture {
    std::vector<std::string> lines;

    void addNotes(const model::NoteTree& tree, const std::string& parentId) {
        for (const model::NotePtr& note : tree) {
            lines.push_back("note " + note->id + " | under " + parentId + " | " + note->title + " | " +
                            bodyText(note->content));
            addNotes(note->children, note->id);
        }
    }
    void addEntry(const model::Entry& entry) {
        lines.push_back("entry " + entry.id + " | of " + entry.noteId + " | " + bodyText(entry.content));
    }
    std::string text() {
        // Sorting whole records hides sibling order; a note moved to another parent still shows,
        // because its line names the parent.
        std::sort(lines.begin(), lines.end());
        std::string out;
        for (const std::string& line : lines) {
            out += line + "\n";
        }
        return out;
    }
};

void collectIds(const model::NoteTree& tree, std::set<std::string>& ids) {
    for (const model::NotePtr& note : tree) {
        ids.insert(note->id);
        collectIds(note->children, ids);
    }
}

} // namespace

// A missing body and one without text both give an empty string, so pictures don't tell them
// apart.
std::string bodyText(const std::optional<model::Body>& body) {
    if (!body) {
        return "";
    }
    if (body->isText()) {
        return body->text();
    }
    std::string out;
    const base::Json& tree = body->tree();
    if (const auto blocks = tree.find("content"); blocks != tree.end() && blocks->is_array()) {
        for (const base::Json& block : *blocks) {
            std::string text;
            collectText(block, text);
            if (!text.empty()) {
                // The separator goes only before a later non-empty block: "a", "", "b" gives "a /
                // b".
                out += (out.empty() ? "" : " / ") + text;
            }
        }
    }
    return out;
}

std::string pictureOfModel(const model::Store& store, const std::string& vaultId) {
    Picture picture;
    std::set<std::string> ids;
    const std::string rootId = base::localRootNoteId(vaultId);
    for (const model::NotePtr& note : store.notes()) {
        // The root note gets no line of its own; its children are labelled "root", the same word
        // pictureOfScan uses, so the top levels match.
        if (note->id == rootId) {
            picture.addNotes(note->children, "root");
            collectIds(note->children, ids);
        }
    }
    for (const model::EntryPtr& entry : store.data().entries) {
        // The store's entries are one list for all notes, so the ids gathered above pick out those
        // under this vault's root.
        if (ids.contains(entry->noteId)) {
            picture.addEntry(*entry);
        }
    }
    return picture.text();
}

std::string pictureOfScan(const vault::ScanResult& scan) {
    Picture picture;
    picture.addNotes(scan.children, "root");
    for (const auto& entry : scan.entries) {
        picture.addEntry(*entry);
    }
    return picture.text();
}

std::set<std::string> tokensUnder(const std::string& folder) {
    static const std::regex token("w-[eo]-[0-9]+");
    std::set<std::string> found;
    std::error_code error;
    // With the error code overloads a folder that can't be opened gives the end iterator, hence an
    // empty set instead of an exception.
    for (auto item = std::filesystem::recursive_directory_iterator(folder, error);
         item != std::filesystem::recursive_directory_iterator(); item.increment(error)) {
        if (!item->is_regular_file(error)) {
            continue;
        }
        std::ifstream in(item->path(), std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The iterator refers into the text, which must outlive the loop.
        for (auto match = std::sregex_iterator(text.begin(), text.end(), token);
             match != std::sregex_iterator(); ++match) {
            found.insert(match->str());
        }
    }
    return found;
}

// Unlike tokensUnder, keeps repeats and order: "w-e-2 w-o-1 w-e-2" with side 'e' gives w-e-2
// twice.
std::vector<std::string> tokensIn(const std::string& text, char side) {
    const std::regex token(std::string("w-") + side + "-[0-9]+");
    std::vector<std::string> found;
    for (auto match = std::sregex_iterator(text.begin(), text.end(), token); match != std::sregex_iterator();
         ++match) {
        found.push_back(match->str());
    }
    return found;
}

} // namespace tamble::integration
