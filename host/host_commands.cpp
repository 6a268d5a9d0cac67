/*
 * Looks up a handler by name, parses its arguments and returns its answer, which is then turned
 * into one JSON text. Lookup and parse problems become error answers, so handlers run only with an
 * object.
 */
#include "host/host_commands.hpp"

namespace tamble::host {

QString Answer::toEnvelope() const {
    Json envelope = Json::object();
    if (error) {
        envelope["error"] = error->toStdString();
    } else {
        envelope["ok"] = value;
    }
    // Bytes that are not valid UTF-8 become replacement characters here, where the strict default
    // would throw.
    return QString::fromStdString(envelope.dump(-1, ' ', false, Json::error_handler_t::replace));
}

void HostCommands::add(const QString& name, Handler handler) {
    handlers_[name] = std::move(handler);
}

Answer HostCommands::invoke(const QString& name, const QString& argsJson) const {
    auto found = handlers_.find(name);
    if (found == handlers_.end()) {
        return Answer::fail(QStringLiteral("command %1 not found").arg(name));
    }
    // Empty text means no arguments; malformed text yields a discarded value instead of an
    // exception.
    Json args = argsJson.isEmpty() ? Json::object() : Json::parse(argsJson.toStdString(), nullptr, false);
    if (args.is_discarded() || !args.is_object()) {
        return Answer::fail(QStringLiteral("invalid arguments for %1").arg(name));
    }
    return found->second(args);
}

std::optional<QString> stringArg(const Json& args, const char* name) {
    auto found = args.find(name);
    if (found == args.end() || !found->is_string()) {
        return std::nullopt;
    }
    return QString::fromStdString(found->get<std::string>());
}

} // namespace tamble::host
