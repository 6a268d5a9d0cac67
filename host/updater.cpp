#include "host/updater.hpp"

#include "core/base/version.hpp"
#include "host/build_settings.hpp"
#include "host/log_file.hpp"
#include "host/minisign.hpp"

#include <QCoreApplication>
#include <QFileInfo>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTemporaryFile>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <span>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// A Linux release package is the new `tamble` executable itself, not an archive: it is
// verified and renamed into place as one file, so no unpacking step can leave a half-written
// install behind.

namespace tamble::host {

namespace {

using base::Error;

struct FetchLimits {
    qint64 maxBytes = 0;
    int stallMs = 0;
    /// Zero for no limit on the whole transfer, only on stalls.
    int totalMs = 0;
};

/// Takes each received chunk; an error text stops the transfer with that error.
using ChunkSink = std::function<std::optional<std::string>(const QByteArray&)>;
using FetchDone = std::function<void(std::optional<std::string>)>;

std::string hostOf(const QUrl& url) {
    return url.host().isEmpty() ? url.toString().toStdString() : url.host().toStdString();
}

std::string describeFailure(const QNetworkReply& reply) {
    QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid() && (status.toInt() < 200 || status.toInt() > 299)) {
        return hostOf(reply.url()) + " answered HTTP " + std::to_string(status.toInt());
    }
    switch (reply.error()) {
    case QNetworkReply::NoError:
        return {};
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError: // what a passed transfer timeout reports
        return hostOf(reply.url()) + " did not answer in time";
    default:
        return "could not reach " + hostOf(reply.url()) + ": " + reply.errorString().toLower().toStdString();
    }
}

// One GET whose body goes to the sink as it arrives. Redirects are followed except from
// HTTPS down to HTTP (Qt's default policy).
void fetch(QNetworkAccessManager& network, const QUrl& url, FetchLimits limits, ChunkSink sink,
           FetchDone done) {
    QNetworkRequest request(url);
    request.setTransferTimeout(limits.stallMs);
    QNetworkReply* reply = network.get(request);
    auto failure = std::make_shared<std::optional<std::string>>();
    auto received = std::make_shared<qint64>(0);
    auto take = [reply, failure, received, limits, sink] {
        if (*failure) {
            return;
        }
        QByteArray chunk = reply->readAll();
        *received += chunk.size();
        if (*received > limits.maxBytes) {
            *failure = hostOf(reply->url()) + " sent more than " + std::to_string(limits.maxBytes) + " bytes";
        } else if (!chunk.isEmpty()) {
            *failure = sink(chunk);
        }
        if (*failure) {
            reply->abort();
        }
    };
    QObject::connect(reply, &QNetworkReply::readyRead, reply, take);
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, failure, take, done] {
        if (!*failure && reply->error() == QNetworkReply::NoError) {
            take();
        }
        std::string error = *failure ? **failure : describeFailure(*reply);
        reply->deleteLater();
        done(error.empty() ? std::nullopt : std::optional<std::string>(error));
    });
    if (limits.totalMs > 0) {
        QTimer::singleShot(limits.totalMs, reply, [reply, failure] {
            if (reply->isRunning() && !*failure) {
                *failure = hostOf(reply->url()) + " did not answer in time";
                reply->abort();
            }
        });
    }
}

// A release is trusted for its signature, yet the manifest's promise of a newer version is
// not signed; HTTPS keeps a third party from feeding us stale manifests.
std::optional<std::string> refuseInsecure(const QUrl& url, const UpdaterSettings& settings) {
    if (url.scheme() == QStringLiteral("https") ||
        (settings.allowPlainHttp && url.scheme() == QStringLiteral("http"))) {
        return std::nullopt;
    }
    return "the update address " + url.toString().toStdString() + " is not HTTPS";
}

