/*
 * Writes a note to its file in the vault, or refuses with a reason when that would lose cards,
 * name media the vault lacks or overwrite a change made on disk. writeNote first tries to patch
 * only the changed blocks of the body, using the layout kept from an earlier write; when that is
 * not possible or might drop a card, it renders the whole note instead. The card checks walk the
 * new content's document tree and compare it with the card files read out of the old Markdown.
 * They come before the write they guard, so a refusal over cards leaves the file as it was.
 */
#include "core/vault/note_writer.hpp"

#include "core/base/content_hash.hpp"
#include "core/base/unicode.hpp"
#include "core/base/vault_path.hpp"
#include "core/format/frontmatter.hpp"
#include "core/format/markdown/body.hpp"
#include "core/format/markdown/document.hpp"
#include "core/format/note_file.hpp"
#include "core/vault/note_patch.hpp"
#include "core/vault/vault_names.hpp"

#include <algorithm>
#include <future>
#include <set>
#include <unordered_map>

namespace tamble::vault {

namespace {

using Refusal = NoteWriteRefusal;

std::string folderOf(const std::string& relPath) {
    return std::string(base::parentOfVaultPath(relPath));
}

std::string joinList(const std::vector<std::string>& items) {
    std::string out;
    for (const std::string& item : items) {
        out += (out.empty() ? "" : ", ") + item;
    }
    return out;
}

// The node's type, without copying it.
std::string_view typeOf(const base::Json& node) {
    // The view points into the node's own string and is valid only as long as the node is. A
    // missing type, or one that is not a string, gives an empty view.
    const auto type = node.find("type");
    return type != node.end() && type->is_string() ? std::string_view(type->get_ref<const std::string&>())
                                                   : std::string_view();
}

// Calls `visit` for every node of a body's document tree.
template <class Visit> void eachNode(const base::Json& node, const Visit& visit) {
    if (!node.is_object()) {
        return;
    }
    // Parents are visited before their children, in document order. Text nodes are visited too but
    // taken as leaves.
    visit(node);
    if (typeOf(node) == "text") {
        return;
    }
    if (const auto content = node.find("content"); content != node.end() && content->is_array()) {
        for (const base::Json& child : *content) {
            eachNode(child, visit);
        }
    }
}

// Bodies stored as plain text have no tree and are passed over, so the checks built on this see no
// cards in them.
template <class Visit> void eachBodyNode(const NoteToWrite& note, const Visit& visit) {
    if (note.note.content && !note.note.content->isText()) {
        note.note.content->withTree([&](const base::Json& tree) { eachNode(tree, visit); });
    }
    for (const model::Entry& entry : note.entries) {
        if (!entry.content.isText()) {
            entry.content.withTree([&](const base::Json& tree) { eachNode(tree, visit); });
        }
    }
}

// Gives an empty string for a missing attribute and for one that is not a string alike; callers
// take empty as "not there".
std::string attrText(const base::Json& node, const char* key) {
    const auto attrs = node.find("attrs");
    if (attrs == node.end() || !attrs->is_object()) {
        return "";
    }
    const auto value = attrs->find(key);
    return value != attrs->end() && value->is_string() ? value->get<std::string>() : "";
}

// The cards among the nodes `each` visits whose media this vault does not have.
template <class Each>
std::optional<Refusal> unresolvedCards(const NoteToWrite& note, const Each& each,
                                       const std::unordered_map<std::string, const model::Media*>& media) {
    std::vector<std::string> missing;
    each([&](const base::Json& node) {
        const std::string_view type = typeOf(node);
        if (!format::markdown::isCardType(type)) {
            return;
        }
        const std::string mediaId = attrText(node, "mediaId");
        if (mediaId.empty()) {
            missing.push_back(std::string(type) + " with no id");
        } else if (const auto found = media.find(mediaId);
                   found == media.end() || found->second->storageKey.empty()) {
            missing.push_back(std::string(type) + " " + mediaId);
        }
    });
    if (missing.empty()) {
        return std::nullopt;
    }
    const bool one = missing.size() == 1;
    return Refusal{Refusal::Kind::UnresolvedMedia,
                   note.relPath + ": " + std::to_string(missing.size()) +
                       (one ? " card names a file this folder doesn't have ("
                            : " cards name files this folder doesn't have (") +
                       joinList(missing) + ")"};
}

// The card files a body's text holds: cards, and SVG pictures (drawings) placed inline.
void gatherCards(std::string_view body, const std::string& noteDir,
                 const format::markdown::VaultLookup& vault, std::vector<std::string>& held) {
    // Paths are put into NFC here and in gatherShown, since the same name can be spelled with
    // composed or decomposed characters and the sets compare plain strings.
    const auto read = format::markdown::readBody(body, noteDir, vault);
    for (const auto& card : read.cards) {
        held.push_back(base::nfc(card.vaultPath));
    }
    for (const std::string& picture : read.placedAssets) {
        // Lower case serves only the test of the ending; the path is kept with its own case.
        std::string lower = base::toLower(picture);
        if (lower.ends_with(".svg")) {
            held.push_back(base::nfc(picture));
        }
    }
}

// What a node of new content shows of the card files: its media and the picture it places.
void gatherShown(const base::Json& node, const std::string& noteDir,
                 const std::unordered_map<std::string, const model::Media*>& media,
                 std::set<std::string>& shown) {
    const std::string mediaId = attrText(node, "mediaId");
    if (!mediaId.empty()) {
        // A card is recorded under its media id and its storage key, a picture under its source
        // both resolved from the note's folder and as written. Held paths can then match whichever
        // form names the file from the vault's root.
        shown.insert(mediaId);
        if (const auto found = media.find(mediaId); found != media.end()) {
            shown.insert(base::nfc(found->second->storageKey));
        }
    }
    const std::string src = attrText(node, "src");
    if (!src.empty()) {
        shown.insert(
            base::nfc(format::markdown::resolveVaultPath(noteDir, format::markdown::decodeUrl(src))));
        shown.insert(base::nfc(src));
    }
}

// The held card files the new content does not show and nothing removed.
std::optional<Refusal> lostCards(const NoteToWrite& note, const std::vector<std::string>& held,
                                 const std::set<std::string>& shown,
                                 const std::unordered_map<std::string, const model::Media*>& media) {
    std::vector<std::string> lost;
    for (const std::string& path : held) {
        // A drop can be allowed by path or by media id. If id "m1" is in allowedDrops and its
        // storage key is "files/a.svg", the held path "files/a.svg" may go.
        const bool allowed =
            note.allowedDrops.contains(path) ||
            std::any_of(media.begin(), media.end(), [&](const auto& item) {
                return note.allowedDrops.contains(item.first) && base::nfc(item.second->storageKey) == path;
            });
        // A file the old text held twice is named once in the message.
        if (!shown.contains(path) && !allowed && std::find(lost.begin(), lost.end(), path) == lost.end()) {
            lost.push_back(path);
        }
    }
    if (lost.empty()) {
        return std::nullopt;
    }
    const bool one = lost.size() == 1;
    return Refusal{Refusal::Kind::DroppedMedia, note.relPath + ": its body lacks " +
                                                    std::to_string(lost.size()) + (one ? " card" : " cards") +
                                                    " the file holds, and nothing removed " +
                                                    (one ? "it" : "them") + " (" + joinList(lost) + ")"};
}

// The card files the old text holds that the new content no longer shows and nothing removed.
std::optional<Refusal> droppedCards(const NoteToWrite& note, const std::string& oldText,
                                    const std::unordered_map<std::string, const model::Media*>& media,
                                    const format::markdown::VaultLookup& vault) {
    const std::string noteDir = folderOf(note.relPath);
    const format::ParsedNote old = format::readNoteFile(oldText, {format::PropertyNames::any(), ""});
    std::vector<std::string> held;
    gatherCards(old.body, noteDir, vault, held);
    for (const auto& entry : old.entries) {
        gatherCards(entry.body, noteDir, vault, held);
    }
    if (held.empty()) {
        return std::nullopt;
    }
    // What is shown is pooled over the note's body and its entries, so a card moved from the body
    // into an entry does not count as lost.
    std::set<std::string> shown;
    eachBodyNode(note, [&](const base::Json& node) { gatherShown(node, noteDir, media, shown); });
    return lostCards(note, held, shown, media);
}

// Whether the blocks a patch replaced held card files its new blocks do not show. The whole note
// is then written the long way, which tells for certain.
bool patchLosesCards(const NoteToWrite& note, const PatchedNote& patch,
                     const std::unordered_map<std::string, const model::Media*>& media,
                     const format::markdown::VaultLookup& vault) {
    const std::string noteDir = folderOf(note.relPath);
    std::vector<std::string> held;
    gatherCards(patch.replaced, noteDir, vault, held);
    if (held.empty()) {
        return false;
    }
    std::set<std::string> shown;
    // Only the new blocks are looked at, not the unchanged ones around them. A card that also
    // stands in an untouched block can therefore look lost here; that costs a full write but
    // causes no refusal by itself.
    for (const base::Json& block : patch.blocks) {
        eachNode(block, [&](const base::Json& node) { gatherShown(node, noteDir, media, shown); });
    }
    return lostCards(note, held, shown, media).has_value();
}

// A file not yet downloaded keeps its own kind of refusal, so the caller can tell it from a failed
// read or write.
Refusal fromFsError(const platform::FsError& error) {
    if (error.name == "NotDownloadedError") {
        return Refusal{Refusal::Kind::NotDownloaded, error.message};
    }
    return Refusal{Refusal::Kind::Failed, error.message};
}

} // namespace

std::variant<NoteWritten, NoteWriteRefusal> writeNote(platform::FileSystem& fs, const std::string& root,
                                                      const NoteToWrite& note, const RenderContext& context,
                                                      const format::markdown::VaultLookup& vault) {
    std::unordered_map<std::string, const model::Media*> media;
    for (const model::Media& item : context.media) {
        media.emplace(item.id, &item);
    }
    const auto wholeNote = [&](const auto& visit) { eachBodyNode(note, visit); };
    // A patch names the same media as the note last written (the layout is only used while the
    // vault's names are those it was written with): only its new blocks need checking.
    const bool patching = note.layout != nullptr && !note.keepPrevious;
    // Without a patch to try, the whole note is checked before the disk is touched. Otherwise the
    // check waits: for the patch's new blocks, or for the whole note if the patch falls through.
    if (!patching) {
        if (auto refusal = unresolvedCards(note, wholeNote, media)) {
            return *refusal;
        }
    }
    const std::string path = absolutePath(root, note.relPath);
    std::optional<std::string> oldText = note.currentText;
    bool unreadable = false;
    if (!oldText) {
        if (const auto present = fs.exists(path); present && present.value()) {
            if (auto read = fs.readText(path)) {
                oldText = std::move(read).value();
            } else if (read.error().name == "NotDownloadedError") {
                // The file does have content, only not here, so the write stops; other read errors
                // go on as `unreadable`.
                return fromFsError(read.error());
            } else {
                unreadable = true;
            }
        }
    }
    const auto changedOnDisk = [&] {
        return Refusal{Refusal::Kind::ChangedOnDisk,
                       note.relPath + ": changed on disk since it was read — reconciled, not written over"};
    };
    // The hash is compared only for text read just now. Text the caller passed in as currentText
    // is taken as it stands, and so is any text when no expected hash is given.
    if (oldText && !note.currentText && note.expectedHash &&
        base::contentHash(*oldText) != *note.expectedHash) {
        return changedOnDisk();
    }
    // Copies only references and a pointer. The lookup is what lets renderNoteFile keep the old
    // source of bodies that did not change.
    RenderContext withLookup = context;
    withLookup.lookup = &vault;
    // A body edit in a file tamble wrote as it is rewrites only the blocks that changed.
    if (oldText && patching) {
        auto patched = patchNoteFile(*note.layout, note.note, note.links, note.relPath, note.isPeriodBody,
                                     *oldText, withLookup);
        if (patched) {
            const auto newBlocks = [&](const auto& visit) {
                for (const base::Json& block : patched->blocks) {
                    eachNode(block, visit);
                }
            };
            if (auto refusal = unresolvedCards(note, newBlocks, media)) {
                return *refusal;
            }
        }
        if (patched && !(note.checkDrops && patchLosesCards(note, *patched, media, vault))) {
            NoteWritten written;
            written.layout = std::move(patched->layout);
            // A patch that comes out the same as the old text touches neither the disk nor the
            // hash.
            if (patched->text != *oldText) {
                // The new text's hash is worked out while the disk takes the text.
                std::future<std::string> hashing = std::async(std::launch::async, [&] {
                    return hashWritten(*written.layout, note.layout, patched->text);
                });
                auto replaced = fs.replaceIfUnchanged(path, oldText, patched->text);
                // Waits for the hash before looking at the outcome of the write, so the task has
                // finished on every way out below and the text can be moved afterwards.
                written.hash = hashing.get();
                if (!replaced) {
                    return fromFsError(replaced.error());
                }
                if (!replaced.value()) {
                    return changedOnDisk();
                }
                written.wrote = true;
            }
            written.text = std::move(patched->text);
            return written;
        }
    }
    // Reached when no patch was made or it might lose cards. At most the patch's new blocks have
    // been checked by now, so the whole note still needs it.
    if (patching) {
        if (auto refusal = unresolvedCards(note, wholeNote, media)) {
            return *refusal;
        }
    }
    // Compares with the whole old file, entries included, and stands before the folder is made and
    // the file replaced.
    if (oldText && note.checkDrops) {
        if (auto refusal = droppedCards(note, *oldText, media, vault)) {
            return *refusal;
        }
    }
    const std::string folder = folderOf(note.relPath);
    // A note at the vault's root has no folder to make.
    if (!folder.empty()) {
        if (auto made = fs.mkdir(absolutePath(root, folder)); !made) {
            return fromFsError(made.error());
        }
    }
    // Empty both for a new file and for one that could not be read; the renderer then has nothing
    // to keep and returns fresh text.
    const std::string previous = oldText.value_or("");
    const std::string text = renderNoteFile(note.note, note.entries, note.links, note.relPath,
                                            note.isPeriodBody, previous, withLookup);
    NoteWritten written;
    written.text = text;
    // Moves `written` out, so it must be the last use of it on each path. Shorter texts get no
    // layout, and their next edit is then written whole.
    const auto withLayout = [&]() -> NoteWritten {
        if (written.text.size() >= note.layoutFrom) {
            written.layout =
                layoutOf(written.text, note.note, note.links, note.relPath, note.isPeriodBody, context);
        }
        return std::move(written);
    };
    // Line endings alone are no reason to write: old "a\r\nb\r\n" against new "a\nb\n" leaves the
    // file alone. The old text is handed back instead of the rendered one, so that the result and
    // its layout describe the file's own text.
    if (oldText && format::toLf(*oldText) == text) {
        written.text = *oldText;
        return withLayout();
    }
    // Called only once it is known that the text differs, so an unchanged note leaves no extra
    // copy, and before the replacement, while the file has yet to be overwritten.
    if (oldText && !oldText->empty() && note.keepPrevious) {
        written.keptAt = note.keepPrevious(note.relPath);
    }
    // The file is replaced only while it holds what was read above: a save another program makes
    // meanwhile stays, and the note is read again before it is written.
    // A file that cannot be read has nothing to compare with; it is written over as before.
    if (unreadable) {
        if (auto done = fs.writeText(path, text); !done) {
            return fromFsError(done.error());
        }
        written.wrote = true;
        return withLayout();
    }
    auto replaced = fs.replaceIfUnchanged(path, oldText, text);
    if (!replaced) {
        return fromFsError(replaced.error());
    }
    // A false answer is not a disk error: the file no longer held `oldText`, so the caller has to
    // read the note again before trying once more.
    if (!replaced.value()) {
        return changedOnDisk();
    }
    written.wrote = true;
    return withLayout();
}

} // namespace tamble::vault
