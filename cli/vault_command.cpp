/*
 * Runs the vault subcommands: reading a vault, checking how its notes would be saved, handling its
 * trash and unused files, adding the agent guide and watching it. The dispatcher at the end passes
 * each one its arguments shifted, so that argv[0] is the subcommand's own name. The folder is
 * validated before any work starts. Reading opens the vault through the engine, while the check
 * scans the disk directly through a file system that refuses writes, then renders each note and
 * compares the result with its file.
 */
#include "cli/vault_command.hpp"

#include "cli/cli_commands.hpp"

#include "cli/opened_vault.hpp"
#include "cli/unified_diff.hpp"
#include "cli/vault_watch.hpp"
#include "core/base/ids.hpp"
#include "core/format/frontmatter.hpp"
#include "core/platform/disk_file_system.hpp"
#include "core/platform/engine_loop.hpp"
#include "core/vault/agent_guide_files.hpp"
#include "core/vault/model_lookup.hpp"
#include "core/vault/note_render.hpp"
#include "core/vault/sidecar.hpp"
#include "core/vault/sweep_unused.hpp"
#include "core/vault/trash.hpp"
#include "core/vault/vault_engine.hpp"
#include "core/vault/vault_names.hpp"
#include "core/vault/vault_scan.hpp"

#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tamble::cli {

namespace {

constexpr int kFailure = 1;

int usage() {
    return printCommandUsage("vault");
}

// The disk, with every write refused: what `check` reads through, so it can never change a file.
class ReadOnlyFileSystem : public platform::DiskFileSystem {
  public:
    // Refusals are returned as ordinary file system errors, so the scan meets them as it would a
    // failing disk. Reads are not overridden and reach the real files. A kind of write added to
    // the base class needs its own override here.
    platform::FsResult<platform::Done> writeText(const std::string& path, const std::string&) override {
        return refuse(path);
    }
    platform::FsResult<platform::Done> writeBytes(const std::string& path, const std::string&) override {
        return refuse(path);
    }
    platform::FsResult<platform::Done> mkdir(const std::string& path) override { return refuse(path); }
    // The refusal names the source path, as that is the file that would have moved.
    platform::FsResult<platform::Done> rename(const std::string& from, const std::string&) override {
        return refuse(from);
    }

