/*
 * Reads a JSON update manifest into a Release for one target, and orders version texts by
 * semantic-version precedence. Manifest parsing stops at the first problem and returns an Error,
 * so a Release is only handed out complete. It parses the version merely to validate it and keeps
 * the text; compareVersions parses both of its texts afresh.
 */
#include "host/release_manifest.hpp"

#include <nlohmann/json.hpp>

#include <QStringList>
#include <QSysInfo>

#include <algorithm>
#include <array>
#include <compare>

namespace tamble::host {

namespace {

using base::Error;
using Json = nlohmann::json;

// A field of the wrong type counts as missing, so a numeric "version": 2 is refused like an absent
// one.
std::optional<QString> stringField(const Json& object, const char* name) {
    auto found = object.find(name);
    if (found == object.end() || !found->is_string()) {
        return std::nullopt;
    }
    return QString::fromStdString(found->get<std::string>());
}

struct Version {
    std::array<quint64, 3> core{};
    QStringList prerelease;
};

// A value too large for 64 bits also gives nullopt. In the core that refuses the version; in a
// pre-release the identifier is then compared as a word.
std::optional<quint64> numberOf(const QString& text) {
    bool ok = false;
    quint64 number = text.toULongLong(&ok, 10);
    // toULongLong tolerates signs and spaces; a version part is digits only.
    if (!ok || text.isEmpty() ||
        !std::all_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); })) {
        return std::nullopt;
    }
    return number;
}

// "v1.4.0-beta.2+77" gives core 1, 4, 0 and pre-release "beta", "2". The build part must go before
// the dash is sought, or the dash in "1.0.0+a-b" would start a pre-release.
std::optional<Version> parseVersion(QString text) {
    text = text.trimmed();
    if (text.startsWith(u'v') || text.startsWith(u'V')) {
        text.remove(0, 1);
    }
    text = text.section(u'+', 0, 0); // build metadata takes no part in ordering
    Version version;
    qsizetype dash = text.indexOf(u'-');
    if (dash >= 0) {
        version.prerelease = text.mid(dash + 1).split(u'.');
        text.truncate(dash);
        // Refuses "1.0.0-" and "1.0.0-a..b", which split into empty identifiers.
        for (const QString& identifier : version.prerelease) {
            if (identifier.isEmpty()) {
                return std::nullopt;
            }
        }
    }
    QStringList parts = text.split(u'.');
    if (parts.size() != 3) {
        return std::nullopt;
    }
    for (std::size_t part_idx = 0; part_idx < 3; ++part_idx) {
        std::optional<quint64> number = numberOf(parts[qsizetype(part_idx)]);
        if (!number) {
            return std::nullopt;
        }
        version.core[part_idx] = *number;
    }
    return version;
}

// Pre-release identifiers: numbers by value and below words; words by ASCII order.
std::strong_ordering compareIdentifiers(const QString& a, const QString& b) {
    std::optional<quint64> numberA = numberOf(a);
    std::optional<quint64> numberB = numberOf(b);
    // By value 2 comes before 10; as text "10" would come first.
    if (numberA && numberB) {
        return *numberA <=> *numberB;
    }
    if (numberA || numberB) {
        return numberA ? std::strong_ordering::less : std::strong_ordering::greater;
    }
    return a.compare(b, Qt::CaseSensitive) <=> 0;
}

std::strong_ordering compare(const Version& a, const Version& b) {
    // Arrays compare element by element from the front, so 1.10.0 is above 1.9.9.
    if (auto order = a.core <=> b.core; order != 0) {
        return order;
    }
    // A pre-release comes before the release it leads up to.
    if (a.prerelease.isEmpty() != b.prerelease.isEmpty()) {
        return a.prerelease.isEmpty() ? std::strong_ordering::greater : std::strong_ordering::less;
    }
    // The first differing identifier decides: for beta.2 and beta.11, "beta" ties and 2 < 11
    // settles it.
    for (qsizetype id_idx = 0; id_idx < std::min(a.prerelease.size(), b.prerelease.size()); ++id_idx) {
        if (auto order = compareIdentifiers(a.prerelease[id_idx], b.prerelease[id_idx]); order != 0) {
            return order;
        }
    }
    // When all shared identifiers tie, the longer list is higher: alpha comes before alpha.1.
    return a.prerelease.size() <=> b.prerelease.size();
}

} // namespace

