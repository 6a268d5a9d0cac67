// The desktop host: starts the window on the embedded interface, or, without a display or
// when asked, browser mode on a loopback address.
#include "core/base/version.hpp"
#include "host/app_folders.hpp"
#include "host/app_menu.hpp"
#include "host/browser_server.hpp"
#include "host/bundle.hpp"
#include "host/configuration.hpp"
#include "host/file_commands.hpp"
#include "host/fs_scope.hpp"
#include "host/grant_store.hpp"
#include "host/host_object.hpp"
#include "host/log_file.hpp"
#include "host/main_window.hpp"
#include "host/scheme_handler.hpp"
#include "host/vault_commands.hpp"

#include <QApplication>
#include <QMenuBar>
#include <QTimer>
#include <QWebChannel>
#include <QWebEngineProfile>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

using namespace tamble::host;

namespace {

struct Options {
    bool browser = false;
    quint16 port = 0;
};

Options parseOptions(int argc, char** argv) {
    Options options;
    for (int arg_idx = 1; arg_idx < argc; ++arg_idx) {
        if (std::strcmp(argv[arg_idx], "--browser") == 0) {
            options.browser = true;
        } else if (std::strcmp(argv[arg_idx], "--port") == 0 && arg_idx + 1 < argc) {
            options.port = static_cast<quint16>(std::atoi(argv[++arg_idx]));
        }
    }
    return options;
}

bool hasDisplay() {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 != nullptr && *x11 != '\0') || (wayland != nullptr && *wayland != '\0');
}

QString startedLine() {
    return QStringLiteral("%1 %2 started")
        .arg(QString::fromUtf8(tamble::base::kProductName), QString::fromUtf8(tamble::base::kVersion));
}

} // namespace

int main(int argc, char** argv) {
    std::optional<HostConfiguration> config = buildConfigurationOnThread();
    if (!config) {
        std::fprintf(stderr, "tamble: the application configuration could not be created\n");
        return 101;
    }
    Options options = parseOptions(argc, argv);
    const bool browserMode = options.browser || !hasDisplay();

    std::unique_ptr<QCoreApplication> app;
    if (browserMode) {
        app = std::make_unique<QCoreApplication>(argc, argv);
    } else {
        registerAppScheme();
        app = std::make_unique<QApplication>(argc, argv);
    }
    QCoreApplication::setApplicationName(config->productName);
    QCoreApplication::setApplicationVersion(config->version);

    AppFolders folders = AppFolders::forCurrentUser();

    // The page's file-system scope: the application's own folders, then what earlier runs
    // granted. The grants file itself stays out of the page's reach.
    FsScope scope;
    for (const QString& folder :
         {folders.config, folders.data, folders.localData, folders.cache, folders.log}) {
        scope.allowSubtree(folder);
    }
    scope.forbidPath(folders.persistedScopeFile());
    GrantStore grants(folders.persistedScopeFile(), scope);
    grants.restore();
    FsScope assetScope;

    LogFile log(folders.log);
    installQtMessageRouting(&log);

    HostCommands commands;
    registerAppInfoCommand(commands);
    registerVaultCommands(commands, folders, scope, assetScope);
    registerFileCommands(commands, scope);

    Bundle bundle(embeddedBundle(), config->contentPolicy);
    HostObject hostObject(commands);
    QWebChannel channel;
    channel.registerObject(QStringLiteral("host"), &hostObject);

    if (browserMode) {
        BrowserServer server(bundle, channel);
        if (!server.listen(options.port)) {
            std::fprintf(stderr, "tamble: cannot listen on 127.0.0.1:%u\n",
                         static_cast<unsigned>(options.port));
            return 1;
        }
        log.write(QStringLiteral("tamble"), LogLevel::Info, startedLine());
        std::printf("tamble is running in browser mode. Open this address in a browser:\n%s\n",
                    server.pageUrl().toUtf8().constData());
        std::fflush(stdout);
        return app->exec();
    }

    auto profile = std::make_unique<QWebEngineProfile>(QStringLiteral("tamble"));
    profile->setPersistentStoragePath(folders.localData + QStringLiteral("/webview"));
    profile->setCachePath(folders.cache + QStringLiteral("/webview"));
    profile->installUrlSchemeHandler(kAppScheme, new SchemeHandler(bundle, profile.get()));

    auto window = std::make_unique<MainWindow>(*config, profile.get(), &channel, log);
    buildStandardMenu(window->menuBar());
    QMenuBar* menuBar = window->menuBar();
    commands.add(QStringLiteral("app_menu"),
                 [menuBar](const Json&) { return Answer::ok(describeMenu(menuBar)); });
    window->show();

    // The setup hook: runs once the event loop is up and the window exists.
    QTimer::singleShot(0, window.get(), [&] {
        log.write(QStringLiteral("tamble"), LogLevel::Info, startedLine());
        bool installed = installQuit(menuBar, [&](int status) {
            window->close();
            QCoreApplication::exit(status);
        });
        if (!installed) {
            log.write(QStringLiteral("tamble"), LogLevel::Error,
                      QStringLiteral("the application menu could not be set"));
            window->hide();
            QCoreApplication::exit(1);
        }
    });

    int status = app->exec();
    window.reset();
    profile.reset();
    return status;
}
