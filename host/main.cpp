// The desktop host: starts the window on the embedded interface, or, without a display or
// when asked, browser mode on a loopback address.
#include "core/base/version.hpp"
#include "host/app_folders.hpp"
#include "host/app_menu.hpp"
#include "host/asset_scheme.hpp"
#include "host/browser_server.hpp"
#include "host/bundle.hpp"
#include "host/chosen_folders.hpp"
#include "host/close_handshake.hpp"
#include "host/configuration.hpp"
#include "host/desktop_host_seam.hpp"
#include "host/engine_object.hpp"
#include "host/engine_service.hpp"
#include "host/file_commands.hpp"
#include "host/fs_scope.hpp"
#include "host/grant_store.hpp"
#include "host/host_object.hpp"
#include "host/inbox_commands.hpp"
#include "host/log_file.hpp"
#include "host/main_window.hpp"
#include "host/page_commands.hpp"
#include "host/scheme_handler.hpp"
#include "host/single_instance.hpp"
#include "host/update_commands.hpp"
#include "host/updater.hpp"
#include "host/vault_commands.hpp"
#include "host/web_language.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenuBar>
#include <QSocketNotifier>
#include <QTimer>
#include <QWebChannel>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

using namespace tamble::host;

namespace {

struct Options {
    bool browser = false;
    quint16 port = 0;
    /// Folders named with --folder: chosen by the person, as in the folder picker (browser mode
    /// has no picker).
    QStringList folders;
};

Options parseOptions(int argc, char** argv) {
    Options options;
    for (int arg_idx = 1; arg_idx < argc; ++arg_idx) {
        if (std::strcmp(argv[arg_idx], "--browser") == 0) {
            options.browser = true;
        } else if (std::strcmp(argv[arg_idx], "--port") == 0 && arg_idx + 1 < argc) {
            options.port = static_cast<quint16>(std::atoi(argv[++arg_idx]));
        } else if (std::strcmp(argv[arg_idx], "--folder") == 0 && arg_idx + 1 < argc) {
            options.folders.append(
                QDir(QDir::currentPath()).absoluteFilePath(QString::fromLocal8Bit(argv[++arg_idx])));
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

QStringList argumentsOf(int argc, char** argv) {
    QStringList arguments;
    for (int arg_idx = 0; arg_idx < argc; ++arg_idx) {
        arguments.append(QString::fromLocal8Bit(argv[arg_idx]));
    }
    return arguments;
}

// The deep links among a launch's arguments (the program's own path first, then its arguments).
QStringList deepLinksIn(const QStringList& arguments) {
    QStringList urls;
    for (const QString& argument : arguments.mid(1)) {
        if (argument.startsWith(QLatin1String("tamble:"), Qt::CaseInsensitive)) {
            urls.append(argument);
        }
    }
    return urls;
}

// Starts this program again with the same arguments, after the event loop has ended. The
// path is the one recorded at start, since an update may have replaced the running file.
void relaunch(const QString& executable, char** argv) {
    std::vector<char*> args;
    for (char** arg = argv; *arg != nullptr; ++arg) {
        args.push_back(*arg);
    }
    args.push_back(nullptr);
    ::execv(QFile::encodeName(executable).constData(), args.data());
}

// A termination signal (logout, `kill`) becomes an ordinary exit request, so pending edits are
// written as at any quit: the handler only writes a byte that the event loop reads.
int signalPipe[2] = {-1, -1};

extern "C" void onTerminationSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

void routeTerminationSignals(const std::function<void()>& exitRequest) {
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [exitRequest] {
        char drained[16];
        while (::read(signalPipe[0], drained, sizeof drained) > 0) {
        }
        exitRequest();
    });
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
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
    const QStringList launchArguments = argumentsOf(argc, argv);

    std::unique_ptr<QCoreApplication> app;
    if (browserMode) {
        app = std::make_unique<QCoreApplication>(argc, argv);
    } else {
        registerAppScheme();
        registerAssetScheme();
        // Date and time fields in the page follow the system's time settings (24-hour where
        // those use it), not only its language.
        followTimeLocale();
        app = std::make_unique<QApplication>(argc, argv);
    }
    QCoreApplication::setApplicationName(config->productName);
    QCoreApplication::setApplicationVersion(config->version);

    AppFolders folders = AppFolders::forCurrentUser();
    LogFile log(folders.log);
    installQtMessageRouting(&log);

    // A second launch hands its arguments (deep links among them) to the first and ends.
    SingleInstance instance(singleInstanceSocketPath(folders.data));
    if (instance.handOver(launchArguments, QDir::currentPath())) {
        return 0;
    }
    instance.listen();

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

    // Only folders the person chose become vaults: the default one, those granted in earlier
    // runs, and those picked or named on the command line in this one.
    const QString defaultVault = folders.documents.isEmpty()
                                     ? QString()
                                     : QDir::cleanPath(folders.documents + QStringLiteral("/tamble"));
    ChosenFolders chosen(defaultVault);
    for (const QString& folder : foldersGrantedIn(grants.grantedPatterns())) {
        chosen.choose(folder);
    }
    const auto choose = [&chosen, &scope](const QString& folder) {
        chosen.choose(folder);
        scope.allowSubtree(folder);
    };
    for (const QString& folder : options.folders) {
        choose(folder);
    }

    Updater updater(UpdaterSettings::fromBuild(), &log);

    HostCommands commands;
    registerAppInfoCommand(commands);
    registerVaultCommands(commands, folders, scope, assetScope, chosen);
    registerVaultItemCommands(commands, scope);
    registerLogCommands(commands, folders);
    registerFileCommands(commands, scope);
    registerInboxCommands(commands, folders.data);
    registerUpdateCommands(commands, updater);

    Bundle bundle(embeddedBundle(), config->contentPolicy);
    HostObject hostObject(commands);
    QWebChannel channel;
    channel.registerObject(QStringLiteral("host"), &hostObject);

    std::unique_ptr<QWebEngineProfile> profile;
    std::unique_ptr<MainWindow> window;

    // The notebook engine on its own thread, reached by the page as `engine`.
    DesktopHostSeam seam(
        &hostObject, defaultVault,
        [&scope, &assetScope, &chosen, &log](const QString& folder) {
            // A vault remembered from before folders had to be chosen is opened by the engine
            // but not granted to the page.
            if (std::optional<QString> refused = chosen.refusal(folder)) {
                log.write(QStringLiteral("tamble"), LogLevel::Warn, *refused);
                return;
            }
            grantVault(scope, assetScope, folder);
        },
        choose, [&window] { return window != nullptr; });
    EngineService engineService(folders.data.toStdString(), defaultVault.toStdString(), seam);
    engineService.setFolderCheck([&chosen](const std::string& folder) -> std::optional<std::string> {
        if (std::optional<QString> refused = chosen.refusal(QString::fromStdString(folder))) {
            return refused->toStdString();
        }
        return std::nullopt;
    });
    EngineObject engineObject(engineService);
    channel.registerObject(QStringLiteral("engine"), &engineObject);
    if (auto failed = engineService.start(
            [&engineObject](tamble::base::Json batch) { engineObject.deliverChanges(batch); },
            [&log](const std::string& line) {
                log.write(QStringLiteral("engine"), LogLevel::Info, QString::fromStdString(line));
            })) {
        std::fprintf(stderr, "tamble: %s\n", failed->c_str());
        return 1;
    }
    commands.add(QStringLiteral("pick_folder"), [&window, &choose](const Json& args) {
        if (!window) {
            return Answer::fail(
                QStringLiteral("There is no folder picker in browser mode; type the folder’s path."));
        }
        const std::optional<QString> title = stringArg(args, "title");
        const std::optional<QString> picked =
            askForFolder(title ? *title : QStringLiteral("Open a local folder"), QString());
        if (picked) {
            choose(*picked);
        }
        return picked ? Answer::ok(picked->toStdString()) : Answer::ok(nullptr);
    });
    bool relaunchRequested = false;

    CloseHandshake closing(
        log,
        [&] {
            hostObject.emitEvent(QString::fromLatin1(CloseHandshake::kEventName));
            return QString();
        },
        [&] { return window != nullptr; },
        [](int status) {
            // May run on the ceiling thread: the exit is queued onto the event loop.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [status] { QCoreApplication::exit(status); },
                Qt::QueuedConnection);
        });
    // Every exit request goes through the handshake until it has decided to exit.
    auto requestExit = [&](int status) {
        if (closing.shouldIntercept()) {
            closing.begin(QStringLiteral("exit requested"));
        } else {
            QCoreApplication::exit(status);
        }
    };

    PageHooks hooks;
    hooks.closeNow = [&] { closing.closeNow(); };
    hooks.relaunch = [&] {
        relaunchRequested = true;
        requestExit(0);
    };
    hooks.setZoom = [&](double factor) -> std::optional<QString> {
        if (!window) {
            return QStringLiteral("no window to zoom");
        }
        window->view()->setZoomFactor(factor);
        return std::nullopt;
    };
    QStringList openedUrls = deepLinksIn(launchArguments);
    hooks.openedUrls = [&] { return openedUrls; };
    registerPageCommands(commands, log, hooks);

    QObject::connect(&instance, &SingleInstance::secondInstance, &instance,
                     [&](const QStringList& arguments, const QString&) {
                         const QStringList urls = deepLinksIn(arguments);
                         if (!urls.isEmpty()) {
                             openedUrls.append(urls);
                             hostObject.emitEvent(QStringLiteral("deep-link://new-url"),
                                                  QString::fromStdString(stringsToJson(urls).dump()));
                         }
                         if (window) {
                             window->setWindowState((window->windowState() & ~Qt::WindowMinimized) |
                                                    Qt::WindowActive);
                             window->show();
                             window->raise();
                             window->activateWindow();
                         }
                     });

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
        routeTerminationSignals([] { QCoreApplication::exit(0); });
        const int status = app->exec();
        engineService.stop();
        return status;
    }

    profile = std::make_unique<QWebEngineProfile>(QStringLiteral("tamble"));
    profile->setPersistentStoragePath(folders.localData + QStringLiteral("/webview"));
    profile->setCachePath(folders.cache + QStringLiteral("/webview"));
    profile->installUrlSchemeHandler(kAppScheme, new SchemeHandler(bundle, profile.get()));
    profile->installUrlSchemeHandler(kAssetScheme, new AssetSchemeHandler(assetScope, profile.get()));

    window = std::make_unique<MainWindow>(*config, profile.get(), &channel, log);
    window->onCloseRequested([&] {
        if (!closing.shouldIntercept()) {
            return true;
        }
        closing.begin(QStringLiteral("window close"));
        return false;
    });
    buildStandardMenu(window->menuBar());
    QMenuBar* menuBar = window->menuBar();
    commands.add(QStringLiteral("app_menu"),
                 [menuBar](const Json&) { return Answer::ok(describeMenu(menuBar)); });
    window->show();
    routeTerminationSignals([&requestExit] { requestExit(0); });

    // The setup hook: runs once the event loop is up and the window exists.
    QTimer::singleShot(0, window.get(), [&] {
        log.write(QStringLiteral("tamble"), LogLevel::Info, startedLine());
        if (!installQuit(menuBar, requestExit)) {
            log.write(QStringLiteral("tamble"), LogLevel::Error,
                      QStringLiteral("the application menu could not be set"));
            window->hide();
            QCoreApplication::exit(1);
        }
    });

    int status = app->exec();
    // What the page sent last is written to the files before the process ends.
    engineService.stop();
    window.reset();
    profile.reset();
    if (relaunchRequested && status == 0) {
        relaunch(updater.settings().installPath, argv);
    }
    return status;
}
