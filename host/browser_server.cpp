/*
 * Answers one HTTP request per connection from the bundle, or hands the connection to the web
 * channel as a WebSocket. accept ties each new socket to readRequest, which runs again on each
 * readyRead until the headers are complete. It then checks Host and Origin, next the token path,
 * and only after that the bridge, the method and the file. The WebSocket server never listens
 * itself; readRequest feeds it. The bundle and channel are held by reference and must outlive this
 * object.
 */
#include "host/browser_server.hpp"

#include "host/web_socket_transport.hpp"

#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebChannel>
#include <QWebSocket>
#include <QWebSocketServer>

namespace tamble::host {

namespace {

// Both the most that is peeked at and the limit for a request's headers: 16384 bytes without a
// blank line are answered with 431.
constexpr qsizetype kMaxHeaderBytes = 16 * 1024;

} // namespace

QString makeBrowserToken() {
    QByteArray bytes(16, Qt::Uninitialized);
    // fillRange counts 32-bit words, not bytes: 16 / 4 = 4 words fill the buffer, and toHex
    // doubles 16 bytes to 32 digits.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
    return QString::fromLatin1(bytes.toHex());
}

BrowserServer::BrowserServer(const Bundle& bundle, QWebChannel& channel, QObject* parent)
    : QObject(parent), bundle_(bundle), channel_(channel), server_(new QTcpServer(this)),
      sockets_(new QWebSocketServer(QStringLiteral("tamble"), QWebSocketServer::NonSecureMode, this)),
      token_(makeBrowserToken()) {
    connect(server_, &QTcpServer::newConnection, this, &BrowserServer::accept);
    // Emitted once a handshake passed on by readRequest has succeeded; the loop takes every
    // connection waiting by then.
    connect(sockets_, &QWebSocketServer::newConnection, this, [this] {
        while (QWebSocket* socket = sockets_->nextPendingConnection()) {
            channel_.connectTo(new WebSocketTransport(socket));
        }
    });
}

bool BrowserServer::listen(quint16 port) {
    return server_->listen(QHostAddress::LocalHost, port);
}

quint16 BrowserServer::port() const {
    return server_->serverPort();
}

// Meaningful only after listen has succeeded, since until then the port is 0.
QString BrowserServer::pageUrl() const {
    return QStringLiteral("http://127.0.0.1:%1/%2/").arg(port()).arg(token_);
}

void BrowserServer::accept() {
    while (QTcpSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readRequest(socket); });
    }
}

