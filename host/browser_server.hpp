#pragma once

#include "host/bundle.hpp"

#include <QObject>
#include <QString>

class QTcpServer;
class QTcpSocket;
class QWebChannel;
class QWebSocketServer;

namespace tamble::host {

/// Browser mode: serves the bundle over loopback HTTP and the object channel over a
/// WebSocket on the same port, both only below a random token path.
class BrowserServer : public QObject {
    Q_OBJECT
  public:
    BrowserServer(const Bundle& bundle, QWebChannel& channel, QObject* parent = nullptr);

    /// Listens on 127.0.0.1 (port 0 picks a free one); false when the port cannot be bound.
    bool listen(quint16 port);

    quint16 port() const;
    QString token() const { return token_; }
    /// The address to open in a browser, token included.
    QString pageUrl() const;

  private:
    void accept();
    void readRequest(QTcpSocket* socket);
    /// Whether a Host value names this server: 127.0.0.1 or localhost with its port.
    bool isOwnAuthority(const QByteArray& authority) const;
    /// Whether an Origin value is the app's own address in either spelling.
    bool isOwnOrigin(const QByteArray& origin) const;
    void respond(QTcpSocket* socket, int status, const QByteArray& reason, const QByteArray& mediaType,
                 const QByteArray& body, bool headOnly);

    const Bundle& bundle_;
    QWebChannel& channel_;
    QTcpServer* server_;
    QWebSocketServer* sockets_;
    QString token_;
};

/// A fresh random token for the browser-mode address: 32 hexadecimal digits from the
/// system's cryptographic source.
QString makeBrowserToken();

} // namespace tamble::host
