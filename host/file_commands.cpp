/*
 * Answers the page's file commands: a handler takes JSON arguments, has its path checked against
 * the scope, and works on the disk with the real path that check returns. Commands with a single
 * `path` argument share that step through addPathCommand, while the rename runs it once for each
 * end. Failures come back as an Answer holding a short text. The path handlers keep a reference to
 * the scope, so it must outlive the registered commands, and a grant changed later counts from the
 * next call.
 */
#include "host/file_commands.hpp"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>

namespace tamble::host {

namespace {

// The checked absolute path of the argument, or the refusal to answer with.
struct ScopedPath {
    // Empty whenever `refusal` is set, so look at `refusal` before using it.
    QString path;
    std::optional<Answer> refusal;
};

// The command then acts on the real path, so a link inside a vault that leads out of it is
// refused rather than followed.
ScopedPath scopedPath(const FsScope& scope, const Json& args, const char* name,
                      LastLink last = LastLink::Follow) {
    std::optional<QString> raw = stringArg(args, name);
    if (!raw || raw->isEmpty()) {
        return {{}, Answer::fail(QStringLiteral("missing path"))};
    }
    QString clean = normalizedAbsolutePath(*raw);
    if (clean.isEmpty()) {
        return {{}, Answer::fail(QStringLiteral("path must be absolute"))};
    }
    // The scope gets the text as it came in, not `clean`: cleaning drops `link/..` as plain text,
    // while the scope has to step back from where the link leads.
    std::optional<QString> real = scope.resolve(*raw, last);
    if (!real) {
        // The message quotes the cleaned path, which is the caller's own text, and not the place a
        // link led to.
        return {{}, Answer::fail(QStringLiteral("forbidden path: %1").arg(clean))};
    }
    return {*real, std::nullopt};
}

// For a link, isFile, isDir, size and time describe its target, while isSymLink looks at the entry
// itself. The time is in milliseconds since the epoch.
Json statOf(const QFileInfo& info) {
    return Json{{"isFile", info.isFile()},
                {"isDirectory", info.isDir()},
                {"isSymlink", info.isSymLink()},
                {"size", info.size()},
                {"mtime", info.lastModified().toMSecsSinceEpoch()}};
}

// Both modes create a missing file. Without `append` the old contents are gone as soon as the file
// opens.
Answer writeBytes(const QString& path, const QByteArray& bytes, bool append) {
    QFile file(path);
    QIODevice::OpenMode mode = QIODevice::WriteOnly | (append ? QIODevice::Append : QIODevice::Truncate);
    if (!file.open(mode)) {
        return Answer::fail(file.errorString().toLower());
    }
    if (file.write(bytes) != bytes.size()) {
        return Answer::fail(file.errorString().toLower());
    }
    return Answer::ok();
}

// Registers a command whose `path` argument must be inside the scope before it runs.
void addPathCommand(HostCommands& commands, const FsScope& scope, const char* name,
                    std::function<Answer(const QString& path, const Json& args)> run) {
    // `run` is moved into the stored handler, but the scope is held by reference.
    commands.add(QString::fromLatin1(name), [&scope, run = std::move(run)](const Json& args) {
        ScopedPath target = scopedPath(scope, args, "path");
        return target.refusal ? *target.refusal : run(target.path, args);
    });
}

// `failure` must point to an empty string: it is set only when the file cannot be opened, and that
// is how the callers tell such a file from an empty one.
QByteArray readAll(const QString& path, QString* failure) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *failure = file.errorString().toLower();
        return {};
    }
    return file.readAll();
}

} // namespace

