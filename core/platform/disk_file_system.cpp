/*
 * Implements the file system interface on POSIX calls, with a path check in front of each
 * operation. Saves share one route: refuse a name whose cloud file is not downloaded, write and
 * flush a temporary file, rename it into place, then flush the folder. The conditional save
 * exchanges the two files instead of overwriting, so it can inspect what it displaced and put it
 * back. Failures come back as values carrying the system's message and a path, and injected faults
 * enter at the same points as real ones.
 */
#include "core/platform/disk_file_system.hpp"

#include "core/platform/file_names.hpp"
#include "core/platform/folder_watcher.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace tamble::platform {

namespace {

FsError systemError(int error, const std::string& path) {
    return FsError{"", std::strerror(error), path};
}

std::int64_t systemNowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Shared by the public reads and by replaceIfUnchanged, which reads temporary files with it; it
// does no scope check itself.
FsResult<std::string> readWhole(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return systemError(errno, path);
    }
    // Read straight into the string, sized for the file as it stands plus a byte, so that a whole
    // file comes in one read and the next says it ended; a file still growing is read to its end.
    struct stat info {};
    std::size_t size = 0;
    // For anything but a regular file with a known size, the buffer starts at one byte and grows
    // in the loop.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
        size = static_cast<std::size_t>(info.st_size);
    }
    std::string bytes(size + 1, '\0');
    std::size_t have = 0;
    for (;;) {
        // A full buffer means the end has not been seen yet. A 10-byte file gets 11 bytes of room,
        // so it normally ends without growing; a file reported as empty that has content goes from
        // 1 byte to 65536.
        if (have == bytes.size()) {
            bytes.resize(std::max<std::size_t>(bytes.size() * 2, 65536));
        }
        const ssize_t got = ::read(fd, bytes.data() + have, bytes.size() - have);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            // Kept before the close, which may overwrite errno.
            const int error = errno;
            ::close(fd);
            return systemError(error, path);
        }
        if (got == 0) {
            break;
        }
        have += static_cast<std::size_t>(got);
    }
    ::close(fd);
    // Cuts off the padding that was allocated but not filled.
    bytes.resize(have);
    return bytes;
}

// One write may take just part of the bytes, so the loop continues from where the last one
// stopped. On failure errno is left for the caller to read.
bool writeAll(int fd, const std::string& bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t put = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (put < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        written += static_cast<std::size_t>(put);
    }
    return true;
}

} // namespace

std::vector<std::string> placeholderNamesIn(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        return names;
    }
    while (dirent* item = ::readdir(dir)) {
        std::optional<std::string> real = realNameOfPlaceholder(item->d_name);
        if (!real) {
            continue;
        }
        struct stat info {};
        // The root folder is special-cased so its entries become "/name" and not "//name".
        const std::string full = (folder == "/" ? "" : folder) + "/" + item->d_name;
        if (::stat(full.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
            names.push_back(*real);
        }
    }
    ::closedir(dir);
    return names;
}

// An empty clock falls back to the system's wall clock. The clock supplies the numbers in
// temporary names and in the names of files set aside.
DiskFileSystem::DiskFileSystem(ScopeCheck inScope, std::function<std::int64_t()> nowMs)
    : inScope_(std::move(inScope)), nowMs_(nowMs ? std::move(nowMs) : systemNowMs) {}

std::optional<FsError> DiskFileSystem::refuseOutOfScope(const std::string& path) const {
    if (path.empty() || path.front() != '/') {
        return FsError{"", "path must be absolute", path};
    }
    // Without a scope check, being absolute is the one condition a path must meet.
    if (inScope_ && !inScope_(path)) {
        return FsError{"", "forbidden path: " + path, path};
    }
    return std::nullopt;
}

// Stops a write from creating a second file under a name that belongs to a cloud file not yet
// downloaded. The folder is scanned just when nothing is at the path.
std::optional<FsError> DiskFileSystem::placeholderGuard(const std::string& path) {
    struct stat info {};
    // Does not follow links, so a link whose target is missing still counts as something present.
    if (::lstat(path.c_str(), &info) == 0) {
        return std::nullopt;
    }
    const auto [folder, name] = splitFolderAndName(path);
    const std::vector<std::string> placeholders = placeholderNamesIn(folder);
    if (std::find(placeholders.begin(), placeholders.end(), name) != placeholders.end()) {
        return FsError{"NotDownloadedError", notDownloadedMessage(name), path};
    }
    return std::nullopt;
}

