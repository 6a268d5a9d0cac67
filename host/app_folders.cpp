#include "host/app_folders.hpp"

#include "core/base/version.hpp"

#include <QStandardPaths>

namespace tamble::host {

AppFolders AppFolders::forCurrentUser() {
    const QString id = QString::fromUtf8(base::kBundleId);
    auto under = [&](QStandardPaths::StandardLocation location) {
        return QStandardPaths::writableLocation(location) + u'/' + id;
    };
    AppFolders folders;
    folders.config = under(QStandardPaths::GenericConfigLocation);
    folders.data = under(QStandardPaths::GenericDataLocation);
    folders.localData = folders.data;
    folders.cache = under(QStandardPaths::GenericCacheLocation);
    folders.log = folders.data + QStringLiteral("/logs");
    folders.documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return folders;
}

} // namespace tamble::host
