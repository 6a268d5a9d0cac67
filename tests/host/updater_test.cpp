/*
 * Tests the update path from parsing keys, signatures and manifests up to replacing an executable
 * on disk. TestKey signs data in the minisign format, and ReleaseServer offers manifests and
 * packages over loopback. UpdaterTest joins the two: a test publishes a manifest, starts an
 * updater on chosen endpoints, runs its commands and compares the installed file with known bytes.
 * The server lives in the test's own thread, so it answers while a command under test keeps an
 * event loop running. An application object must exist before the server is built.
 */
#include "host/build_settings.hpp"
#include "host/minisign.hpp"
#include "host/release_manifest.hpp"
#include "host/update_commands.hpp"
#include "host/updater.hpp"

#include "tests/host/host_test_support.hpp"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <sodium.h>
#include <sys/stat.h>

#include <map>

using namespace tamble::host;
using tamble::host::testing::ensureApplication;

namespace {

// A key pair made for the test run only, with the minisign framing around it.
struct TestKey {
    std::array<std::uint8_t, 8> keyId{};
    std::array<std::uint8_t, crypto_sign_PUBLICKEYBYTES> publicKey{};
    std::array<std::uint8_t, crypto_sign_SECRETKEYBYTES> secretKey{};

    TestKey() {
        // Must come before the key and random calls. A result of 1 means that an earlier TestKey
        // has already initialised the library, so just a negative value is a failure.
        EXPECT_GE(sodium_init(), 0);
        crypto_sign_keypair(publicKey.data(), secretKey.data());
        randombytes_buf(keyId.data(), keyId.size());
    }

    // Two bytes of algorithm label, eight of key id and 32 of public key make 42 bytes, which
    // become 56 base64 characters.
    QByteArray keyLine() const {
        QByteArray raw = "Ed" + bytes(keyId) + bytes(publicKey);
        return raw.toBase64();
    }

    /// The form builds embed: the base64 of the whole key file.
    QByteArray embeddedForm() const {
        // The id in the comment is made up and differs from keyId, so a parser that took the id
        // from this line instead of the key line would fail the tests.
        return ("untrusted comment: minisign public key " + QByteArray(8, 'x').toHex() + "\n" + keyLine() +
                "\n")
            .toBase64();
    }

    // Builds the four lines of a signature file. The first signature covers the message, or its
    // 64-byte digest when prehashed. The second covers the first signature's raw bytes followed by
    // the trusted comment without its "trusted comment: " prefix, so neither can be swapped
    // without breaking it. The label and the key id are covered by neither signature, which is why
    // the tests can change them separately.
    QByteArray sign(QByteArray message, MinisignAlgorithm algorithm,
                    const QByteArray& trustedComment = "timestamp:1700000000\tfile:tamble") const {
        if (algorithm == MinisignAlgorithm::Prehashed) {
            QByteArray digest(crypto_generichash_BYTES_MAX, '\0');
            crypto_generichash(reinterpret_cast<unsigned char*>(digest.data()), digest.size(),
                               reinterpret_cast<const unsigned char*>(message.constData()), message.size(),
                               nullptr, 0);
            // From here on both algorithms share one path: what gets signed is whatever message
            // now holds.
            message = digest;
        }
        QByteArray signature = detached(message);
        QByteArray head =
            (algorithm == MinisignAlgorithm::Prehashed ? "ED" : "Ed") + bytes(keyId) + signature;
        return "untrusted comment: signature from the test key\n" + head.toBase64() +
               "\ntrusted comment: " + trustedComment + "\n" +
               detached(signature + trustedComment).toBase64() + "\n";
    }

  private:
    template <std::size_t N> static QByteArray bytes(const std::array<std::uint8_t, N>& array) {
        return QByteArray(reinterpret_cast<const char*>(array.data()), qsizetype(N));
    }

    QByteArray detached(const QByteArray& message) const {
        QByteArray signature(crypto_sign_BYTES, '\0');
        crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                             reinterpret_cast<const unsigned char*>(message.constData()), message.size(),
                             secretKey.data());
        return signature;
    }
};

// Runs the whole chain on text input and returns the first error, or nullopt when the signature
// verifies. A bad key is reported before a bad signature.
std::optional<std::string> verify(const QByteArray& keyForm, const QByteArray& signatureText,
                                  const QByteArray& message) {
    auto key = parseMinisignPublicKey(keyForm);
    auto signature = parseMinisignSignature(signatureText);
    if (!key) {
        return key.error();
    }
    if (!signature) {
        return signature.error();
    }
    return verifyMinisign(
        key.value(), signature.value(),
        {reinterpret_cast<const std::uint8_t*>(message.constData()), std::size_t(message.size())});
}

