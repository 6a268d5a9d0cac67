#include "core/vault/trash.hpp"

#include "core/base/json.hpp"
#include "core/base/unicode.hpp"
#include "core/base/vault_path.hpp"
#include "core/format/note_paths.hpp"
#include "core/platform/file_names.hpp"
#include "core/vault/asset_names.hpp"
#include "core/vault/vault_names.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace tamble::vault {

namespace {

bool existsAt(platform::FileSystem& fs, const std::string& path) {
    const auto found = fs.exists(path);
    return found.ok() && found.value();
}

// The first free name for `name` in `folder`. A name counts as taken when the folder lists it in
// any case (a rename onto a name a case-insensitive disk takes for the same would replace that
// file), when its placeholder is there (the file exists, only not downloaded), or when the disk
// says it exists.
std::string freeNameIn(platform::FileSystem& fs, const std::string& folder, std::string_view name,
                       KeepExtension keepExtension) {
    format::TakenNames listed;
    if (auto listing = fs.readDir(folder); listing.ok()) {
        for (const platform::DirEntry& entry : listing.value()) {
            listed.add(entry.name);
            if (const auto real = realNameOfPlaceholder(entry.name)) {
                listed.add(*real);
            }
        }
    }
    const IsTaken isTaken = [&](std::string_view candidate) {
        const std::string path = folder + "/" + std::string(candidate);
        return listed.contains(candidate) || existsAt(fs, path) ||
               existsAt(fs, folder + "/" + placeholderName(candidate));
    };
    if (keepExtension == KeepExtension::Yes) {
        return movedFileName(name, isTaken);
    }
    std::string candidate(name);
    for (int suffix = 1; isTaken(candidate); ++suffix) {
        candidate = std::string(name) + "-" + std::to_string(suffix);
    }
    return candidate;
}

// A host that is not a desktop cannot grant anything, and needs not: the disk shell serves the
// whole vault. Any other refusal stops the move.
std::optional<platform::FsError> allowPlaceholder(platform::HostSeam& host, const std::string& path) {
    auto allowed = host.allowFile(path);
    if (allowed.ok() || allowed.error().name == platform::notDesktopError().name) {
        return std::nullopt;
    }
    return allowed.error();
}

// A vault path given to the trash, checked: nothing that could lead outside the vault, and
// nothing already inside the trash.
platform::FsResult<std::string> checkedVaultPath(std::string_view path) {
    const auto safe = safeVaultPath(path);
    if (!safe) {
        return platform::FsError{"", "not a path inside the vault: " + std::string(path), std::string(path)};
    }
    if (*safe == kTrashFolder || safe->starts_with(std::string(kTrashFolder) + "/")) {
        return platform::FsError{"", *safe + " is in .trash/ already", *safe};
    }
    return *safe;
}

// Where the items of the trash were in the vault: `.trash/.origins.json`, an object from the
// name in the trash to the vault path the item had.
constexpr std::string_view kOriginsFile = ".origins.json";

base::Json readOrigins(platform::FileSystem& fs, std::string_view root) {
    auto text = fs.readText(absolutePath(root, std::string(kTrashFolder) + "/" + std::string(kOriginsFile)));
    base::Json origins = text.ok() ? base::Json::parse(text.value(), nullptr, false) : base::Json::object();
    return origins.is_object() ? origins : base::Json::object();
}

void writeOrigins(platform::FileSystem& fs, std::string_view root, const base::Json& origins) {
    // Only a help for restoring: an item whose origin could not be kept goes back to the top.
    (void)fs.writeText(absolutePath(root, std::string(kTrashFolder) + "/" + std::string(kOriginsFile)),
                       origins.dump(2) + "\n");
}

platform::FsResult<bool> moveIntoFolder(const platform::Shell& shell, std::string_view root,
                                        std::string_view path, std::string_view trashFolder) {
    auto checked = checkedVaultPath(path);
    if (!checked.ok()) {
        return checked.error();
    }
    const std::string source = absolutePath(root, checked.value());
    const auto status = shell.fs.stat(source);
    const KeepExtension keep =
        status.ok() && status.value().isDirectory ? KeepExtension::No : KeepExtension::Yes;
    auto moved =
        moveToTrash(shell, source, absolutePath(root, trashFolder), base::lastSegment(checked.value()), keep);
    if (!moved.ok()) {
        return moved.error();
    }
    if (moved.value() && trashFolder == kTrashFolder) {
        base::Json origins = readOrigins(shell.fs, root);
        origins[*moved.value()] = checked.value();
        writeOrigins(shell.fs, root, origins);
    }
    return moved.value().has_value();
}

} // namespace