  private:
    static platform::FsError refuse(const std::string& path) {
        return platform::FsError{"", "read-only: nothing is written by a check", path};
    }
};

// The vault folder as an absolute path without a trailing separator, or nothing when it is no folder.
vault::ScanResult scan(platform::FileSystem& fs, const std::string& root) {
    // The vault id is derived from the path alone. The check computes it again from the same root
    // to recognise ids made from paths, so both have to use the same spelling of that root.
    vault::ScanDeps deps;
    deps.vaultId = base::vaultIdForPath(root);
    return vault::scanVault(fs, root, std::move(deps));
}

// Works for lists whose elements are pointers to records with a toJson. The order of the list is
// kept, and an empty one becomes [] rather than null.
template <class List> base::Json listJson(const List& records) {
    base::Json list = base::Json::array();
    for (const auto& record : records) {
        list.push_back(record->toJson());
    }
    return list;
}

base::Json stringList(const std::vector<std::string>& items) {
    return base::Json(items);
}

// Two sources are joined here: the records come from the store, which owns them once the vault is
// open, and the account of what the scan found and did comes from its result.
base::Json scanJson(const std::string& root, const model::Store& store, const vault::ScanResult& result) {
    const model::StoreData& data = store.data();
    base::Json json = base::Json::object();
    json["vault"] = {{"id", base::vaultIdForPath(root)},
                     {"path", root},
                     {"home", result.home},
                     {"calendar", result.hasCalendar}};
    json["notes"] = model::noteTreeToJson(data.notes);
    json["entries"] = listJson(data.entries);
    json["media"] = listJson(data.media);
    json["placements"] = listJson(data.placements);
    json["links"] = listJson(data.links);
    json["tags"] = listJson(data.tags);
    json["properties"] = listJson(data.propertyDefs);
    json["templates"] = listJson(data.templates);
    json["collections"] = listJson(data.collections);
    json["index"] = result.index;
    json["idsWritten"] = result.idsWritten;
    json["notDownloaded"] = stringList(result.notDownloaded);
    json["unreadable"] = stringList(result.unreadable);
    json["changed"] = stringList(result.changed);
    json["repaired"] = stringList(result.repaired);
    json["sweptTemps"] = stringList(result.sweptTemps);
    json["nestedRegistries"] = stringList(result.nestedRegistries);
    json["heldSidecars"] = stringList(result.heldSidecars);
    // Registry and reason are enumerations, so they are written as their texts, the same ones the
    // summary prints.
    base::Json held = base::Json::array();
    for (const vault::HeldRegistry& registry : result.heldRegistries) {
        held.push_back({{"registry", std::string(vault::registryFileName(registry.registry))},
                        {"reason", std::string(vault::holdReasonText(registry.reason))}});
    }
    json["heldRegistries"] = std::move(held);
    json["warnings"] = stringList(result.warnings);
    return json;
}

// The note and entry counts are passed in by the caller, while the other counts are taken from the
// scan result.
void printSummary(const std::string& root, std::size_t notes, std::size_t entries,
                  const vault::ScanResult& result) {
    std::printf("vault %s (%s)\n", root.c_str(), base::vaultIdForPath(root).c_str());
    std::printf(
        "notes: %zu\nentries: %zu\nmedia: %zu\nids written: %d\nnot downloaded: %zu\nunreadable: %zu\n",
        notes, entries, result.media.size(), result.idsWritten, result.notDownloaded.size(),
        result.unreadable.size());
    for (const vault::HeldRegistry& held : result.heldRegistries) {
        std::printf("held: .tamble/%s (%s)\n", std::string(vault::registryFileName(held.registry)).c_str(),
                    std::string(vault::holdReasonText(held.reason)).c_str());
    }
    for (const std::string& folder : result.nestedRegistries) {
        std::printf("not read: %s/.tamble/\n", folder.c_str());
    }
    for (const std::string& warning : result.warnings) {
        std::printf("warning: %s\n", warning.c_str());
    }
    const vault::ScanTimings& time = result.timings;
    std::printf("time (ms): registries %.1f, walking %.1f, reading %.1f, identifying %.1f, building %.1f, "
                "media %.1f, total %.1f\n",
                time.registries, time.walking, time.reading, time.identifying, time.building, time.media,
                time.total);
}

// Opening goes through the real engine and a writable disk, so unlike the check this can write
// missing ids into files; the idsWritten count tells how many.
int scanCommand(int argc, char** argv) {
    if (argc < 2 || argc > 3 || (argc == 3 && std::string_view(argv[2]) != "--json")) {
        return usage();
    }
    const auto root = vaultFolder(argv[1]);
    if (!root) {
        std::fprintf(stderr, "not a folder: %s\n", argv[1]);
        return kFailure;
    }
    OpenedVault opened(*root);
    if (const auto failure = opened.failure()) {
        std::fprintf(stderr, "%s\n", failure->c_str());
        return kFailure;
    }
    model::Store& store = opened.store();
    vault::VaultEngine& engine = opened.engine();
    // This is a reference to the engine's own result, so it is valid only as long as the opened
    // vault is.
    const vault::ScanResult& result = engine.lastScan();
    if (argc == 3) {
        std::printf("%s\n", scanJson(*root, store, result).dump(2).c_str());
    } else {
        // The scan's entries are the model's now; the store holds this one vault.
        printSummary(*root, engine.status().notes, store.data().entries.size(), result);
    }
    return 0;
}

// The first note with an id is kept, as emplace does not replace. The check indexes the note tree
// before the day bodies, so a note in the tree wins if an id is found in both.
void indexNotes(const model::NoteTree& tree, std::unordered_map<std::string, model::NotePtr>& byId) {
    for (const model::NotePtr& note : tree) {
        byId.emplace(note->id, note);
        indexNotes(note->children, byId);
    }
}

// Runs a command whose only argument is the vault folder.
int folderCommand(int argc, char** argv, const std::function<int(const std::string& root)>& run) {
    // The count includes the subcommand's name, so an extra argument or option of any kind leads
    // to the usage message.
    if (argc != 2) {
        return usage();
    }
    const auto root = vaultFolder(argv[1]);
    if (!root) {
        std::fprintf(stderr, "not a folder: %s\n", argv[1]);
        return kFailure;
    }
    return run(*root);
}

// The last paragraph of a document tree, in reading order, that holds some text.
base::Json* lastParagraphWithText(base::Json& node) {
    // The result points into the tree that was passed in, so it stays valid only while that tree
    // is neither moved nor restructured.
    if (!node.is_object()) {
        return nullptr;
    }
    if (auto content = node.find("content"); content != node.end() && content->is_array()) {
        // Children are searched from last to first, and before the node itself, so the first hit
        // is the last in reading order. With a paragraph "a", a list holding a paragraph "b", then
        // an empty paragraph, the empty one is passed over and "b" is returned.
        for (auto child = content->rbegin(); child != content->rend(); ++child) {
            if (base::Json* found = lastParagraphWithText(*child)) {
                return found;
            }
        }
        // Only text nodes directly in the paragraph count, and one made of spaces and tabs does
        // not. A paragraph with nothing but an image is therefore passed over.
        if (node.value("type", "") == "paragraph") {
            for (const base::Json& child : *content) {
                if (child.value("type", "") == "text" &&
                    child.value("text", "").find_first_not_of(" \t") != std::string::npos) {
                    return &node;
                }
            }
        }
    }
    return nullptr;
}

// The note with " <word>" typed at the end of the last paragraph of its own text, as an editor
// sends it; nothing when its text has no such paragraph.
std::optional<model::Note> withWordTyped(const model::Note& note, const std::string& word) {
    // A body held as plain text has no paragraph nodes to type into, so it is treated like a
    // missing one.
    if (!note.content || note.content->isText()) {
        return std::nullopt;
    }
    // The edit is made on a copy of the tree, so the scanned note stays as it was. The word
    // becomes a text node of its own without marks, so it does not take on the bold or link of the
    // text before it.
    base::Json tree = note.content->tree();
    base::Json* paragraph = lastParagraphWithText(tree);
    if (paragraph == nullptr) {
        return std::nullopt;
    }
    (*paragraph)["content"].push_back(base::Json{{"type", "text"}, {"text", " " + word}});
    model::Note edited = note;
    edited.content = model::Body::fromTree(std::move(tree));
    return edited;
}

// Whether `after` is `before` with `inserted` put in at one place and nothing else changed.
bool onlyInserted(std::string_view before, std::string_view after, std::string_view inserted) {
    // Once the lengths agree, the positions used below stay within both texts, so neither the
    // indexing nor substr can run past the end.
    if (after.size() != before.size() + inserted.size()) {
        return false;
    }
    // The insertion cannot start after the first difference, so only places up to the common
    // prefix are tried. Putting " b" into "a b" may give "a b b": the prefix is 3, place 0 fails,
    // and place 1 explains the whole text, though the word was typed at place 3.
    std::size_t prefix = 0;
    while (prefix < before.size() && before[prefix] == after[prefix]) {
        ++prefix;
    }
    // The insertion may sit anywhere in a run of equal characters; any place that explains the
    // whole difference will do.
    for (std::size_t at = 0; at <= prefix; ++at) {
        if (after.substr(at, inserted.size()) == inserted && after.substr(0, at) == before.substr(0, at) &&
            after.substr(at + inserted.size()) == before.substr(at)) {
            return true;
        }
    }
    return false;
}

// Every note is rendered as a save would write it and compared with the file it came from, first
// unedited and then, when a word is given, with that word typed in. Nothing is written; the
// differences are printed as diffs.
int checkCommand(const std::string& root, const std::optional<std::string>& editWord) {
    ReadOnlyFileSystem fs;
    const vault::ScanResult result = scan(fs, root);
    std::unordered_map<std::string, model::NotePtr> notes;
    indexNotes(result.children, notes);
    // Notes filed under a day are not part of the main tree, so their records would find no note
    // below without this pass.
    for (const auto& [day, filed] : result.dayBodies) {
        indexNotes(filed, notes);
    }
    // Entries and links are grouped by note once, because each render needs those of a single note
    // and searching the full lists for every record would be slow in a large vault.
    std::unordered_map<std::string, std::vector<model::Entry>> entries;
    for (const auto& entry : result.entries) {
        entries[entry->noteId].push_back(*entry);
    }
    std::unordered_map<std::string, std::vector<model::Link>> links;
    for (const model::Link& link : result.links) {
        links[link.noteId].push_back(link);
    }
    const vault::ModelLookup lookup(fs, root, base::vaultIdForPath(root), result.media,
                                    vault::listSidecars(fs, root));
    // One context serves all the renders. It is given the scan result's collections and a pointer
    // to the lookup, so both have to stay alive until the loop ends.
    const vault::RenderContext context{result.tags, result.properties, result.media, result.index, &lookup};
    int changed = 0;
    int checked = 0;
    int edited = 0;
    int spread = 0;
    for (const vault::ScanRecord& record : result.records) {
        if (record.unreadable) {
            continue;
        }
        // An id equal to the one computed from the path shows that the file has no id of its own.
        // Such a file is listed but left out of the counts.
        if (record.id == base::localNoteId(base::vaultIdForPath(root), record.relPath)) {
            std::printf("not written: %s (identified by its path; never edited)\n", record.relPath.c_str());
            continue;
        }
        const model::Note* note = nullptr;
        // Bodies of calendar periods are kept in a separate map, so the record's flag decides
        // where to look.
        if (record.isPeriodBody) {
            if (const auto found = result.calendar.find(record.id); found != result.calendar.end()) {
                note = &found->second;
            }
        } else if (const auto found = notes.find(record.id); found != notes.end()) {
            note = found->second.get();
        }
        // The file is read again because rendering works from its present text as well as from the
        // note, and the diff needs the original. A record without a note, or one whose file can no
        // longer be read, is skipped and not counted.
        const auto text = fs.readText(vault::absolutePath(root, record.relPath));
        if (note == nullptr || !text) {
            continue;
        }
        ++checked;
        // Indexing the maps creates an empty list for a note without entries or links, which is
        // what the render needs in that case; this is why the maps are not const.
        const std::string rendered =
            vault::renderNoteFile(*note, entries[record.id], links[record.id], record.relPath,
                                  record.isPeriodBody, text.value(), context);
        const std::string diff = unifiedDiff(record.relPath, text.value(), rendered);
        if (diff.empty()) {
            std::printf("unchanged: %s\n", record.relPath.c_str());
        } else {
            ++changed;
            std::printf("would change: %s\n%s", record.relPath.c_str(), diff.c_str());
        }
        // Without a word the edit test is left out, and with it the second summary line.
        if (!editWord) {
            continue;
        }
        const auto typed = withWordTyped(*note, *editWord);
        // Notes without a paragraph to type in are not counted as edits, so the second total can
        // be lower than the number of files checked.
        if (!typed) {
            continue;
        }
        ++edited;
        const std::string editedText =
            vault::renderNoteFile(*typed, entries[record.id], links[record.id], record.relPath,
                                  record.isPeriodBody, text.value(), context);
        // The file's text is brought to LF line endings first, so a file with CRLF is not reported
        // as spread only because the rendered text uses LF. The space typed before the word is
        // part of the expected insertion.
        if (!onlyInserted(format::toLf(text.value()), editedText, " " + *editWord)) {
            ++spread;
            std::printf("edit spread: %s\n%s", record.relPath.c_str(),
                        unifiedDiff(record.relPath, text.value(), editedText).c_str());
        }
    }
    std::printf("%d of %d note file(s) would change when saved unedited\n", changed, checked);
    if (editWord) {
        std::printf("%d of %d one-word edit(s) changed more than the word\n", spread, edited);
    }
    // The exit code is 0 even when files would change, so a script has to read the printed lines
    // to tell.
    return 0;
}

int trashUsageCommand(const std::string& root) {
    platform::DiskFileSystem fs;
    const vault::TrashUsage usage = vault::trashUsage(fs, root);
    // A list of pairs that each begin with a string becomes a JSON object, printed on one line
    // because dump gets no indent.
    std::printf("%s\n", base::Json({{"bytes", usage.bytes}, {"files", usage.files}}).dump().c_str());
    return 0;
}

// Moves the files of assets/ and the sidecars no note, drawing or media record uses into .trash/,
// after a scan (which writes missing ids, as an open does) has read what the vault uses.
int sweepCommand(const std::string& root) {
    platform::DiskFileSystem fs;
    platform::HostSeam noHost;
    const vault::SweepResult sweep = vault::sweepVault({fs, noHost}, root);
    std::printf("%s\n", vault::sweepMessage(sweep).c_str());
    // Files that could not be moved are listed after the summary on standard error, and a single
    // one is enough to make the exit code 1.
    for (const std::string& failure : sweep.failures) {
        std::fprintf(stderr, "not moved: %s\n", failure.c_str());
    }
    return sweep.failures.empty() ? 0 : kFailure;
}

int emptyTrashCommand(const std::string& root) {
    platform::DiskFileSystem fs;
    platform::HostSeam noHost;
    // The files are counted before the trash is emptied, as there is nothing left to count
    // afterwards.
    const vault::TrashUsage before = vault::trashUsage(fs, root);
    const auto emptied = vault::emptyTrash({fs, noHost}, root);
    if (!emptied.ok()) {
        std::fprintf(stderr, "%s: %s\n", emptied.error().path.c_str(), emptied.error().message.c_str());
        return kFailure;
    }
    std::printf("removed %lld file(s) from .trash/\n", static_cast<long long>(before.files));
    return 0;
}

// Writes the agent guide into the vault, as the app's settings do for an open one.
int addGuideCommand(const std::string& root) {
    platform::DiskFileSystem fs;
    // The last component of the path serves as the vault's name. This relies on vaultFolder having
    // removed the trailing slash: the filename of "/a/notes/" is empty, that of "/a/notes" is
    // "notes".
    const std::string name = std::filesystem::path(root).filename().string();
    const vault::AgentGuideAdded added = vault::addAgentGuide(fs, root, name);
    std::printf("%s: %s\n", added.notice.title.c_str(), added.notice.description.c_str());
    // The notice is printed for every outcome, and only Failed changes the exit code.
    return added.outcome == vault::AgentGuideAdded::Outcome::Failed ? kFailure : 0;
}

} // namespace