// Replaces one base64 line of a signature file (0-based among its four lines).
QByteArray withLine(const QByteArray& signatureText, int line_idx, const QByteArray& line) {
    // The text ends in a newline, so the split yields a fifth, empty element, and joining restores
    // that final newline. The index must exist; it is not checked here.
    QList<QByteArray> lines = signatureText.split('\n');
    lines[line_idx] = line;
    return lines.join('\n');
}

} // namespace

TEST(Minisign, reads_the_public_key_as_embedded_or_as_a_bare_line) {
    TestKey key;
    ASSERT_EQ(key.embeddedForm().size(), 152);
    for (const QByteArray& form : {key.embeddedForm(), key.keyLine()}) {
        auto parsed = parseMinisignPublicKey(form);
        ASSERT_TRUE(parsed) << form.toStdString();
        EXPECT_EQ(parsed.value().keyId, key.keyId);
        EXPECT_EQ(parsed.value().key, key.publicKey);
    }
    // A mistyped key setting would otherwise only show when the first update is refused.
    EXPECT_TRUE(parseMinisignPublicKey(QByteArray(build::kUpdatePublicKey)));
    // The key bytes stay intact and just the two-byte label changes, so the refusal can come from
    // nothing but the label. Among the other bad forms, 40 characters decode to 30 of the 42 bytes
    // needed, and the last is a key file that has a comment but no key line.
    QByteArray wrongAlgorithm = "EE" + QByteArray::fromBase64(key.keyLine()).mid(2);
    for (const QByteArray& bad : {QByteArray("not a key"), key.keyLine().left(40), wrongAlgorithm.toBase64(),
                                  QByteArray("untrusted comment: x\n").toBase64()}) {
        EXPECT_FALSE(parseMinisignPublicKey(bad)) << bad.toStdString();
    }
}

TEST(Minisign, verifies_legacy_and_prehashed_signatures_and_refuses_every_tampering) {
    TestKey key;
    TestKey stranger;
    // The literal is split because a hex escape takes in every hex digit that follows: written in
    // one piece, the E of ELF would become part of the escape.
    const QByteArray message = "\x7f"
                               "ELF the new build";
    const QByteArray prehashed = key.sign(message, MinisignAlgorithm::Prehashed);
    const QByteArray legacy = key.sign(message, MinisignAlgorithm::Legacy);
    // Carries the stranger's secret key under our id, so it passes the id comparison and has to be
    // caught by the signature check itself.
    TestKey sameIdStranger = stranger;
    sameIdStranger.keyId = key.keyId;
    // The prehashed signature relabelled as legacy: the label decides what was signed.
    QByteArray relabelled = QByteArray::fromBase64(prehashed.split('\n')[1]);
    // Turns ED into Ed and leaves the signature bytes alone. The verifier then checks the raw
    // message, while the signature was made over its digest, so it cannot match.
    relabelled[1] = 'd';

    // Most rows change one thing in an otherwise valid set, so that the expected message names the
    // check that must catch it. The edited trusted comment leaves the file signature valid and
    // fails on the second signature alone.
    struct Case {
        const char* name;
        QByteArray signature;
        QByteArray message;
        const char* error; // nullptr: verifies
    } cases[] = {
        {"prehashed", prehashed, message, nullptr},
        {"legacy", legacy, message, nullptr},
        {"altered file", prehashed, message + "!", "the package signature is not valid"},
        {"altered file, legacy", legacy, "x" + message, "the package signature is not valid"},
        {"edited trusted comment", withLine(prehashed, 2, "trusted comment: timestamp:1"), message,
         "the signature's trusted comment is not valid"},
        {"another key's id", stranger.sign(message, MinisignAlgorithm::Prehashed), message,
         "the package was signed with a different key"},
        {"another key under our id", sameIdStranger.sign(message, MinisignAlgorithm::Prehashed), message,
         "the package signature is not valid"},
        {"relabelled algorithm", withLine(prehashed, 1, relabelled.toBase64()), message,
         "the package signature is not valid"},
        {"unknown algorithm", withLine(prehashed, 1, ("XX" + relabelled.mid(2)).toBase64()), message,
         "the signature uses an unknown algorithm"},
        {"no trusted comment", withLine(prehashed, 2, "comment: x"), message,
         "the signature is not a minisign signature"},
        {"short signature", withLine(prehashed, 1, relabelled.left(40).toBase64()), message,
         "the signature is not a minisign signature"},
    };
    for (const Case& c : cases) {
        // Each row goes through the embedded key form, so decoding that form is exercised here as
        // well.
        std::optional<std::string> failure = verify(key.embeddedForm(), c.signature, c.message);
        EXPECT_EQ(failure.value_or("verifies"), c.error ? c.error : "verifies") << c.name;
    }
}