platform::FsResult<std::optional<std::string>>
moveToTrash(const platform::Shell& shell, const std::string& source, const std::string& targetFolder,
            std::string_view name, KeepExtension keepExtension) {
    if (!isSafeFileName(name)) {
        return platform::FsError{"", "not a file name: " + std::string(name), source};
    }
    const auto [folder, sourceName] = platform::splitFolderAndName(source);
    const std::string sourcePlaceholder = folder + "/" + placeholderName(sourceName);
    bool placeholder = false;
    if (!existsAt(shell.fs, source)) {
        if (!existsAt(shell.fs, sourcePlaceholder)) {
            return std::optional<std::string>();
        }
        placeholder = true;
    }
    if (auto made = shell.fs.mkdir(targetFolder); !made.ok()) {
        return made.error();
    }
    const std::string chosen = freeNameIn(shell.fs, targetFolder, name, keepExtension);
    if (!placeholder) {
        auto moved = shell.fs.rename(source, targetFolder + "/" + chosen);
        if (!moved.ok()) {
            return moved.error();
        }
        return std::optional<std::string>(chosen);
    }
    // The file is not on this device: its placeholder moves, and the cloud drive follows it.
    const std::string target = targetFolder + "/" + placeholderName(chosen);
    for (const std::string& path : {sourcePlaceholder, target}) {
        if (auto refused = allowPlaceholder(shell.host, path)) {
            return *refused;
        }
    }
    auto moved = shell.fs.rename(sourcePlaceholder, target);
    if (!moved.ok()) {
        return moved.error();
    }
    return std::optional<std::string>(chosen);
}

platform::FsResult<bool> trashPath(const platform::Shell& shell, std::string_view root,
                                   std::string_view path) {
    return moveIntoFolder(shell, root, path, kTrashFolder);
}

platform::FsResult<bool> trashAsset(const platform::Shell& shell, std::string_view root,
                                    std::string_view path) {
    return moveIntoFolder(shell, root, path, std::string(kTrashFolder) + "/" + std::string(kAssetsFolder));
}

platform::FsResult<bool> trashNote(const platform::Shell& shell, std::string_view root,
                                   std::string_view notePath) {
    auto checked = checkedVaultPath(notePath);
    if (!checked.ok()) {
        return checked.error();
    }
    if (format::isFolderNotePath(checked.value())) {
        return moveIntoFolder(shell, root, base::parentOfVaultPath(checked.value()), kTrashFolder);
    }
    return trashPath(shell, root, checked.value());
}

platform::FsResult<std::string> keepCopy(platform::FileSystem& fs, std::string_view root,
                                         std::string_view path) {
    auto checked = checkedVaultPath(path);
    if (!checked.ok()) {
        return checked.error();
    }
    auto text = fs.readText(absolutePath(root, checked.value()));
    if (!text.ok()) {
        return text.error();
    }
    const std::string trash = absolutePath(root, kTrashFolder);
    if (auto made = fs.mkdir(trash); !made.ok()) {
        return made.error();
    }
    const std::string name = freeNameIn(fs, trash, base::lastSegment(checked.value()), KeepExtension::Yes);
    if (auto written = fs.writeText(trash + "/" + name, text.value()); !written.ok()) {
        return written.error();
    }
    return std::string(kTrashFolder) + "/" + name;
}

std::string keptCopyLogLine(std::string_view trashPath, std::string_view path) {
    return "[local] kept " + std::string(trashPath) + " before writing " + std::string(path);
}

platform::FsResult<std::string> keepAppVersion(platform::FileSystem& fs, std::string_view root,
                                               const model::Note& note,
                                               const std::vector<model::Entry>& entries,
                                               const std::vector<model::Link>& links,
                                               const RenderContext& context) {
    const std::string trash = absolutePath(root, kTrashFolder);
    if (auto made = fs.mkdir(trash); !made.ok()) {
        return made.error();
    }
    const std::string name =
        freeNameIn(fs, trash, format::fileNameForTitle(note.title) + ".md", KeepExtension::Yes);
    const std::string vaultPath = std::string(kTrashFolder) + "/" + name;
    // Written as a note one folder deep, with its id and title, whatever kind of note it was: the
    // copy is for the person to read and restore, and relative links then resolve from `.trash/`.
    const std::string text = renderNoteFile(note, entries, links, vaultPath, false, "", context);
    if (auto written = fs.writeText(trash + "/" + name, text); !written.ok()) {
        return written.error();
    }
    return vaultPath;
}