// Each call parses from the start of the request, because peeking leaves the bytes in the socket.
// A request arriving in pieces is simply looked at again when more comes.
void BrowserServer::readRequest(QTcpSocket* socket) {
    // Peek, so that a WebSocket upgrade can be handed over with its handshake unread.
    QByteArray head = socket->peek(kMaxHeaderBytes);
    qsizetype end = head.indexOf("\r\n\r\n");
    if (end < 0) {
        if (head.size() >= kMaxHeaderBytes) {
            respond(socket, 431, "Request Header Fields Too Large", "text/plain", "", false);
        }
        return;
    }
    head.truncate(end);
    // Splitting at the line feed leaves a carriage return on each line; trimming removes it.
    const QList<QByteArray> lines = head.split('\n');
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    if (requestLine.size() != 3) {
        respond(socket, 400, "Bad Request", "text/plain", "bad request\n", false);
        return;
    }
    const QByteArray& method = requestLine[0];
    QByteArray target = requestLine[1];
    // The query plays no part in the token check or the file lookup.
    qsizetype query = target.indexOf('?');
    if (query >= 0) {
        target.truncate(query);
    }
    bool upgrade = false;
    std::optional<QByteArray> host;
    std::optional<QByteArray> origin;
    // Lines without a colon are skipped, and when a header is repeated the last value counts.
    for (const QByteArray& line : lines.mid(1)) {
        const qsizetype colon = line.indexOf(':');
        if (colon < 0) {
            continue;
        }
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "upgrade" && value.toLower().contains("websocket")) {
            upgrade = true;
        } else if (name == "host") {
            host = value;
        } else if (name == "origin") {
            origin = value;
        }
    }
    // Only this machine's browser, on this address, may talk to the app: a foreign Host is a
    // rebound name, and a foreign Origin a page elsewhere using the token. The bridge demands
    // its own Origin; a plain request from a browser may come without one.
    const bool ownHost = host && isOwnAuthority(*host);
    // Without an Origin header a plain request passes and an upgrade is refused; an Origin that is
    // present must match in both cases.
    const bool ownOrigin = origin ? isOwnOrigin(*origin) : !upgrade;
    if (!ownHost || !ownOrigin) {
        socket->read(end + 4);
        respond(socket, 403, "Forbidden", "text/plain; charset=utf-8", "forbidden\n", method == "HEAD");
        return;
    }

    const QByteArray prefix = '/' + token_.toLatin1();
    // The token must be a whole path segment: for token abc, /abc and /abc/x pass while /abcd is
    // refused.
    if (target != prefix && !target.startsWith(prefix + '/')) {
        respond(socket, 403, "Forbidden", "text/plain; charset=utf-8", "forbidden\n", method == "HEAD");
        return;
    }
    QByteArray rest = target.mid(prefix.size());
    if (upgrade && rest == "/bridge") {
        // Both connections must go before the handover: otherwise readRequest would run on
        // WebSocket frames, and the socket would still be deleted from here although the WebSocket
        // server has taken it over.
        disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
        disconnect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        sockets_->handleConnection(socket);
        return;
    }
    // Consumes the headers and their four-byte end mark: a blank line found at 300 means 304
    // bytes.
    socket->read(end + 4);
    if (method != "GET" && method != "HEAD") {
        respond(socket, 405, "Method Not Allowed", "text/plain", "method not allowed\n", false);
        return;
    }
    // A relative app.js on a page at /token would resolve to /app.js, outside the token path; from
    // /token/ it resolves to /token/app.js.
    if (rest.isEmpty()) {
        // The page's relative asset paths need the trailing slash.
        QByteArray location = prefix + '/';
        socket->write("HTTP/1.1 301 Moved Permanently\r\nLocation: " + location +
                      "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        socket->disconnectFromHost();
        return;
    }
    std::optional<ServedFile> file = bundle_.lookup(rest);
    if (!file) {
        respond(socket, 404, "Not Found", "text/plain", "not found\n", method == "HEAD");
        return;
    }
    respond(socket, 200, "OK", file->mediaType, file->body, method == "HEAD");
}

bool BrowserServer::isOwnAuthority(const QByteArray& authority) const {
    const QByteArray port = ':' + QByteArray::number(this->port());
    const QByteArray lower = authority.toLower();
    return lower == "127.0.0.1" + port || lower == "localhost" + port;
}

bool BrowserServer::isOwnOrigin(const QByteArray& origin) const {
    const QByteArray lower = origin.toLower();
    return lower.startsWith("http://") && isOwnAuthority(lower.mid(7));
}

void BrowserServer::respond(QTcpSocket* socket, int status, const QByteArray& reason,
                            const QByteArray& mediaType, const QByteArray& body, bool headOnly) {
    QByteArray response = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n";
    response += "Content-Type: " + mediaType + "\r\n";
    // The length is that of the full body even when headOnly leaves it out, as HTTP has it for
    // HEAD.
    response += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    response +=
        "Cache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\nReferrer-Policy: no-referrer\r\n";
    // No other page may frame the app and click through it.
    response += "X-Frame-Options: DENY\r\nContent-Security-Policy: frame-ancestors 'none'\r\n";
    response += "Connection: close\r\n\r\n";
    if (!headOnly) {
        response += body;
    }
    socket->write(response);
    // Closes only after the queued response has been written.
    socket->disconnectFromHost();
}

} // namespace tamble::host