// The order is 1, 0 or -1 as the first version is newer, equal or older. A leading v and the build
// part after a plus do not count. A pre-release sorts below its release, and its parts are
// compared one by one, numbers by value: beta.2 comes before beta.11. The last four rows cannot be
// parsed, and nullopt keeps them apart from "equal".
TEST(ReleaseManifest, orders_semantic_versions) {
    struct Case {
        const char* a;
        const char* b;
        std::optional<int> order;
    } cases[] = {
        {"0.2.16", "0.2.9", 1}, // numbers, not text
        {"0.3.0", "0.2.16", 1},
        {"v0.2.16", "0.2.16+build.7", 0},
        {"1.0.0-rc.1", "1.0.0", -1},
        {"1.0.0-beta.2", "1.0.0-beta.11", -1},
        {"1.0.0-alpha", "1.0.0-alpha.1", -1},
        {"1.0.0-1", "1.0.0-alpha", -1}, // numeric identifiers sort below words
        {"1.0", "1.0.0", std::nullopt},
        {"1.0.x", "1.0.0", std::nullopt},
        {"1.0.0-", "1.0.0", std::nullopt},
        {"1.+2.0", "1.0.0", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(compareVersions(QString::fromLatin1(c.a), QString::fromLatin1(c.b)), c.order)
            << c.a << " vs " << c.b;
    }
}

TEST(ReleaseManifest, takes_this_target_from_platforms_or_the_single_url) {
    const QByteArray signature = QByteArray("untrusted comment: s\n").toBase64();
    // The target is fixed, so the results do not depend on the machine running the tests.
    auto read = [](const std::string& json) {
        return parseReleaseManifest(QByteArray::fromStdString(json), QStringLiteral("linux-x86_64"));
    };
    // The manifest carries the signature file as base64 and the parser hands back the decoded
    // text. The mac entry comes first, so taking the first platform instead of the matching one
    // would give the wrong url.
    auto both = read(R"({"version":"1.2.0","notes":"n","pub_date":"2026-01-02T00:00:00Z","platforms":{
        "darwin-aarch64":{"url":"https://r.example/mac","signature":"eA=="},
        "linux-x86_64":{"url":"https://r.example/linux","signature":")" +
                     signature.toStdString() + R"("}}})");
    ASSERT_TRUE(both) << both.error();
    EXPECT_EQ(both.value().url, QUrl(QStringLiteral("https://r.example/linux")));
    EXPECT_EQ(both.value().signature, "untrusted comment: s\n");
    EXPECT_EQ(both.value().pubDate, QStringLiteral("2026-01-02T00:00:00Z"));
    // Without a platforms table, the top-level url serves whatever target is asked for.
    auto single = read(R"({"version":"1.2.0","url":"https://r.example/any","signature":"eA=="})");
    ASSERT_TRUE(single) << single.error();
    EXPECT_EQ(single.value().url, QUrl(QStringLiteral("https://r.example/any")));

    // Each refusal has its own message. A platforms table that lacks this target is an error of
    // its own, and a file url is refused even though it is well formed.
    struct Case {
        const char* json;
        const char* error;
    } refusals[] = {
        {R"({"version":"1.2.0","platforms":{"darwin-aarch64":{"url":"https://r.example/m","signature":"eA=="}}})",
         "the update manifest has no release for linux-x86_64"},
        {R"({"version":"soon","url":"https://r.example/a","signature":"eA=="})",
         "the update manifest has no valid version"},
        {R"({"version":"1.2.0","url":"https://r.example/a"})",
         "the update manifest lacks the package's url or signature"},
        {R"({"version":"1.2.0","url":"file:///tmp/a","signature":"eA=="})",
         "the update manifest's package url is not a web address"},
        {R"({"version":"1.2.0","url":"https://r.example/a","signature":"not base64!"})",
         "the update manifest's signature is not base64"},
        {R"([1])", "the update manifest is not a JSON object"},
    };
    for (const Case& c : refusals) {
        auto parsed = read(c.json);
        ASSERT_FALSE(parsed) << c.json;
        EXPECT_EQ(parsed.error(), c.error) << c.json;
    }
}

