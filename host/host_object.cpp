/*
 * Passes page calls straight to the command dispatcher, which is held by reference and must
 * outlive this object.
 */
#include "host/host_object.hpp"

namespace tamble::host {

HostObject::HostObject(const HostCommands& commands, QObject* parent)
    : QObject(parent), commands_(commands) {}

QString HostObject::invoke(const QString& command, const QString& argsJson) {
    return commands_.invoke(command, argsJson).toEnvelope();
}

} // namespace tamble::host
