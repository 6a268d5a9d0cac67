#pragma once

#include "core/base/result.hpp"

#include <QByteArray>

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace tamble::host {

/// An Ed25519 public key in minisign's form: the key and the 8-byte id that signatures name.
struct MinisignPublicKey {
    std::array<std::uint8_t, 8> keyId{};
    std::array<std::uint8_t, 32> key{};
};

/// Which message a minisign signature covers.
enum class MinisignAlgorithm {
    /// "Ed": the file's bytes themselves.
    Legacy,
    /// "ED": the BLAKE2b-512 hash of the file, so large files need not be held whole.
    Prehashed,
};

/// A parsed minisign signature file.
struct MinisignSignature {
    MinisignAlgorithm algorithm = MinisignAlgorithm::Prehashed;
    std::array<std::uint8_t, 8> keyId{};
    std::array<std::uint8_t, 64> signature{};
    /// The trusted comment's text, without its "trusted comment: " label.
    QByteArray trustedComment;
    /// The signature over `signature` followed by `trustedComment`.
    std::array<std::uint8_t, 64> globalSignature{};
};

/// Reads a public key given as base64 text: either the base64 of a whole minisign key file
/// (comment line and key line, as updaters embed it) or the bare key line itself.
base::Result<MinisignPublicKey> parseMinisignPublicKey(const QByteArray& base64Text);

/// Reads the text of a minisign signature file (four lines: untrusted comment, signature,
/// trusted comment, global signature).
base::Result<MinisignSignature> parseMinisignSignature(const QByteArray& text);

/// Checks that the signature was made by that key over the message, trusted comment
/// included. Answers the reason when it was not.
std::optional<std::string> verifyMinisign(const MinisignPublicKey& key, const MinisignSignature& signature,
                                          std::span<const std::uint8_t> message);

} // namespace tamble::host