namespace {

// A release server on loopback: answers GET requests from a table of paths.
class ReleaseServer {
  public:
    struct Response {
        int status = 200;
        QByteArray body;
    };

    ReleaseServer() {
        EXPECT_TRUE(server_.listen(QHostAddress::LocalHost));
        // The inner loop takes every waiting connection, since one signal may stand for several.
        // Each socket is its own context object, so its handlers go away with it, and it deletes
        // itself once disconnected.
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { answer(socket); });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    QUrl url(const QString& path) const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path));
    }

    // Tests may change this table between commands; it is looked up anew for each request. A path
    // that is not listed gets a 404.
    std::map<QString, Response> routes;
    // Counts requests by path, including those answered with 404, so a test can prove that an
    // address was not contacted.
    std::map<QString, int> hits;

  private:
    void answer(QTcpSocket* socket) {
        // A request may arrive in pieces, so the bytes are gathered per socket until the blank
        // line that ends the headers. Until then the method returns and waits for the next
        // readyRead.
        QByteArray& request = pending_[socket];
        request += socket->readAll();
        if (!request.contains("\r\n\r\n")) {
            return;
        }
        // The path is the second word of the request line: "GET /latest.json HTTP/1.1" gives
        // "/latest.json". It has to be copied out before the erase below, which destroys the
        // buffer that request refers to.
        QString path = QString::fromLatin1(request.split(' ').value(1));
        pending_.erase(socket);
        ++hits[path];
        auto found = routes.find(path);
        Response response = found == routes.end() ? Response{404, "not here"} : found->second;
        socket->write("HTTP/1.1 " + QByteArray::number(response.status) +
                      " Status\r\nConnection: close\r\nContent-Length: " +
                      QByteArray::number(response.body.size()) + "\r\n\r\n" + response.body);
        // Closes after the queued bytes have been sent, so the response is not cut short.
        socket->disconnectFromHost();
    }

    QTcpServer server_;
    std::map<QTcpSocket*, QByteArray> pending_;
};

// An address where nothing listens: a port taken, then given back.
QUrl unreachableUrl() {
    QTcpServer probe;
    EXPECT_TRUE(probe.listen(QHostAddress::LocalHost));
    quint16 port = probe.serverPort();
    probe.close();
    return QUrl(QStringLiteral("http://127.0.0.1:%1/latest.json").arg(port));
}

// Both contents start with the four bytes that mark an ELF executable, because the updater refuses
// a package that is not one. They differ in the rest, so a comparison tells which of them is
// installed.
const QByteArray kInstalled = "\x7f"
                              "ELF tamble 0.2.16";
const QByteArray kPackage = "\x7f"
                            "ELF tamble 0.3.0";

class UpdaterTest : public ::testing::Test {
  protected:
    // Before any member: a server listening before the application exists never hears a thing.
    static void SetUpTestSuite() { ensureApplication(); }

    // Writes the old executable and offers the new one for download. No manifest exists yet; a
    // test that needs one publishes it itself.
    void SetUp() override {
        installPath = dir.filePath(QStringLiteral("tamble"));
        QFile installed(installPath);
        ASSERT_TRUE(installed.open(QIODevice::WriteOnly));
        installed.write(kInstalled);
        installed.close();
        server.routes[QStringLiteral("/tamble")] = {200, kPackage};
    }

    /// Publishes a manifest for that version, listing this target among others.
    void publish(const QString& version, const QByteArray& signatureText,
                 const QString& path = QStringLiteral("/latest.json")) {
        // The url leads to the /tamble route whatever the version or signature, so a test can pair
        // any signature with any package. The Windows entry's address belongs to no real host and
        // must not be the one picked.
        Json manifest = {{"version", version.toStdString()},
                         {"notes", "Faster search"},
                         {"pub_date", "2026-02-01T10:00:00Z"},
                         {"platforms",
                          {{"windows-x86_64", {{"url", "https://example.invalid/x"}, {"signature", "eA=="}}},
                           {currentTarget().toStdString(),
                            {{"url", server.url(QStringLiteral("/tamble")).toString().toStdString()},
                             {"signature", signatureText.toBase64().toStdString()}}}}}};
        server.routes[path] = {200, QByteArray::fromStdString(manifest.dump())};
    }

