#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QLocalServer;

namespace tamble::host {

/// Keeps one running instance per user data folder: a later launch hands its arguments and
/// working directory to the running one over a local socket and ends.
class SingleInstance : public QObject {
    Q_OBJECT
  public:
    /// A guard over the socket of that name (a full path, so it can live beside the user's data).
    explicit SingleInstance(QString socketPath, QObject* parent = nullptr);

    /// Hands the arguments to a running instance; true when one took them (this process
    /// should then end).
    bool handOver(const QStringList& arguments, const QString& workingDirectory);

    /// Becomes the running instance; false when the socket cannot be made.
    bool listen();

  signals:
    /// A later launch's arguments and working directory.
    void secondInstance(const QStringList& arguments, const QString& workingDirectory);

  private:
    QString socketPath_;
    QLocalServer* server_ = nullptr;
};

/// The socket path for this user's data folder.
QString singleInstanceSocketPath(const QString& dataFolder);

} // namespace tamble::host
