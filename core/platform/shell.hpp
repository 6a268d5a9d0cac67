#pragma once

#include "core/platform/fs_result.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tamble::platform {

/// One entry of a folder listing; a symbolic link may be neither a file nor a folder.
struct DirEntry {
    std::string name;
    bool isDirectory = false;
    bool isFile = false;
};

/// What `stat` reports of a path.
struct FileStatus {
    std::int64_t mtimeMs = 0;
    std::int64_t size = 0;
    bool isDirectory = false;
};

/// Stops a folder watch when destroyed or when `stop` is called.
class WatchHandle {
  public:
    virtual ~WatchHandle() = default;
    virtual void stop() = 0;
};

/// Receives each batch of changed paths of a watched folder.
using ChangeCallback = std::function<void(const std::vector<std::string>& paths)>;

/// The file-system surface the vault engine is written against. Paths are absolute and
/// "/"-separated. Writes are atomic (a temporary file beside the target, then a rename) and
/// refuse to create a file beside a cloud placeholder of the same name.
class FileSystem {
  public:
    virtual ~FileSystem() = default;

    virtual FsResult<std::string> readText(const std::string& path) = 0;
    virtual FsResult<Done> writeText(const std::string& path, const std::string& text) = 0;
    virtual FsResult<std::string> readBytes(const std::string& path) = 0;
    virtual FsResult<Done> writeBytes(const std::string& path, const std::string& bytes) = 0;
    virtual FsResult<bool> exists(const std::string& path) = 0;
    /// Creates the folder with any missing parents; an existing folder is fine.
    virtual FsResult<Done> mkdir(const std::string& path) = 0;
    /// Moves a file or folder, replacing a file at the destination.
    virtual FsResult<Done> rename(const std::string& from, const std::string& to) = 0;
    /// Puts `text` in place of the file only while it still holds `expected` (nothing: only while
    /// there is no file). Answers false, writing nothing, when the file holds anything else; a
    /// save another program makes while the check runs stays in the file.
    virtual FsResult<bool> replaceIfUnchanged(const std::string& path,
                                              const std::optional<std::string>& expected,
                                              const std::string& text);
    virtual FsResult<std::vector<DirEntry>> readDir(const std::string& path) = 0;
    virtual FsResult<FileStatus> stat(const std::string& path) = 0;
    /// Watches a folder and its subtree; each batch of changes reaches the callback once.
    virtual FsResult<std::unique_ptr<WatchHandle>> watch(const std::string& folder,
                                                         ChangeCallback onChange) = 0;
};

/// What only the desktop host can do; the engine reaches it through the shell, and programs
/// without a window (the command line, tests) leave it unavailable.
class HostSeam {
  public:
    virtual ~HostSeam() = default;
    /// The chosen folder, or nothing when the person cancelled.
    virtual FsResult<std::optional<std::string>> pickFolder(const std::string& title,
                                                            const std::string& defaultPath);
    virtual FsResult<std::string> defaultVaultPath();
    virtual FsResult<Done> grantAccess(const std::string& path);
    virtual FsResult<Done> allowFile(const std::string& path);
    virtual FsResult<Done> openExternal(const std::string& url);
    virtual FsResult<Done> revealLogs();
    virtual FsResult<std::string> readLogTail();
    virtual FsResult<Done> revealPath(const std::string& path);
    virtual FsResult<Done> showInFiles(const std::string& path);
    virtual FsResult<Done> trashFolder(const std::string& path);
    virtual FsResult<Done> emptyTrash(const std::string& path);
};

/// The one object through which the engine reaches the disk and the host.
struct Shell {
    FileSystem& fs;
    HostSeam& host;
};

/// The error a host-only member answers where there is no host.
FsError notDesktopError();

} // namespace tamble::platform