    /// The commands of an updater that asks these endpoints and trusts the test key.
    void start(QList<QUrl> endpoints) {
        UpdaterSettings settings;
        settings.endpoints = std::move(endpoints);
        settings.publicKey = key.embeddedForm();
        settings.currentVersion = QStringLiteral("0.2.16");
        settings.installPath = installPath;
        // The loopback server speaks plain HTTP, which is refused without this setting.
        settings.allowPlainHttp = true;
        settings.stallTimeoutMs = 10'000; // only ends a hung test; nothing here waits for it
        updater = std::make_unique<Updater>(settings);
        registerUpdateCommands(commands, *updater);
    }

    Answer run(const char* command) {
        return commands.invoke(QString::fromLatin1(command), QStringLiteral("{}"));
    }

    QByteArray installedBytes() const {
        QFile file(installPath);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }

    /// Nothing but the installed executable lies in its folder: no stray partial download.
    QStringList folderEntries() const {
        return QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    QTemporaryDir dir;
    QString installPath;
    TestKey key;
    ReleaseServer server;
    HostCommands commands;
    std::unique_ptr<Updater> updater;
};

} // namespace

TEST_F(UpdaterTest, installs_a_correctly_signed_package_in_place_of_the_executable) {
    for (MinisignAlgorithm algorithm : {MinisignAlgorithm::Prehashed, MinisignAlgorithm::Legacy}) {
        SCOPED_TRACE(algorithm == MinisignAlgorithm::Prehashed ? "prehashed" : "legacy");
        // The previous pass left the new package here. Removing the file, not just rewriting it,
        // also drops its permissions, so the 0755 found below must come from this pass's
        // installation.
        QFile::remove(installPath);
        QFile old(installPath);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write(kInstalled);
        old.close();
        publish(QStringLiteral("0.3.0"), key.sign(kPackage, algorithm));
        start({server.url(QStringLiteral("/latest.json"))});

        Answer found = run("updater_check");
        ASSERT_FALSE(found.error) << found.error->toStdString();
        // Compares the whole object: the reply holds these three keys and neither the url nor the
        // signature, and the manifest's pub_date appears as pubDate.
        EXPECT_EQ(
            found.value,
            (Json{{"version", "0.3.0"}, {"notes", "Faster search"}, {"pubDate", "2026-02-01T10:00:00Z"}}));
        Answer installed = run("updater_download_and_install");
        ASSERT_FALSE(installed.error) << installed.error->toStdString();
        EXPECT_TRUE(installed.value.is_null());
        EXPECT_EQ(installedBytes(), kPackage);
        struct stat status {};
        ASSERT_EQ(::stat(QFile::encodeName(installPath).constData(), &status), 0);
        // The mask drops the file type bits and keeps the permissions.
        EXPECT_EQ(status.st_mode & 0777, 0755u);
        EXPECT_EQ(folderEntries(), QStringList{QStringLiteral("tamble")});
    }
}

