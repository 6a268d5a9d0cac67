#pragma once

#include <nlohmann/json.hpp>

#include <QString>

#include <functional>
#include <map>
#include <optional>

namespace tamble::host {

using Json = nlohmann::ordered_json;

/// What a host command answers: a JSON value, or a short error text for the page.
struct Answer {
    Json value;
    std::optional<QString> error;

    static Answer ok(Json value = nullptr) { return {std::move(value), std::nullopt}; }
    static Answer fail(QString message) { return {nullptr, std::move(message)}; }

    /// The envelope the page receives: `{"ok": value}` or `{"error": text}`.
    QString toEnvelope() const;
};

/// The command dispatcher: commands by exact name, each taking a JSON object of named
/// arguments and running to completion on the calling (main) thread.
class HostCommands {
  public:
    using Handler = std::function<Answer(const Json& args)>;

    void add(const QString& name, Handler handler);
    bool has(const QString& name) const { return handlers_.count(name) > 0; }

    /// Runs a command; an unknown name or arguments that are not a JSON object fail.
    Answer invoke(const QString& name, const QString& argsJson) const;

  private:
    std::map<QString, Handler> handlers_;
};

/// The string argument of that name, if the page sent one.
std::optional<QString> stringArg(const Json& args, const char* name);

} // namespace tamble::host
