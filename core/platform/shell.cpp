#include "core/platform/shell.hpp"

namespace tamble::platform {

FsError notDesktopError() {
    return FsError{"NotDesktopError",
                   "This needs the desktop app \u2014 there is no disk to talk to in the browser.", ""};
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