// Each row runs the install command without a check beforehand, so the command has to fetch and
// judge the manifest itself. The older release is correctly signed, which leaves its version as
// the one reason to refuse it. The rows share one server: the row after the missing package has to
// set the package route again.
TEST_F(UpdaterTest, refusals_leave_the_installed_executable_untouched) {
    TestKey stranger;
    struct Case {
        const char* name;
        std::function<void()> arrange;
        const char* error;
    } cases[] = {
        {"bad signature",
         [&] {
             publish(QStringLiteral("0.3.0"), key.sign("\x7f"
                                                       "ELF another build",
                                                       MinisignAlgorithm::Prehashed));
         },
         "the package signature is not valid"},
        {"wrong key id",
         [&] { publish(QStringLiteral("0.3.0"), stranger.sign(kPackage, MinisignAlgorithm::Prehashed)); },
         "the package was signed with a different key"},
        {"older release",
         [&] { publish(QStringLiteral("0.2.9"), key.sign(kPackage, MinisignAlgorithm::Prehashed)); },
         "no newer release is available"},
        {"package missing",
         [&] {
             publish(QStringLiteral("0.3.0"), key.sign(kPackage, MinisignAlgorithm::Prehashed));
             server.routes.erase(QStringLiteral("/tamble"));
         },
         "127.0.0.1 answered HTTP 404"},
        {"signed but not an executable",
         [&] {
             server.routes[QStringLiteral("/tamble")] = {200, "#!/bin/sh\n"};
             // The script is signed with the right key, so the refusal rests on the content and
             // shows that a valid signature is not enough.
             publish(QStringLiteral("0.3.0"), key.sign("#!/bin/sh\n", MinisignAlgorithm::Prehashed));
         },
         "the downloaded package is not an executable"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        start({server.url(QStringLiteral("/latest.json"))});
        Answer answer = run("updater_download_and_install");
        ASSERT_TRUE(answer.error);
        EXPECT_EQ(answer.error->toStdString(), c.error);
        EXPECT_EQ(installedBytes(), kInstalled);
        EXPECT_EQ(folderEntries(), QStringList{QStringLiteral("tamble")});
    }
}

TEST_F(UpdaterTest, an_older_release_is_no_update) {
    // The published version equals the installed one. For a check this is a null answer, not an
    // error, whereas the install command reports an error when nothing newer exists.
    publish(QStringLiteral("0.2.16"), key.sign(kPackage, MinisignAlgorithm::Prehashed));
    start({server.url(QStringLiteral("/latest.json"))});
    Answer answer = run("updater_check");
    ASSERT_FALSE(answer.error) << answer.error->toStdString();
    EXPECT_TRUE(answer.value.is_null());
    EXPECT_EQ(server.hits[QStringLiteral("/tamble")], 0);
}

TEST_F(UpdaterTest, the_second_endpoint_answers_when_the_first_fails) {
    publish(QStringLiteral("0.3.0"), key.sign(kPackage, MinisignAlgorithm::Prehashed),
            QStringLiteral("/mirror.json"));
    server.routes[QStringLiteral("/broken.json")] = {200, "{\"version\":"};
    server.routes[QStringLiteral("/failing.json")] = {503, "busy"};
    // Three ways to fail: a refused connection, a successful response whose JSON is cut off, and
    // an HTTP error status. Each must lead on to the next endpoint.
    for (const QUrl& first : {unreachableUrl(), server.url(QStringLiteral("/broken.json")),
                              server.url(QStringLiteral("/failing.json"))}) {
        SCOPED_TRACE(first.toString().toStdString());
        start({first, server.url(QStringLiteral("/mirror.json"))});
        Answer answer = run("updater_check");
        ASSERT_FALSE(answer.error) << answer.error->toStdString();
        EXPECT_EQ(answer.value.value("version", ""), "0.3.0");
    }
    // Still uses the updater from the last pass, so installing must also get past the failing
    // first endpoint.
    Answer installed = run("updater_download_and_install");
    ASSERT_FALSE(installed.error) << installed.error->toStdString();
    EXPECT_EQ(installedBytes(), kPackage);
}

TEST_F(UpdaterTest, unreachable_endpoints_fail_with_the_reason_and_install_nothing) {
    start({unreachableUrl(), unreachableUrl()});
    for (const char* command : {"updater_check", "updater_download_and_install"}) {
        Answer answer = run(command);
        ASSERT_TRUE(answer.error) << command;
        EXPECT_EQ(answer.error->toStdString(), "could not reach 127.0.0.1: connection refused") << command;
    }
    EXPECT_EQ(installedBytes(), kInstalled);
}

// Builds its own settings instead of calling start, so that allowPlainHttp keeps its default.
TEST_F(UpdaterTest, refuses_plain_http_unless_allowed) {
    UpdaterSettings settings;
    settings.endpoints = {server.url(QStringLiteral("/latest.json"))};
    settings.publicKey = key.embeddedForm();
    settings.currentVersion = QStringLiteral("0.2.16");
    settings.installPath = installPath;
    publish(QStringLiteral("0.3.0"), key.sign(kPackage, MinisignAlgorithm::Prehashed));
    Updater strict(settings);
    registerUpdateCommands(commands, strict);
    Answer answer = run("updater_check");
    ASSERT_TRUE(answer.error);
    EXPECT_EQ(answer.error->toStdString(),
              "the update address " + server.url(QStringLiteral("/latest.json")).toString().toStdString() +
                  " is not HTTPS");
    // The address was refused before any request went out; an error raised after the download
    // would leave a count of 1 here.
    EXPECT_EQ(server.hits[QStringLiteral("/latest.json")], 0);
}
