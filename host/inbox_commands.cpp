/*
 * Answers page commands on a folder of deposits, where a deposit is a JSON file named by its id
 * with an optional payload beside it under the same id. Nothing is cached: the folder is read
 * again for each command, and listing, reading and removing find the payload by the same search,
 * so they agree on which file it is. Ids from the page are checked before they become part of a
 * path. Tag hints go the other way, from the page to a file in the root above the inbox.
 */
#include "host/inbox_commands.hpp"

#include "host/app_folders.hpp"
#include "host/reveal.hpp"

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace tamble::host {

namespace {

// Limits the JSON file of a deposit, not its payload; a file of exactly this size is still read.
constexpr qint64 kMaxDepositBytes = 4'000'000;
constexpr int kMaxTagHints = 500;
constexpr int kMaxTagNameBytes = 256;

QString systemMessage(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// The folder's entries in the order the file system lists them, as the commands must keep it.
QStringList listInOrder(const QString& folder) {
    return QDir(folder).entryList(
        QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
}

// The payload of a deposit: the first regular file named `<id>.<ext>`, with no further dot and
// not `<id>.json`.
std::optional<QString> payloadOf(const QString& inbox, const QString& id) {
    // The dot belongs to the prefix, so id "a1" does not pick up "a12.png". For "a1", the names
    // "a1.", "a1.json" and "a1.tar.gz" are passed over and "a1.png" is taken.
    const QString prefix = id + u'.';
    for (const QString& name : listInOrder(inbox)) {
        if (!name.startsWith(prefix) || name == id + QStringLiteral(".json")) {
            continue;
        }
        QString extension = name.mid(prefix.size());
        if (extension.isEmpty() || extension.contains(u'.')) {
            continue;
        }
        if (QFileInfo(inbox + u'/' + name).isFile()) {
            return name;
        }
    }
    return std::nullopt;
}

// Builds one entry with the same keys whatever happens. A deposit that is too large, cannot be
// opened or is not UTF-8 carries its own error text and a null "json", so it does not fail the
// whole list. The payload is looked up in these cases too.
Json listItem(const QString& inbox, const QString& name) {
    const QString id = name.chopped(5);
    const QString path = inbox + u'/' + name;
    QFileInfo info(path);
    Json item = {{"id", id.toStdString()}, {"json", nullptr}, {"error", nullptr}, {"file", nullptr}};
    QDateTime modified = info.lastModified();
    item["modifiedMs"] = modified.isValid() ? modified.toMSecsSinceEpoch() : 0;
    if (info.size() > kMaxDepositBytes) {
        item["error"] = QStringLiteral("%1 bytes: too large for a deposit").arg(info.size()).toStdString();
    } else {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            item["error"] = file.errorString().toStdString();
        } else {
            QByteArray bytes = file.readAll();
            // Stateless decoding treats a sequence cut off at the end of the file as an error
            // instead of holding it back for a next call.
            auto decoder = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            QString text = decoder.decode(bytes);
            if (decoder.hasError()) {
                item["error"] = std::string("stream did not contain valid UTF-8");
            } else {
                item["json"] = text.toStdString();
            }
        }
    }
    if (std::optional<QString> payload = payloadOf(inbox, id)) {
        item["file"] = payload->toStdString();
    }
    return item;
}

} // namespace

bool isDepositId(const QString& id) {
    if (id.isEmpty() || id.size() > 128) {
        return false;
    }
    // Without dots and slashes, an id joined to the inbox path names a direct child of it, and the
    // first dot in a file name marks where the id ends.
    for (QChar c : id) {
        bool allowed = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
                       c == u'-' || c == u'_';
        if (!allowed) {
            return false;
        }
    }
    return true;
}

void registerInboxCommands(HostCommands& commands, QString inboxRoot) {
    const QString inbox = inboxRoot + QStringLiteral("/Inbox");
    commands.add(QStringLiteral("inbox_list"), [inbox](const Json&) {
        if (std::optional<QString> failure = ensureFolders(inbox)) {
            return Answer::fail(*failure);
        }
        // Listing an unreadable folder gives an empty result, which the page could not tell from
        // an empty inbox, so this case is reported as an error first.
        if (!QFileInfo(inbox).isReadable()) {
            return Answer::fail(systemMessage(EACCES));
        }
        Json items = Json::array();
        for (const QString& name : listInOrder(inbox)) {
            if (!name.endsWith(QLatin1String(".json"))) {
                continue;
            }
            const QString stem = name.chopped(5);
            // A name such as "my note.json" is left out, since the read and remove commands would
            // refuse its id.
            if (!isDepositId(stem) || !QFileInfo(inbox + u'/' + name).isFile()) {
                continue;
            }
            items.push_back(listItem(inbox, name));
        }
        return Answer::ok(items);
    });
    commands.add(QStringLiteral("inbox_read_file"), [inbox](const Json& args) {
        std::optional<QString> id = stringArg(args, "id");
        if (!id || !isDepositId(*id)) {
            return Answer::fail(QStringLiteral("not a deposit id"));
        }
        std::optional<QString> payload = payloadOf(inbox, *id);
        if (!payload) {
            return Answer::fail(QStringLiteral("this deposit has no file"));
        }
        QFile file(inbox + u'/' + *payload);
        if (!file.open(QIODevice::ReadOnly)) {
            return Answer::fail(file.errorString());
        }
        // Binary answers travel as base64 over the bridge.
        return Answer::ok(file.readAll().toBase64().toStdString());
    });
    commands.add(QStringLiteral("inbox_remove"), [inbox](const Json& args) {
        std::optional<QString> id = stringArg(args, "id");
        if (!id || !isDepositId(*id)) {
            return Answer::fail(QStringLiteral("not a deposit id"));
        }
        // Each pass deletes the payload just found, so the loop also clears several, such as
        // "a1.png" and "a1.txt". The JSON file goes last: if a payload cannot be deleted, the
        // deposit stays listed and can be removed again.
        while (std::optional<QString> payload = payloadOf(inbox, *id)) {
            if (::unlink(QFile::encodeName(inbox + u'/' + *payload).constData()) != 0) {
                return Answer::fail(systemMessage(errno));
            }
        }
        // A JSON file that is already gone counts as removed, so repeating the command succeeds.
        if (::unlink(QFile::encodeName(inbox + u'/' + *id + QStringLiteral(".json")).constData()) != 0 &&
            errno != ENOENT) {
            return Answer::fail(systemMessage(errno));
        }
        return Answer::ok();
    });
    commands.add(QStringLiteral("inbox_reveal"), [inbox](const Json&) {
        if (std::optional<QString> failure = ensureFolders(inbox)) {
            return Answer::fail(*failure);
        }
        if (std::optional<QString> failure = revealInFileManager(inbox)) {
            return Answer::fail(*failure);
        }
        return Answer::ok(inbox.toStdString());
    });
    commands.add(QStringLiteral("inbox_write_tags"), [inboxRoot](const Json& args) {
        if (std::optional<QString> failure = ensureFolders(inboxRoot)) {
            return Answer::fail(*failure);
        }
        // Missing tags, or a value that is not an array, lead to an empty list being written
        // rather than to a failure.
        Json kept = Json::array();
        auto given = args.find("tags");
        if (given != args.end() && given->is_array()) {
            for (const Json& hint : *given) {
                // The limit counts accepted hints, so skipped ones do not use it up.
                if (kept.size() >= static_cast<std::size_t>(kMaxTagHints)) {
                    break;
                }
                if (!hint.is_object() || !hint.contains("name") || !hint["name"].is_string()) {
                    continue;
                }
                const std::string name = hint["name"].get<std::string>();
                // The size is in UTF-8 bytes, not characters: "é" counts as two.
                if (name.empty() || name.size() > static_cast<std::size_t>(kMaxTagNameBytes)) {
                    continue;
                }
                // The record is built afresh, so keys other than the name and a string color are
                // dropped.
                Json record = {{"name", name}};
                if (hint.contains("color") && hint["color"].is_string()) {
                    record["color"] = hint["color"];
                }
                kept.push_back(std::move(record));
            }
        }
        const QByteArray text = QByteArray::fromStdString(Json{{"tags", kept}}.dump());
        const QString part = inboxRoot + QStringLiteral("/.tags.json.part");
        QFile file(part);
        // Flushing here brings a failed write to light before the rename, while the previous tags
        // file is still in place.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size() ||
            !file.flush()) {
            return Answer::fail(file.errorString());
        }
        file.close();
        // Both names lie in the same folder, so the rename replaces the old file in one step and a
        // reader sees either the old list or the new one, not half of one.
        if (::rename(QFile::encodeName(part).constData(),
                     QFile::encodeName(inboxRoot + QStringLiteral("/tags.json")).constData()) != 0) {
            return Answer::fail(systemMessage(errno));
        }
        return Answer::ok();
    });
}

} // namespace tamble::host
