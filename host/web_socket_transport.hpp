#pragma once

#include <QWebChannelAbstractTransport>

class QWebSocket;

namespace tamble::host {

/// Carries the object channel over one WebSocket, for pages opened in a plain browser.
class WebSocketTransport : public QWebChannelAbstractTransport {
    Q_OBJECT
  public:
    /// Takes ownership of the socket; the transport deletes itself when it disconnects.
    explicit WebSocketTransport(QWebSocket* socket);
    ~WebSocketTransport() override;

    void sendMessage(const QJsonObject& message) override;

  private:
    void receiveText(const QString& text);

    QWebSocket* socket_;
};

} // namespace tamble::host
