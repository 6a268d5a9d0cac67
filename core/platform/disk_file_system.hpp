#pragma once

#include "core/platform/shell.hpp"

#include <functional>

namespace tamble::platform {

/// The steps of an atomic write, each of which can fail.
enum class WriteStep { OpenTemporary, WriteData, FlushData, CloseTemporary, Rename, FlushFolder };

/// The file system on this machine's disk. Every path is first checked against the scope the
/// host granted; writes go through a temporary file that is flushed to disk before it is
/// renamed over the target, and the folder is flushed after the rename.
class DiskFileSystem : public FileSystem {
  public:
    /// Tells whether a path may be touched; the host's grants decide.
    using ScopeCheck = std::function<bool(const std::string& path)>;
    /// Lets tests make a step of an atomic write fail with that errno value (0: no fault).
    using FaultInjector = std::function<int(WriteStep step)>;

    explicit DiskFileSystem(ScopeCheck inScope = {}, std::function<std::int64_t()> nowMs = {});

    void setFaultInjector(FaultInjector injector) { faults_ = std::move(injector); }
    /// The interval of the rescan watcher used where the system cannot watch a folder.
    void setRescanIntervalMs(int intervalMs) { rescanIntervalMs_ = intervalMs; }
    /// Forces the rescan watcher, as when the system's watch limit is reached.
    void setUseRescanWatcher(bool rescan) { forceRescan_ = rescan; }

    FsResult<std::string> readText(const std::string& path) override;
    FsResult<Done> writeText(const std::string& path, const std::string& text) override;
    FsResult<std::string> readBytes(const std::string& path) override;
    FsResult<Done> writeBytes(const std::string& path, const std::string& bytes) override;
    FsResult<bool> exists(const std::string& path) override;
    FsResult<Done> mkdir(const std::string& path) override;
    FsResult<Done> rename(const std::string& from, const std::string& to) override;
    /// Swaps the new text in with one exchanging rename and looks at what it displaced: when that
    /// is not the expected text, another program saved in between, and its file is swapped back.
    FsResult<bool> replaceIfUnchanged(const std::string& path, const std::optional<std::string>& expected,
                                      const std::string& text) override;
    FsResult<std::vector<DirEntry>> readDir(const std::string& path) override;
    FsResult<FileStatus> stat(const std::string& path) override;
    FsResult<std::unique_ptr<WatchHandle>> watch(const std::string& folder, ChangeCallback onChange) override;

  private:
    std::optional<FsError> refuseOutOfScope(const std::string& path) const;
    std::optional<FsError> placeholderGuard(const std::string& path);
    FsResult<Done> atomicWrite(const std::string& path, const std::string& bytes);
    /// Writes and flushes the bytes into a temporary file beside `path`; answers its path.
    FsResult<std::string> writeTemporary(const std::string& path, const std::string& bytes);
    /// Flushes the folder holding `path`, so a rename in it survives a power cut.
    FsResult<Done> flushFolderOf(const std::string& path);
    int fault(WriteStep step) const { return faults_ ? faults_(step) : 0; }

    ScopeCheck inScope_;
    std::function<std::int64_t()> nowMs_;
    FaultInjector faults_;
    int rescanIntervalMs_ = 2000;
    bool forceRescan_ = false;
};

/// The set of real names that have cloud placeholders in a folder; an unreadable folder has none.
std::vector<std::string> placeholderNamesIn(const std::string& folder);

} // namespace tamble::platform
