/*
 * Lets a launch pass its arguments to an instance already listening on the data folder's socket,
 * or become that instance. Call `handOver` first and `listen` only when it answers false, since
 * `listen` may remove an existing socket file. The exchange is one line of JSON from the later
 * launch, answered with `ok`.
 */
#include "host/single_instance.hpp"

#include "core/base/content_hash.hpp"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

namespace tamble::host {

namespace {

constexpr int kConnectMs = 500;
constexpr int kExchangeMs = 3000;

} // namespace

QString singleInstanceSocketPath(const QString& dataFolder) {
    // Socket paths are short-lived and limited in length, so they live in the runtime folder,
    // named after the data folder they guard.
    QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty()) {
        runtime = QDir::tempPath();
    }
    // Twelve hash characters keep the name short: it adds at most 25 characters to the runtime
    // folder, however long the data folder's path is. The path is hashed as text, so every launch
    // must spell it the same way.
    const std::string hash = base::contentHash(dataFolder.toStdString());
    return runtime + QStringLiteral("/tamble-") + QString::fromStdString(hash.substr(0, 12)) +
           QStringLiteral(".sock");
}

SingleInstance::SingleInstance(QString socketPath, QObject* parent)
    : QObject(parent), socketPath_(std::move(socketPath)) {}

bool SingleInstance::handOver(const QStringList& arguments, const QString& workingDirectory) {
    QLocalSocket socket;
    socket.connectToServer(socketPath_);
    if (!socket.waitForConnected(kConnectMs)) {
        return false;
    }
    QJsonObject message{{QStringLiteral("args"), QJsonArray::fromStringList(arguments)},
                        {QStringLiteral("cwd"), workingDirectory}};
    // The newline marks the end of the message. Compact JSON escapes line breaks inside strings,
    // so an argument containing one cannot end it early.
    socket.write(QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n');
    if (!socket.waitForBytesWritten(kExchangeMs)) {
        return false;
    }
    // The running instance answers once it has taken the arguments.
    return socket.waitForReadyRead(kExchangeMs) && socket.readAll().startsWith("ok");
}

bool SingleInstance::listen() {
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(socketPath_)) {
        // A socket left by a crashed instance: nobody answered on it, so it can go.
        QLocalServer::removeServer(socketPath_);
        if (!server_->listen(socketPath_)) {
            return false;
        }
    }
    connect(server_, &QLocalServer::newConnection, this, [this] {
        // One signal may stand for several waiting connections, so take them until none is left.
        while (QLocalSocket* socket = server_->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                // A long message can arrive in pieces; leave the bytes buffered until a later
                // `readyRead` completes the line.
                if (!socket->canReadLine()) {
                    return;
                }
                QJsonObject message = QJsonDocument::fromJson(socket->readLine()).object();
                QStringList arguments;
                for (const QJsonValue& value : message.value(QStringLiteral("args")).toArray()) {
                    arguments.append(value.toString());
                }
                // Answer before emitting, so that slow work in a connected slot does not use up
                // the other process's wait for the reply.
                socket->write("ok\n");
                socket->flush();
                emit secondInstance(arguments, message.value(QStringLiteral("cwd")).toString());
            });
        }
    });
    return true;
}

} // namespace tamble::host
