/*
 * Moves temporary files that earlier writes left behind into the trash instead of deleting them.
 * sweepTempFiles lists each given folder without descending, picks the temporary files
 * isStaleTempFile finds old enough, and renames each to a free name. The caller supplies the
 * folders and the current time.
 */
#include "core/vault/temp_files.hpp"

#include "core/base/vault_path.hpp"
#include "core/vault/asset_names.hpp"
#include "core/vault/vault_names.hpp"

namespace tamble::vault {

bool isStaleTempFile(std::int64_t mtimeMs, std::int64_t nowMs) {
    // At exactly 60000 ms a file still stays; at 60001 it is stale. A modification time in the
    // future gives a negative age and counts as fresh.
    return nowMs - mtimeMs > kStaleTempFileMs;
}

std::vector<std::string> metadataSweepFolders() {
    return {std::string(kMetadataFolder), std::string(kSidecarFolder), std::string(kAssetsFolder)};
}

TempSweep sweepTempFiles(platform::FileSystem& fs, std::string_view root,
                         const std::vector<std::string>& folders, std::int64_t nowMs) {
    TempSweep sweep;
    const std::string trash = absolutePath(root, kTrashFolder);
    bool trashMade = false;
    for (const std::string& folder : folders) {
        auto listing = fs.readDir(absolutePath(root, folder));
        if (!listing.ok()) {
            continue;
        }
        for (const auto& entry : listing.value()) {
            if (!entry.isFile || !isTempFile(entry.name)) {
                continue;
            }
            const std::string vaultPath = base::joinVaultPath(folder, entry.name);
            const std::string from = absolutePath(root, vaultPath);
            const auto status = fs.stat(from);
            if (!status.ok() || !isStaleTempFile(status.value().mtimeMs, nowMs)) {
                continue;
            }
            // The trash is made only once a stale file turns up. After a failed mkdir the flag
            // stays false, so the next stale file tries again and adds its own failure line.
            if (!trashMade) {
                auto made = fs.mkdir(trash);
                if (!made.ok()) {
                    sweep.failures.push_back(vaultPath + ": " + made.error().message);
                    continue;
                }
                trashMade = true;
            }
            const std::string name = movedFileName(entry.name, [&](std::string_view candidate) {
                // A failed check counts as taken, since renaming onto a name in an unknown state
                // could replace a file.
                const auto found = fs.exists(trash + "/" + std::string(candidate));
                return !found.ok() || found.value();
            });
            auto moved = fs.rename(from, trash + "/" + name);
            if (moved.ok()) {
                sweep.moved.push_back(vaultPath);
            } else {
                sweep.failures.push_back(vaultPath + ": " + moved.error().message);
            }
        }
    }
    return sweep;
}

std::string tempSweepWarning(std::size_t count) {
    return std::to_string(count) + " temp file(s) an earlier run left behind moved to .trash/";
}

} // namespace tamble::vault