std::string errnoText(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

bool looksExecutable(std::span<const std::uint8_t> bytes) {
#if defined(Q_OS_LINUX)
    static constexpr std::uint8_t kElfMagic[] = {0x7f, 'E', 'L', 'F'};
    return bytes.size() >= 4 && std::equal(std::begin(kElfMagic), std::end(kElfMagic), bytes.begin());
#else
    return !bytes.empty();
#endif
}

// The verified package becomes the installed executable: made durable and executable under
// its temporary name first, then renamed over the old file in one step, so a crash at any
// point leaves either the old executable or the new one.
std::optional<std::string> install(QTemporaryFile& package, const QString& installPath) {
    int handle = package.handle();
    if (::fsync(handle) != 0) {
        return errnoText("could not save the update");
    }
    if (::fchmod(handle, 0755) != 0) {
        return errnoText("could not make the update executable");
    }
    QByteArray from = QFile::encodeName(package.fileName());
    QByteArray to = QFile::encodeName(installPath);
    if (::rename(from.constData(), to.constData()) != 0) {
        return errnoText("could not replace the installed application");
    }
    package.setAutoRemove(false);
    // The rename itself is durable only once the folder's entry is written.
    QByteArray folder = QFile::encodeName(QFileInfo(installPath).absolutePath());
    if (int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return std::nullopt;
}

std::optional<std::string> verifyPackage(QTemporaryFile& package, const MinisignPublicKey& key,
                                         const MinisignSignature& signature) {
    if (!package.flush()) {
        return "could not save the update: " + package.errorString().toLower().toStdString();
    }
    qint64 size = package.size();
    if (size == 0) {
        return "the downloaded package is empty";
    }
    uchar* mapped = package.map(0, size);
    if (mapped == nullptr) {
        return "could not read the downloaded package: " + package.errorString().toLower().toStdString();
    }
    std::span<const std::uint8_t> bytes(mapped, std::size_t(size));
    std::optional<std::string> failure = verifyMinisign(key, signature, bytes);
    if (!failure && !looksExecutable(bytes)) {
        failure = "the downloaded package is not an executable";
    }
    package.unmap(mapped);
    return failure;
}

} // namespace

UpdaterSettings UpdaterSettings::fromBuild() {
    UpdaterSettings settings;
    for (const char* endpoint : {build::kUpdateEndpoint1, build::kUpdateEndpoint2}) {
        if (*endpoint != '\0') {
            settings.endpoints.append(QUrl(QString::fromUtf8(endpoint)));
        }
    }
    settings.publicKey = QByteArray(build::kUpdatePublicKey);
    settings.currentVersion = QString::fromUtf8(base::kVersion);
    settings.installPath = QCoreApplication::applicationFilePath();
    return settings;
}

Updater::Updater(UpdaterSettings settings, LogFile* log, QObject* parent)
    : QObject(parent), settings_(std::move(settings)), log_(log) {}

void Updater::check(CheckDone done) {
    if (settings_.endpoints.isEmpty()) {
        done(Error{"no update address is configured"});
        return;
    }
    checkEndpoint(0, {}, std::move(done));
}

void Updater::checkEndpoint(qsizetype endpoint_idx, std::string lastError, CheckDone done) {
    if (endpoint_idx == settings_.endpoints.size()) {
        done(Error{std::move(lastError)});
        return;
    }
    if (std::optional<std::string> refusal = refuseInsecure(settings_.endpoints[endpoint_idx], settings_)) {
        checkEndpoint(endpoint_idx + 1, *refusal, std::move(done));
        return;
    }
    auto body = std::make_shared<QByteArray>();
    FetchLimits limits{settings_.maxManifestBytes, settings_.stallTimeoutMs, settings_.manifestTimeoutMs};
    fetch(
        network_, settings_.endpoints[endpoint_idx], limits,
        [body](const QByteArray& chunk) {
            body->append(chunk);
            return std::optional<std::string>();
        },
        [this, endpoint_idx, body, done = std::move(done)](std::optional<std::string> failure) mutable {
            base::Result<Release> release = failure ? base::Result<Release>(Error{*failure})
                                                    : parseReleaseManifest(*body, settings_.target);
            if (!release) {
                // A broken or unreachable first copy must not hide a good second one.
                checkEndpoint(endpoint_idx + 1, release.error(), std::move(done));
                return;
            }
            std::optional<int> order = compareVersions(release.value().version, settings_.currentVersion);
            if (!order) {
                done(Error{"the running version " + settings_.currentVersion.toStdString() +
                           " is not a version number"});
            } else if (*order > 0) {
                done(std::optional<Release>(std::move(release).value()));
            } else {
                done(std::optional<Release>());
            }
        });
}

void Updater::downloadAndInstall(const Release& release, InstallDone done) {
    if (std::optional<std::string> refusal = refuseInsecure(release.url, settings_)) {
        done(refusal);
        return;
    }
    base::Result<MinisignPublicKey> key = parseMinisignPublicKey(settings_.publicKey);
    if (!key) {
        done(key.error());
        return;
    }
    base::Result<MinisignSignature> signature = parseMinisignSignature(release.signature);
    if (!signature) {
        done(signature.error());
        return;
    }
    // The package is written beside the executable so the final rename stays on one file
    // system. Its name starts with a dot to keep it out of sight while it is unverified.
    QString installPath = settings_.installPath;
    if (QString canonical = QFileInfo(installPath).canonicalFilePath(); !canonical.isEmpty()) {
        installPath = canonical; // replace the file a link points to, not the link
    }
    auto package = std::make_shared<QTemporaryFile>(QFileInfo(installPath).absolutePath() +
                                                    QStringLiteral("/.tamble-update-XXXXXX"));
    if (!package->open()) {
        done("could not write beside the installed application: " +
             package->errorString().toLower().toStdString());
        return;
    }
    FetchLimits limits{settings_.maxPackageBytes, settings_.stallTimeoutMs, 0};
    fetch(
        network_, release.url, limits,
        [package](const QByteArray& chunk) -> std::optional<std::string> {
            if (package->write(chunk) != chunk.size()) {
                return "could not save the update: " + package->errorString().toLower().toStdString();
            }
            return std::nullopt;
        },
        [this, package, key = std::move(key).value(), signature = std::move(signature).value(), installPath,
         version = release.version, done = std::move(done)](std::optional<std::string> failure) {
            if (!failure) {
                failure = verifyPackage(*package, key, signature);
            }
            if (!failure) {
                failure = install(*package, installPath);
            }
            if (!failure && log_ != nullptr) {
                log_->write(
                    QStringLiteral("updater"), LogLevel::Info,
                    QStringLiteral("tamble %1 installed; it starts with the next launch").arg(version));
            }
            done(failure);
        });
}

} // namespace tamble::host