namespace {

void addUsage(platform::FileSystem& fs, const std::string& folder, TrashUsage& usage) {
    auto listing = fs.readDir(folder);
    if (!listing.ok()) {
        return;
    }
    for (const platform::DirEntry& entry : listing.value()) {
        const std::string path = folder + "/" + entry.name;
        // Links are neither counted nor followed: what they point at is not in the trash.
        if (entry.isDirectory) {
            addUsage(fs, path, usage);
        } else if (entry.isFile && entry.name != kOriginsFile) {
            ++usage.files;
            if (const auto status = fs.stat(path); status.ok()) {
                usage.bytes += status.value().size;
            }
        }
    }
}

// Removes what `<root>/.trash` holds, keeping the folder, for programs without a desktop host.
// Only ever below that folder: a `.trash` that is a link (which could point anywhere) is refused,
// and removing an entry never follows a link inside it.
platform::FsResult<platform::Done> removeTrashContents(std::string_view root) {
    namespace stdfs = std::filesystem;
    const stdfs::path rootPath = stdfs::path(std::string(root)).lexically_normal();
    if (root.empty() || !rootPath.is_absolute()) {
        return platform::FsError{"", "the vault folder must be an absolute path", std::string(root)};
    }
    const stdfs::path trash = rootPath / std::string(kTrashFolder);
    std::error_code error;
    const stdfs::file_status status = stdfs::symlink_status(trash, error);
    if (status.type() == stdfs::file_type::not_found) {
        return platform::Done{};
    }
    if (error || status.type() != stdfs::file_type::directory) {
        return platform::FsError{"", "not a folder", trash.string()};
    }
    std::vector<stdfs::path> children;
    for (stdfs::directory_iterator it(trash, error), end; !error && it != end; it.increment(error)) {
        children.push_back(it->path());
    }
    if (error) {
        return platform::FsError{"", error.message(), trash.string()};
    }
    std::optional<platform::FsError> firstFailure;
    for (const stdfs::path& child : children) {
        if (child.parent_path() != trash) {
            continue;
        }
        stdfs::remove_all(child, error);
        if (error && !firstFailure) {
            firstFailure = platform::FsError{"", error.message(), child.string()};
        }
    }
    if (firstFailure) {
        return *firstFailure;
    }
    return platform::Done{};
}

} // namespace

TrashUsage trashUsage(platform::FileSystem& fs, std::string_view root) {
    TrashUsage usage;
    addUsage(fs, absolutePath(root, kTrashFolder), usage);
    return usage;
}

std::vector<TrashItem> trashItems(platform::FileSystem& fs, std::string_view root) {
    std::vector<TrashItem> items;
    const std::string trash = absolutePath(root, kTrashFolder);
    auto listing = fs.readDir(trash);
    if (!listing.ok()) {
        return items;
    }
    const base::Json origins = readOrigins(fs, root);
    for (const platform::DirEntry& entry : listing.value()) {
        const bool note = entry.isFile && base::toLower(entry.name).ends_with(".md");
        // Pictures and files removed from notes wait in `assets/`; hidden names are the trash's own.
        if ((!note && !entry.isDirectory) || entry.name.starts_with('.') || entry.name == kAssetsFolder) {
            continue;
        }
        TrashItem item;
        item.name = entry.name;
        item.folder = entry.isDirectory;
        item.title = note ? std::string(base::noteStem(entry.name)) : entry.name;
        if (const auto origin = origins.find(entry.name); origin != origins.end() && origin->is_string()) {
            item.origin = origin->get<std::string>();
        }
        if (const auto status = fs.stat(trash + "/" + entry.name); status.ok()) {
            item.modifiedMs = status.value().mtimeMs;
        }
        items.push_back(std::move(item));
    }
    std::sort(items.begin(), items.end(), [](const TrashItem& left, const TrashItem& right) {
        return left.modifiedMs > right.modifiedMs;
    });
    return items;
}

platform::FsResult<std::string> restoreFromTrash(platform::FileSystem& fs, std::string_view root,
                                                 std::string_view name) {
    const std::string trash = absolutePath(root, kTrashFolder);
    if (!isSafeFileName(name) || name.starts_with('.') || name == kAssetsFolder) {
        return platform::FsError{"", "not an item of the trash: " + std::string(name), std::string(name)};
    }
    const std::string source = trash + "/" + std::string(name);
    const auto status = fs.stat(source);
    if (!status.ok()) {
        return platform::FsError{"", "“" + std::string(name) + "” is no longer in the trash", source};
    }
    base::Json origins = readOrigins(fs, root);
    // Back where it was when that folder is still there, else at the top of the vault.
    std::string folder;
    std::string wanted(name);
    if (const auto origin = origins.find(std::string(name)); origin != origins.end() && origin->is_string()) {
        if (const auto safe = safeVaultPath(origin->get<std::string>())) {
            const std::string parent(base::parentOfVaultPath(*safe));
            const auto there = fs.stat(absolutePath(root, parent));
            if (parent.empty() || (there.ok() && there.value().isDirectory)) {
                folder = parent;
                wanted = std::string(base::lastSegment(*safe));
            }
        }
    }
    const std::string targetFolder = folder.empty() ? std::string(root) : absolutePath(root, folder);
    const std::string chosen = freeNameIn(
        fs, targetFolder, wanted, status.value().isDirectory ? KeepExtension::No : KeepExtension::Yes);
    if (auto moved = fs.rename(source, targetFolder + "/" + chosen); !moved.ok()) {
        return moved.error();
    }
    origins.erase(std::string(name));
    writeOrigins(fs, root, origins);
    return folder.empty() ? chosen : folder + "/" + chosen;
}

platform::FsResult<platform::Done> emptyTrash(const platform::Shell& shell, std::string_view root) {
    const std::string trash = absolutePath(root, kTrashFolder);
    if (!existsAt(shell.fs, trash)) {
        return platform::Done{};
    }
    auto emptied = shell.host.emptyTrash(trash);
    if (emptied.ok() || emptied.error().name != platform::notDesktopError().name) {
        return emptied;
    }
    return removeTrashContents(root);
}

} // namespace tamble::vault
