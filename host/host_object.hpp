#pragma once

#include "host/host_commands.hpp"

#include <QObject>
#include <QString>

namespace tamble::host {

/// The object the page reaches as `host` over the channel: it runs named commands and
/// carries the host's events to the page.
class HostObject : public QObject {
    Q_OBJECT
  public:
    explicit HostObject(const HostCommands& commands, QObject* parent = nullptr);

    /// Runs a command with its JSON arguments; answers `{"ok": …}` or `{"error": "…"}`.
    Q_INVOKABLE QString invoke(const QString& command, const QString& argsJson);

    /// Sends an event with a JSON payload to every connected page.
    void emitEvent(const QString& name, const QString& payloadJson = {}) { emit event(name, payloadJson); }

  signals:
    void event(const QString& name, const QString& payloadJson);

  private:
    const HostCommands& commands_;
};

} // namespace tamble::host
