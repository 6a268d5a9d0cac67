#pragma once

#include "host/engine_service.hpp"

#include <QObject>
#include <QString>

namespace tamble::host {

/// The object the page reaches as `engine` over the channel. Requests are answered later through
/// `answered` with the same id, so a long one (opening a large vault) never holds the window;
/// `changed` carries each batch of changes.
class EngineObject : public QObject {
    Q_OBJECT
  public:
    explicit EngineObject(EngineService& service, QObject* parent = nullptr);

    /// Runs the named request with its JSON arguments; the answer comes as `answered(id, …)`,
    /// `{"ok": …}` or `{"error": "…"}`.
    Q_INVOKABLE void request(int id, const QString& method, const QString& argsJson);

    /// Hands a batch of changes to the pages; safe from any thread.
    void deliverChanges(const base::Json& batch);

  signals:
    void answered(int id, const QString& answerJson);
    void changed(const QString& batchJson);

  private:
    EngineService& service_;
};

} // namespace tamble::host
