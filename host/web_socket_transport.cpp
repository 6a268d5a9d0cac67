/*
 * Carries channel messages as JSON text, one object per WebSocket message: sendMessage serializes
 * outgoing objects, and receiveText parses incoming text and emits it to the channel.
 */
#include "host/web_socket_transport.hpp"

#include <QJsonDocument>
#include <QJsonObject>
#include <QWebSocket>

namespace tamble::host {

WebSocketTransport::WebSocketTransport(QWebSocket* socket)
    : QWebChannelAbstractTransport(socket), socket_(socket) {
    connect(socket_, &QWebSocket::textMessageReceived, this, &WebSocketTransport::receiveText);
    // The socket is this object's parent, so deleting it deletes the transport too. deleteLater
    // waits for the event loop, so neither vanishes while the signal is being handled.
    connect(socket_, &QWebSocket::disconnected, socket_, &QObject::deleteLater);
}

WebSocketTransport::~WebSocketTransport() = default;

void WebSocketTransport::sendMessage(const QJsonObject& message) {
    socket_->sendTextMessage(QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
}

void WebSocketTransport::receiveText(const QString& text) {
    QJsonParseError error{};
    QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        // A peer that speaks something else gets nothing back; the channel stays usable.
        return;
    }
    emit messageReceived(document.object(), this);
}

} // namespace tamble::host
