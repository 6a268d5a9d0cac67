/*
 * Supplies the behaviour a file system or host gets when it overrides nothing. The guarded replace
 * is built from the class's own existence check, read and write, and passes on the first error
 * among them. Each host member answers the same "not desktop" error, so a program without a window
 * can use the base class as it is, and a host overrides what it can do.
 */
#include "core/platform/shell.hpp"

namespace tamble::platform {

FsError notDesktopError() {
    return FsError{"NotDesktopError",
                   "This needs the desktop app \u2014 there is no disk to talk to in the browser.", ""};
}

// Without a way to swap two files in one step the check and the write stay two steps.
FsResult<bool> FileSystem::replaceIfUnchanged(const std::string& path,
                                              const std::optional<std::string>& expected,
                                              const std::string& text) {
    auto present = exists(path);
    // This tests whether the call worked, not the bool it holds; a missing file gets past here.
    if (!present) {
        return present.error();
    }
    // Covers both mismatches: a file where none was expected, and none where text was expected.
    if (present.value() != expected.has_value()) {
        return false;
    }
    // With nothing expected, the file is known to be absent by now and there is nothing to read.
    if (expected) {
        auto current = readText(path);
        if (!current) {
            return current.error();
        }
        if (current.value() != *expected) {
            return false;
        }
    }
    if (auto written = writeText(path, text); !written) {
        return written.error();
    }
    return true;
}

FsResult<std::optional<std::string>> HostSeam::pickFolder(const std::string&, const std::string&) {
    return notDesktopError();
}
FsResult<std::string> HostSeam::defaultVaultPath() {
    return notDesktopError();
}
FsResult<Done> HostSeam::grantAccess(const std::string&) {
    return notDesktopError();
}
FsResult<Done> HostSeam::allowFile(const std::string&) {
    return notDesktopError();
}
FsResult<Done> HostSeam::openExternal(const std::string&) {
    return notDesktopError();
}
FsResult<Done> HostSeam::revealLogs() {
    return notDesktopError();
}
FsResult<std::string> HostSeam::readLogTail() {
    return notDesktopError();
}
FsResult<Done> HostSeam::revealPath(const std::string&) {
    return notDesktopError();
}
FsResult<Done> HostSeam::showInFiles(const std::string&) {
    return notDesktopError();
}
FsResult<Done> HostSeam::trashFolder(const std::string&) {
    return notDesktopError();
}
FsResult<Done> HostSeam::emptyTrash(const std::string&) {
    return notDesktopError();
}

} // namespace tamble::platform