void registerFileCommands(HostCommands& commands, const FsScope& scope) {
    // A path inside the scope that does not exist yet still resolves, so it is answered with false
    // and not with a refusal.
    addPathCommand(commands, scope, "fs_exists",
                   [](const QString& path, const Json&) { return Answer::ok(QFileInfo::exists(path)); });
    addPathCommand(commands, scope, "fs_stat", [](const QString& path, const Json&) {
        QFileInfo info(path);
        return info.exists() ? Answer::ok(statOf(info))
                             : Answer::fail(QStringLiteral("no such file or directory"));
    });
    addPathCommand(commands, scope, "fs_read_text_file", [](const QString& path, const Json&) {
        QString failure;
        QByteArray bytes = readAll(path, &failure);
        // Bytes that are not valid UTF-8 turn into replacement characters here, so binary data has
        // to go through `fs_read_file`.
        return failure.isEmpty() ? Answer::ok(QString::fromUtf8(bytes).toStdString()) : Answer::fail(failure);
    });
    addPathCommand(commands, scope, "fs_read_file", [](const QString& path, const Json&) {
        QString failure;
        QByteArray bytes = readAll(path, &failure);
        return failure.isEmpty() ? Answer::ok(bytes.toBase64().toStdString()) : Answer::fail(failure);
    });
    addPathCommand(commands, scope, "fs_write_text_file", [](const QString& path, const Json& args) {
        std::optional<QString> contents = stringArg(args, "contents");
        // Only an absent value is refused. An empty string is written like any other and, without
        // `append`, leaves an empty file.
        return contents ? writeBytes(path, contents->toUtf8(), args.value("append", false))
                        : Answer::fail(QStringLiteral("missing contents"));
    });
    addPathCommand(commands, scope, "fs_write_file", [](const QString& path, const Json& args) {
        std::optional<QString> contents = stringArg(args, "base64");
        return contents ? writeBytes(path, QByteArray::fromBase64(contents->toLatin1()),
                                     args.value("append", false))
                        : Answer::fail(QStringLiteral("missing contents"));
    });
    addPathCommand(commands, scope, "fs_read_dir", [&scope](const QString& path, const Json&) {
        QDir dir(path);
        // Without this test a missing folder would be listed as an empty one.
        if (!dir.exists()) {
            return Answer::fail(QStringLiteral("not a folder"));
        }
        Json items = Json::array();
        // Hidden brings in the dot names, and System is what makes Qt list links whose target is
        // gone.
        const auto entries = dir.entryInfoList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
        for (const QFileInfo& info : entries) {
            // A link whose target lies outside the scope is listed by name only: neither a
            // file nor a folder the page could go into.
            const bool reachable = !info.isSymLink() || scope.contains(info.absoluteFilePath());
            items.push_back(Json{{"name", info.fileName().toStdString()},
                                 {"isFile", reachable && info.isFile()},
                                 {"isDirectory", reachable && info.isDir()},
                                 {"isSymlink", info.isSymLink()}});
        }
        return Answer::ok(items);
    });
    addPathCommand(commands, scope, "fs_mkdir", [](const QString& path, const Json& args) {
        // mkpath also makes missing parents and succeeds when the folder is already there; mkdir
        // makes just the last folder and fails if it exists.
        bool made = args.value("recursive", false) ? QDir().mkpath(path) : QDir().mkdir(path);
        return made ? Answer::ok() : Answer::fail(QStringLiteral("cannot create the folder"));
    });
    // Registered directly because it has two paths to check, and both must pass before anything
    // moves.
    commands.add(QStringLiteral("fs_rename"), [&scope](const Json& args) {
        // A rename moves a link itself, never what it points at.
        ScopedPath from = scopedPath(scope, args, "from", LastLink::Keep);
        if (from.refusal) {
            return *from.refusal;
        }
        ScopedPath to = scopedPath(scope, args, "to", LastLink::Keep);
        if (to.refusal) {
            return *to.refusal;
        }
        // std::rename semantics: an existing file at the destination is replaced.
        if (::rename(QFile::encodeName(from.path).constData(), QFile::encodeName(to.path).constData()) != 0) {
            // errno has to be read before another call can overwrite it. A move to another file
            // system ends here too, since rename does not copy.
            return Answer::fail(QString::fromLocal8Bit(std::strerror(errno)).toLower());
        }
        return Answer::ok();
    });
    // The page may never delete, copy or truncate by path: those operations exist only to
    // be refused with a clear answer.
    for (const char* refused : {"fs_remove", "fs_copy_file", "fs_truncate", "fs_create"}) {
        QString name = QString::fromLatin1(refused);
        commands.add(name, [name](const Json&) {
            // mid(3) cuts off `fs_`, so `fs_copy_file` answers "copy file is not permitted".
            return Answer::fail(QStringLiteral("%1 is not permitted").arg(name.mid(3).replace(u'_', u' ')));
        });
    }
}

} // namespace tamble::host
