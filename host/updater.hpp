#pragma once

#include "core/base/result.hpp"
#include "host/release_manifest.hpp"

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>
#include <string>

namespace tamble::host {

class LogFile;

/// Where the updater looks for releases, whom it trusts, and what it replaces.
struct UpdaterSettings {
    /// Manifest addresses, tried in order until one answers a valid manifest.
    QList<QUrl> endpoints;
    /// The minisign public key releases must be signed with, as base64 text.
    QByteArray publicKey;
    QString currentVersion;
    QString target = currentTarget();
    /// The executable a release replaces.
    QString installPath;
    /// How long a request may go without receiving anything.
    int stallTimeoutMs = 30'000;
    /// How long fetching one manifest may take in all.
    int manifestTimeoutMs = 60'000;
    qint64 maxManifestBytes = 1 << 20;
    qint64 maxPackageBytes = qint64(1) << 30;
    /// Accepts plain HTTP addresses too, for a release server on this machine.
    bool allowPlainHttp = false;

    /// The settings of this build: its endpoints and key, and the running executable.
    static UpdaterSettings fromBuild();
};

/// Finds, verifies and installs signed releases. Its work is asynchronous on the thread's
/// event loop; every failure reaches the callback as a short English text.
class Updater : public QObject {
    Q_OBJECT
  public:
    /// A newer release, nothing when the running version is the newest, or why no manifest
    /// could be had.
    using CheckDone = std::function<void(base::Result<std::optional<Release>>)>;
    /// Nothing once installed, else why not.
    using InstallDone = std::function<void(std::optional<std::string>)>;

    explicit Updater(UpdaterSettings settings, LogFile* log = nullptr, QObject* parent = nullptr);

    const UpdaterSettings& settings() const { return settings_; }

    /// Asks the endpoints in order for the latest release.
    void check(CheckDone done);

    /// Downloads the release's package beside the installed executable, checks its signature
    /// and puts it in the executable's place, so the next start runs it. The installed file is
    /// left as it was on any failure.
    void downloadAndInstall(const Release& release, InstallDone done);

  private:
    void checkEndpoint(qsizetype endpoint_idx, std::string lastError, CheckDone done);

    UpdaterSettings settings_;
    LogFile* log_;
    // Last, so requests still running end before the settings they read go away.
    QNetworkAccessManager network_;
};

} // namespace tamble::host