// Builds names such as "windows-x86_64"; names without a mapping pass through unchanged. The
// architecture is the one Qt was built for, not that of the machine, so an x86_64 build run under
// emulation still names x86_64.
QString currentTarget() {
    QString os = QSysInfo::kernelType();
    if (os == QStringLiteral("winnt")) {
        os = QStringLiteral("windows");
    }
    QString arch = QSysInfo::buildCpuArchitecture();
    if (arch == QStringLiteral("arm64")) {
        arch = QStringLiteral("aarch64");
    } else if (arch == QStringLiteral("i386")) {
        arch = QStringLiteral("i686");
    }
    return os + u'-' + arch;
}

base::Result<Release> parseReleaseManifest(const QByteArray& json, const QString& target) {
    // The final false turns exceptions off, so malformed JSON arrives as a discarded value and is
    // answered with an Error.
    Json manifest = Json::parse(json.constData(), json.constData() + json.size(), nullptr, false);
    if (manifest.is_discarded() || !manifest.is_object()) {
        return Error{"the update manifest is not a JSON object"};
    }
    Release release;
    std::optional<QString> version = stringField(manifest, "version");
    if (!version || !parseVersion(*version)) {
        return Error{"the update manifest has no valid version"};
    }
    release.version = version->trimmed();
    release.notes = stringField(manifest, "notes").value_or(QString());
    release.pubDate = stringField(manifest, "pub_date").value_or(QString());

    // Without "platforms", the url and signature are read from the top level. Once "platforms"
    // exists, the target must have an object there, and top-level fields are no fallback.
    const Json* source = &manifest;
    if (auto platforms = manifest.find("platforms"); platforms != manifest.end()) {
        auto entry = platforms->is_object() ? platforms->find(target.toStdString()) : platforms->end();
        if (!platforms->is_object() || entry == platforms->end() || !entry->is_object()) {
            return Error{"the update manifest has no release for " + target.toStdString()};
        }
        // Points into `manifest`, which must stay alive and unchanged while `source` is read.
        source = &*entry;
    }
    std::optional<QString> url = stringField(*source, "url");
    std::optional<QString> signature = stringField(*source, "signature");
    if (!url || !signature) {
        return Error{"the update manifest lacks the package's url or signature"};
    }
    release.url = QUrl(*url, QUrl::StrictMode);
    // A relative address has no scheme and is refused here too.
    if (!release.url.isValid() ||
        (release.url.scheme() != QStringLiteral("https") && release.url.scheme() != QStringLiteral("http"))) {
        return Error{"the update manifest's package url is not a web address"};
    }
    // The field wraps the signature text in base64; only that outer layer is undone here, and the
    // content is not examined.
    auto decoded = QByteArray::fromBase64Encoding(signature->trimmed().toLatin1(),
                                                  QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty()) {
        return Error{"the update manifest's signature is not base64"};
    }
    release.signature = decoded.decoded;
    return release;
}

// Callers must tell nullopt, when either text is no version, from 0 for equal. "1.0.0-rc.1"
// against "1.0.0" gives -1; "v1.2.0" against "1.2.0+5" gives 0.
std::optional<int> compareVersions(const QString& a, const QString& b) {
    std::optional<Version> versionA = parseVersion(a);
    std::optional<Version> versionB = parseVersion(b);
    if (!versionA || !versionB) {
        return std::nullopt;
    }
    std::strong_ordering order = compare(*versionA, *versionB);
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

} // namespace tamble::host
