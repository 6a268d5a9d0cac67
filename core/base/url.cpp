/*
 * Extracts the host of an absolute URL in lower-case ASCII form, followed by its port unless that
 * is the scheme's default. urlHost peels the text from the left: scheme, slashes, authority, user
 * info, then port. Anything that doesn't fit gives nullopt.
 */
#include "core/base/url.hpp"

#include "core/base/unicode.hpp"

#include <unicode/bytestream.h>
#include <unicode/idna.h>

#include <algorithm>
#include <array>
#include <memory>

namespace tamble::base {

namespace {

struct SpecialScheme {
    std::string_view name;
    // Empty when the scheme has no default; a port given with it is then kept.
    std::string_view defaultPort;
};

// Special schemes parse their authority leniently (backslashes, missing slashes) and drop their
// default port, as a browser does.
constexpr std::array<SpecialScheme, 6> kSpecialSchemes = {{
    {"http", "80"},
    {"https", "443"},
    {"ws", "80"},
    {"wss", "443"},
    {"ftp", "21"},
    {"file", ""},
}};

bool isAsciiAlpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

std::string asciiLower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return out;
}

// ASCII hosts are just lower-cased and skip IDNA processing; others become punycode labels, so
// "bücher.example" turns into "xn--bcher-kva.example".
std::optional<std::string> toAsciiHost(std::string_view host) {
    if (std::all_of(host.begin(), host.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        return asciiLower(host);
    }
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<icu::IDNA> idna(icu::IDNA::createUTS46Instance(
        UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ, status));
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    std::string ascii;
    icu::StringByteSink<std::string> sink(&ascii);
    icu::IDNAInfo info;
    idna->nameToASCII_UTF8(icu::StringPiece(host.data(), static_cast<int32_t>(host.size())), sink, info,
                           status);
    // Browsers do not enforce the hyphen placement rules, so those errors alone do not reject.
    constexpr uint32_t kHyphenErrors =
        UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;
    // ICU reports failures of the call in `status` but invalid names in `info`, so both must be
    // looked at.
    if (U_FAILURE(status) || (info.getErrors() & ~kHyphenErrors) != 0) {
        return std::nullopt;
    }
    return ascii;
}

} // namespace

std::optional<std::string> urlHost(std::string_view url) {
    const std::string_view text = trimJs(url);
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0 || !isAsciiAlpha(text[0])) {
        return std::nullopt;
    }
    const std::string scheme = asciiLower(text.substr(0, colon));
    if (!std::all_of(scheme.begin(), scheme.end(), [](char c) {
            return isAsciiAlpha(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
        })) {
        return std::nullopt;
    }
    const auto special = std::find_if(kSpecialSchemes.begin(), kSpecialSchemes.end(),
                                      [&](const SpecialScheme& known) { return known.name == scheme; });
    const bool isSpecial = special != kSpecialSchemes.end();

    std::string_view rest = text.substr(colon + 1);
    if (isSpecial) {
        // Any number of slashes will do, none included: "https:example.com" and
        // "https:\\example.com" both give "example.com". Other schemes need "//", which turns away
        // "mailto:" addresses.
        while (!rest.empty() && (rest.front() == '/' || rest.front() == '\\')) {
            rest.remove_prefix(1);
        }
    } else if (rest.starts_with("//")) {
        rest.remove_prefix(2);
    } else {
        return std::nullopt;
    }

    std::string_view authority = rest.substr(0, rest.find_first_of(isSpecial ? "/\\?#" : "/?#"));
    // User info ends at the last '@' and has to go before the port search, or the colon in
    // "user:pw@host" would be taken for the port's.
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
        authority.remove_prefix(at + 1);
    }
    std::string_view hostPart = authority;
    std::string_view port;
    const std::size_t portColon = authority.rfind(':');
    const bool bracketed = authority.starts_with('[');
    // Colons inside an IPv6 literal are not port separators: in "[::1]" the last colon comes
    // before the bracket, in "[::1]:8080" after it.
    if (portColon != std::string_view::npos && (!bracketed || portColon > authority.find(']'))) {
        hostPart = authority.substr(0, portColon);
        port = authority.substr(portColon + 1);
    }
    // An empty port passes, so "example.com:" is read as "example.com".
    if (hostPart.empty() ||
        !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    auto host = bracketed ? std::optional(asciiLower(hostPart)) : toAsciiHost(hostPart);
    if (!host) {
        return std::nullopt;
    }
    while (port.size() > 1 && port.front() == '0') {
        port.remove_prefix(1);
    }
    if (!port.empty() && !(isSpecial && port == special->defaultPort)) {
        host->append(":").append(port);
    }
    return host;
}

} // namespace tamble::base
