/*
 * Registers named handlers that check the page's JSON arguments, then call a host hook or the log
 * and answer with success or a failure text. Each hook is copied into its handler, so the
 * PageHooks value need not outlive registration. The log is captured by reference and must outlive
 * the commands.
 */
#include "host/page_commands.hpp"

#include "host/log_file.hpp"

namespace tamble::host {

// Starting from an explicit array makes an empty list come out as [] rather than null.
Json stringsToJson(const QStringList& strings) {
    Json list = Json::array();
    for (const QString& text : strings) {
        list.push_back(text.toStdString());
    }
    return list;
}

void registerPageCommands(HostCommands& commands, LogFile& log, PageHooks hooks) {
    commands.add(QStringLiteral("close_now"), [closeNow = hooks.closeNow](const Json&) {
        closeNow();
        return Answer::ok();
    });
    commands.add(QStringLiteral("relaunch"), [relaunch = hooks.relaunch](const Json&) {
        relaunch();
        return Answer::ok();
    });
    commands.add(QStringLiteral("set_zoom"), [setZoom = hooks.setZoom](const Json& args) {
        // The type test must come before get<double>, which throws on a string. Both bounds are
        // allowed: 0.25 and 5.0 pass, 0.2 is refused.
        auto factor = args.find("factor");
        if (factor == args.end() || !factor->is_number() || factor->get<double>() < 0.25 ||
            factor->get<double>() > 5.0) {
            return Answer::fail(QStringLiteral("invalid zoom factor"));
        }
        std::optional<QString> failure = setZoom(factor->get<double>());
        return failure ? Answer::fail(*failure) : Answer::ok();
    });
    commands.add(QStringLiteral("log"), [&log](const Json& args) {
        std::optional<QString> message = stringArg(args, "message");
        std::optional<QString> level = stringArg(args, "level");
        if (!message) {
            return Answer::fail(QStringLiteral("missing message"));
        }
        // A missing or unknown level does not fail the command; the message is logged as Info.
        LogLevel logLevel = LogLevel::Info;
        if (level == QLatin1String("error")) {
            logLevel = LogLevel::Error;
        } else if (level == QLatin1String("warn")) {
            logLevel = LogLevel::Warn;
        } else if (level == QLatin1String("debug")) {
            logLevel = LogLevel::Debug;
        }
        log.write(QStringLiteral("webview"), logLevel, *message);
        return Answer::ok();
    });
    // The hook is asked on every call, not once at registration.
    commands.add(QStringLiteral("deep_link_get_current"), [openedUrls = hooks.openedUrls](const Json&) {
        return Answer::ok(stringsToJson(openedUrls()));
    });
}

} // namespace tamble::host
