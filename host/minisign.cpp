/*
 * Turns minisign key and signature texts into fixed-size arrays and checks Ed25519 signatures over
 * a message with libsodium. Both parsers check line counts, prefixes and decoded lengths before
 * they copy, because the copying helper has no bounds check of its own. Parsing failures come back
 * as an Error, while verification reports failure as a text and success as an empty optional.
 * Verification starts libsodium itself, so callers need no set-up call first.
 */
#include "host/minisign.hpp"

#include <QList>

#include <sodium.h>

#include <cstring>
#include <vector>

namespace tamble::host {

namespace {

using base::Error;

constexpr char kUntrustedPrefix[] = "untrusted comment:";
constexpr char kTrustedPrefix[] = "trusted comment: ";
constexpr std::size_t kAlgorithmBytes = 2;
constexpr std::size_t kKeyIdBytes = 8;

// One character outside the base64 alphabet fails the whole text, though blanks around it are
// trimmed. A blank line also gives nullopt rather than an empty array.
std::optional<QByteArray> decodeBase64(const QByteArray& text) {
    auto decoded = QByteArray::fromBase64Encoding(text.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty()) {
        return std::nullopt;
    }
    return decoded.decoded;
}

// The file's lines without their line ends; files written on Windows end lines with "\r\n".
QList<QByteArray> linesOf(const QByteArray& text) {
    QList<QByteArray> lines = text.split('\n');
    for (QByteArray& line : lines) {
        if (line.endsWith('\r')) {
            line.chop(1);
        }
    }
    // A final line end makes split add an empty last entry, which would turn a four-line signature
    // into five. Blank lines in the middle stay and count.
    while (!lines.isEmpty() && lines.last().isEmpty()) {
        lines.removeLast();
    }
    return lines;
}

// The caller must know that `from` holds at least `at` + N bytes.
template <std::size_t N>
void copyBytes(std::array<std::uint8_t, N>& into, const QByteArray& from, qsizetype at) {
    std::memcpy(into.data(), from.constData() + at, N);
}

base::Result<MinisignPublicKey> keyFromLine(const QByteArray& line) {
    std::optional<QByteArray> raw = decodeBase64(line);
    // 2 + 8 + 32 = 42 bytes: algorithm, key id at offset 2, key at offset 10. Keys carry "Ed" even
    // when their signatures are prehashed, so "ED" is refused here.
    constexpr qsizetype kSize = kAlgorithmBytes + kKeyIdBytes + 32;
    if (!raw || raw->size() != kSize || !raw->startsWith("Ed")) {
        return Error{"the update public key is not a minisign public key"};
    }
    MinisignPublicKey key;
    copyBytes(key.keyId, *raw, kAlgorithmBytes);
    copyBytes(key.key, *raw, kAlgorithmBytes + kKeyIdBytes);
    return key;
}

bool ed25519Verifies(const std::array<std::uint8_t, 64>& signature, std::span<const std::uint8_t> message,
                     const std::array<std::uint8_t, 32>& key) {
    return crypto_sign_verify_detached(signature.data(), message.data(), message.size(), key.data()) == 0;
}

} // namespace

base::Result<MinisignPublicKey> parseMinisignPublicKey(const QByteArray& base64Text) {
    // The bare line is tried first. The base64 of a whole key file decodes to text that starts
    // with a comment, so it fails the size and "Ed" checks and falls through to the second form.
    base::Result<MinisignPublicKey> bare = keyFromLine(base64Text);
    if (bare) {
        return bare;
    }
    std::optional<QByteArray> fileText = decodeBase64(base64Text);
    if (!fileText) {
        return bare;
    }
    QList<QByteArray> lines = linesOf(*fileText);
    if (lines.size() != 2 || !lines[0].startsWith(kUntrustedPrefix)) {
        return Error{"the update public key is not a minisign public key"};
    }
    return keyFromLine(lines[1]);
}

base::Result<MinisignSignature> parseMinisignSignature(const QByteArray& text) {
    QList<QByteArray> lines = linesOf(text);
    if (lines.size() != 4 || !lines[0].startsWith(kUntrustedPrefix) || !lines[2].startsWith(kTrustedPrefix)) {
        return Error{"the signature is not a minisign signature"};
    }
    std::optional<QByteArray> head = decodeBase64(lines[1]);
    std::optional<QByteArray> global = decodeBase64(lines[3]);
    // 2 + 8 + 64 = 74 bytes for the signature line; the global signature is 64 bytes with no
    // header.
    if (!head || head->size() != kAlgorithmBytes + kKeyIdBytes + 64 || !global || global->size() != 64) {
        return Error{"the signature is not a minisign signature"};
    }
    MinisignSignature signature;
    if (head->startsWith("Ed")) {
        signature.algorithm = MinisignAlgorithm::Legacy;
    } else if (head->startsWith("ED")) {
        signature.algorithm = MinisignAlgorithm::Prehashed;
    } else {
        return Error{"the signature uses an unknown algorithm"};
    }
    copyBytes(signature.keyId, *head, kAlgorithmBytes);
    copyBytes(signature.signature, *head, kAlgorithmBytes + kKeyIdBytes);
    // The comment is not trimmed, since the global signature covers its exact bytes and a lost
    // trailing space would make it fail.
    signature.trustedComment = lines[2].mid(qsizetype(std::strlen(kTrustedPrefix)));
    copyBytes(signature.globalSignature, *global, 0);
    return signature;
}

std::optional<std::string> verifyMinisign(const MinisignPublicKey& key, const MinisignSignature& signature,
                                          std::span<const std::uint8_t> message) {
    // sodium_init answers 1 when the library is already running, so only a negative result is a
    // failure and repeated calls are fine.
    if (sodium_init() < 0) {
        return "the signature library could not start";
    }
    // Comparing ids first gives a wrong key its own message instead of a general invalid
    // signature.
    if (signature.keyId != key.keyId) {
        return "the package was signed with a different key";
    }
    // Declared outside the branch because `signed_bytes` may point into it until the check below.
    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
    std::span<const std::uint8_t> signed_bytes = message;
    if (signature.algorithm == MinisignAlgorithm::Prehashed) {
        crypto_generichash(digest.data(), digest.size(), message.data(), message.size(), nullptr, 0);
        signed_bytes = digest;
    }
    if (!ed25519Verifies(signature.signature, signed_bytes, key.key)) {
        return "the package signature is not valid";
    }
    // The global signature binds the trusted comment to this very signature, so the comment
    // can neither be edited nor moved onto another file's signature.
    std::vector<std::uint8_t> global(signature.signature.begin(), signature.signature.end());
    global.insert(global.end(), signature.trustedComment.begin(), signature.trustedComment.end());
    if (!ed25519Verifies(signature.globalSignature, global, key.key)) {
        return "the signature's trusted comment is not valid";
    }
    return std::nullopt;
}

} // namespace tamble::host