FsResult<std::string> DiskFileSystem::writeTemporary(const std::string& path, const std::string& bytes) {
    const std::string temporary = temporaryPathFor(path, nowMs_());
    // Each failure leaves the target as it was; a temporary file may stay behind and is
    // recognised and swept by its name.
    int error = fault(WriteStep::OpenTemporary);
    // An injected error skips the open and is reported as if the open had failed.
    const int fd = error ? -1 : ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        return systemError(error ? error : errno, path);
    }
    // The code is passed by value, so errno is read before the close can change it.
    auto failWith = [&](int code) {
        ::close(fd);
        return FsResult<std::string>(systemError(code, path));
    };
    if ((error = fault(WriteStep::WriteData)) != 0) {
        return failWith(error);
    }
    if (!writeAll(fd, bytes)) {
        return failWith(errno);
    }
    // The data must reach the disk before the rename does; otherwise a power cut could leave the
    // target's name on an incomplete file.
    if ((error = fault(WriteStep::FlushData)) != 0 || ::fsync(fd) != 0) {
        return failWith(error ? error : errno);
    }
    error = fault(WriteStep::CloseTemporary);
    // The close comes first in the condition so the descriptor is released even when a fault is
    // injected.
    if (::close(fd) != 0 || error != 0) {
        return systemError(error ? error : errno, path);
    }
    return temporary;
}

FsResult<Done> DiskFileSystem::flushFolderOf(const std::string& path) {
    const std::string folder = splitFolderAndName(path).first;
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        const int error = fault(WriteStep::FlushFolder);
        const bool flushed = error == 0 && ::fsync(dirFd) == 0;
        // Read before the close for the same reason as elsewhere; it has meaning just when the
        // flush failed.
        const int code = error ? error : errno;
        ::close(dirFd);
        if (!flushed) {
            // The new text is in place; only its durability across a power cut is in doubt.
            return systemError(code, path);
        }
    }
    return Done{};
}

FsResult<Done> DiskFileSystem::atomicWrite(const std::string& path, const std::string& bytes) {
    if (auto refusal = refuseOutOfScope(path)) {
        return *refusal;
    }
    if (auto refusal = placeholderGuard(path)) {
        return *refusal;
    }
    auto temporary = writeTemporary(path, bytes);
    if (!temporary) {
        return temporary.error();
    }
    const int error = fault(WriteStep::Rename);
    // The rename replaces the target in one step, so another program opening the path finds either
    // the old file or the new one, not a half-written mix.
    if (error != 0 || ::rename(temporary.value().c_str(), path.c_str()) != 0) {
        return systemError(error ? error : errno, path);
    }
    return flushFolderOf(path);
}

// Answers true when the new text was put in place and false when the path did not hold what was
// expected; errors are kept for system failures. No expected text means the path must be free.
// Example: with "A" expected, a file holding "A" is replaced, while one holding "B" is swapped
// out, recognised as different and swapped back.
FsResult<bool> DiskFileSystem::replaceIfUnchanged(const std::string& path,
                                                  const std::optional<std::string>& expected,
                                                  const std::string& text) {
    if (auto refusal = refuseOutOfScope(path)) {
        return *refusal;
    }
    if (auto refusal = placeholderGuard(path)) {
        return *refusal;
    }
    auto written = writeTemporary(path, text);
    if (!written) {
        return written.error();
    }
    const std::string& temporary = written.value();
    const int error = fault(WriteStep::Rename);
    if (!expected) {
        // Only where no file is: a file another program created meanwhile stays.
        if (error != 0 ||
            ::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) != 0) {
            const int code = error ? error : errno;
            ::unlink(temporary.c_str());
            // Someone else's file is there, which is a conflict for the caller to settle and not
            // an error.
            if (code == EEXIST) {
                return false;
            }
            return systemError(code, path);
        }
        if (auto flushed = flushFolderOf(path); !flushed) {
            return flushed.error();
        }
        return true;
    }
    // An exchange needs both names to exist, which is how a deleted target shows itself as ENOENT.
    // A check before a plain rename would leave a gap in which another save could be lost.
    if (error != 0 ||
        ::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE) != 0) {
        const int code = error ? error : errno;
        ::unlink(temporary.c_str());
        // A file that vanished since it was read holds something else now: nothing.
        if (code == ENOENT) {
            return false;
        }
        return systemError(code, path);
    }
    // The temporary name now holds what was at the path a moment ago.
    auto displaced = readWhole(temporary);
    // A displaced file that cannot be read is treated as changed, so it goes back too.
    if (displaced && displaced.value() == *expected) {
        ::unlink(temporary.c_str());
        if (auto flushed = flushFolderOf(path); !flushed) {
            return flushed.error();
        }
        return true;
    }
    // Another program saved in between: its file goes back to its place.
    if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE) != 0) {
        return systemError(errno, path);
    }
    // After the second swap this name should hold our own text again; comparing it shows whether
    // the path was touched between the swaps before anything is removed.
    auto back = readWhole(temporary);
    if (back && back.value() == text) {
        ::unlink(temporary.c_str());
    } else {
        // A third save replaced the path between the two swaps: it stays beside the file under a
        // name of its own, so neither is lost.
        const auto [folder, name] = splitFolderAndName(path);
        // The mark goes before the extension: "plan.md" at time 1700 becomes "plan (saved
        // 1700).md", and "README" becomes "README (saved 1700)".
        const std::size_t dot = name.rfind('.');
        const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
        const std::string extension = dot == std::string::npos ? "" : name.substr(dot);
        const std::string beside =
            folder + "/" + stem + " (saved " + std::to_string(nowMs_()) + ")" + extension;
        // Refuses to replace, so a file already using that name is kept.
        if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, beside.c_str(), RENAME_NOREPLACE) != 0) {
            return systemError(errno, path);
        }
    }
    return false;
}