int runVaultCommand(int argc, char** argv) {
    if (argc >= 2 && std::string_view(argv[1]) == "scan") {
        return scanCommand(argc - 1, argv + 1);
    }
    if (argc >= 2 && std::string_view(argv[1]) == "check") {
        // This form is handled here because folderCommand accepts nothing beyond the folder. An
        // empty word does not match, falls through to folderCommand with too many arguments and so
        // prints the usage.
        if (argc == 5 && std::string_view(argv[3]) == "--edit" && argv[4][0] != '\0') {
            const auto root = vaultFolder(argv[2]);
            if (!root) {
                std::fprintf(stderr, "not a folder: %s\n", argv[2]);
                return kFailure;
            }
            return checkCommand(*root, std::string(argv[4]));
        }
        return folderCommand(argc - 1, argv + 1,
                             [](const std::string& root) { return checkCommand(root, std::nullopt); });
    }
    if (argc >= 2 && std::string_view(argv[1]) == "trash") {
        return folderCommand(argc - 1, argv + 1, trashUsageCommand);
    }
    if (argc >= 2 && std::string_view(argv[1]) == "sweep") {
        return folderCommand(argc - 1, argv + 1, sweepCommand);
    }
    if (argc >= 2 && std::string_view(argv[1]) == "add-guide") {
        return folderCommand(argc - 1, argv + 1, addGuideCommand);
    }
    if (argc >= 2 && std::string_view(argv[1]) == "empty-trash") {
        return folderCommand(argc - 1, argv + 1, emptyTrashCommand);
    }
    if (argc >= 3 && std::string_view(argv[1]) == "watch") {
        // The option is recognised only with a folder after it, so five arguments in all: vault,
        // watch, DIR, --data and its value.
        const bool withData = argc == 5 && std::string_view(argv[3]) == "--data";
        if (argc != 3 && !withData) {
            return usage();
        }
        // The count is given as 2 because the --data part has been checked already; folderCommand
        // then sees only the name and the folder. The default data folder is worked out only when
        // no other was given.
        return folderCommand(2, argv + 1, [&](const std::string& root) {
            return runVaultWatch(root, withData ? std::string(argv[4]) : defaultCliDataFolder());
        });
    }
    return usage();
}

} // namespace tamble::cli