FsResult<std::string> DiskFileSystem::readText(const std::string& path) {
    if (auto refusal = refuseOutOfScope(path)) {
        return *refusal;
    }
    return readWhole(path);
}

FsResult<Done> DiskFileSystem::writeText(const std::string& path, const std::string& text) {
    return atomicWrite(path, text);
}

FsResult<std::string> DiskFileSystem::readBytes(const std::string& path) {
    if (auto refusal = refuseOutOfScope(path)) {
        return *refusal;
    }
    return readWhole(path);
}

FsResult<Done> DiskFileSystem::writeBytes(const std::string& path, const std::string& bytes) {
    return atomicWrite(path, bytes);
}

FsResult<bool> DiskFileSystem::exists(const std::string& path) {
    if (auto refusal = refuseOutOfScope(path)) {
        return *refusal;
    }
    struct stat info {};
    // Follows links, so a link to a missing target counts as absent. A failed lookup gives false,
    // not an error.
    return ::stat(path.c_str(), &info) == 0;
}

// Creates the missing parents as well, one prefix at a time: "/a/b" makes "/a" and then "/a/b".
FsResult<Done> DiskFileSystem::mkdir(const std::string& path) {
    if (auto refusal = refuseOutOfScope(path)) {
        return *refusal;
    }
    std::string partial;
    // Starts after the leading slash, so the root is not taken as a folder to create.
    std::size_t start = 1;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) {
            end = path.size();
        }
        partial = path.substr(0, end);
        start = end + 1;
        // Doubled or trailing slashes give a prefix ending in a slash, whose folder was handled in
        // the step before.
        if (partial.empty() || partial.back() == '/') {
            continue;
        }
        // An existing folder is fine, which makes repeated calls succeed.
        if (::mkdir(partial.c_str(), 0777) != 0 && errno != EEXIST) {
            return systemError(errno, path);
        }
    }
    struct stat info {};
    // EEXIST is also what a plain file at the path produces, so the result is confirmed to be a
    // folder.
    if (::stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        return systemError(ENOTDIR, path);
    }
    return Done{};
}

FsResult<Done> DiskFileSystem::rename(const std::string& from, const std::string& to) {
    if (auto refusal = refuseOutOfScope(from)) {
        return *refusal;
    }
    if (auto refusal = refuseOutOfScope(to)) {
        return *refusal;
    }
    // Just the destination is guarded, because that is the name the move would take over.
    if (auto refusal = placeholderGuard(to)) {
        return *refusal;
    }
    if (::rename(from.c_str(), to.c_str()) != 0) {
        return systemError(errno, from);
    }
    return Done{};
}

FsResult<std::vector<DirEntry>> DiskFileSystem::readDir(const std::string& path) {
    if (auto refusal = refuseOutOfScope(path)) {
        return *refusal;
    }
    DIR* dir = ::opendir(path.c_str());
    if (dir == nullptr) {
        return systemError(errno, path);
    }
    std::vector<DirEntry> entries;
    while (dirent* item = ::readdir(dir)) {
        const std::string name = item->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        DirEntry entry{name, false, false};
        unsigned char type = item->d_type;
        // Some file systems do not report a type while listing. The fallback does not follow links
        // either, so a link is neither file nor directory in both cases; DT_LNK here stands for
        // whatever is not one of those two.
        if (type == DT_UNKNOWN) {
            struct stat info {};
            if (::lstat((path + "/" + name).c_str(), &info) == 0) {
                type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISREG(info.st_mode) ? DT_REG : DT_LNK;
            }
        }
        entry.isDirectory = type == DT_DIR;
        entry.isFile = type == DT_REG;
        entries.push_back(std::move(entry));
    }
    ::closedir(dir);
    return entries;
}

FsResult<FileStatus> DiskFileSystem::stat(const std::string& path) {
    if (auto refusal = refuseOutOfScope(path)) {
        return *refusal;
    }
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return systemError(errno, path);
    }
    // Whole seconds and nanoseconds are joined into milliseconds: 5 s and 250,000,000 ns give
    // 5250.
    const std::int64_t mtimeMs =
        static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1'000'000;
    return FileStatus{mtimeMs, static_cast<std::int64_t>(info.st_size), S_ISDIR(info.st_mode)};
}

FsResult<std::unique_ptr<WatchHandle>> DiskFileSystem::watch(const std::string& folder,
                                                             ChangeCallback onChange) {
    if (auto refusal = refuseOutOfScope(folder)) {
        return *refusal;
    }
    if (!forceRescan_) {
        // The callback is not moved here, since the rescan below still needs it when no watcher
        // comes back.
        if (std::unique_ptr<WatchHandle> watcher = startInotifyWatch(folder, onChange)) {
            return watcher;
        }
    }
    // The system cannot watch (its watch limit is reached): compare the folder's file
    // signatures every few seconds instead.
    return startRescanWatch(folder, std::move(onChange), rescanIntervalMs_);
}

} // namespace tamble::platform
