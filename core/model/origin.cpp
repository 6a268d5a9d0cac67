/*
 * Validates where a record came from and words that as a short caption. JSON input passes through
 * the same validation as an origin built in code, which checks the via string and then rebuilds
 * the origin with only the detail its kind uses: a URL for clipper and share, an app name for mcp.
 * The caption function does not validate again, so it has fallbacks for a missing URL or app name.
 */
#include "core/model/origin.hpp"

#include "core/base/unicode.hpp"
#include "core/base/url.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>

namespace tamble::model {

using base::Json;

namespace {

// These limits count different units: code points for the via detail, UTF-16 units for the URL and
// app name, and characters for the shown host.
constexpr std::size_t kMaxViaDetail = 76;
constexpr std::size_t kMaxUrl = 2000;
constexpr std::size_t kMaxAppName = 60;
constexpr std::size_t kMaxHostShown = 60;

// Walks the code points of UTF-8 text; malformed bytes read as U+FFFD.
template <class Visit> void forEachCodePoint(std::string_view text, Visit visit) {
    int32_t offset = 0;
    while (offset < static_cast<int32_t>(text.size())) {
        const int32_t start = offset;
        UChar32 codePoint = 0;
        // Advances offset past at least one byte even on malformed input, so the loop ends. The
        // visitor also gets the original bytes, not a re-encoded code point.
        U8_NEXT_OR_FFFD(reinterpret_cast<const uint8_t*>(text.data()), offset,
                        static_cast<int32_t>(text.size()), codePoint);
        visit(codePoint,
              text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(offset - start)));
    }
}

std::string_view viaKind(std::string_view via) {
    // Without a colon, find gives npos and substr returns the whole string, so "mcp" and "mcp:x"
    // both yield "mcp".
    return via.substr(0, via.find(':'));
}

bool isValidVia(std::string_view via) {
    const std::string_view kind = viaKind(via);
    if (kind != "clipper" && kind != "mcp" && kind != "share") {
        return false;
    }
    // A bare kind is enough. "mcp:" does not pass here, as its colon makes it longer than the
    // kind, and it then fails below with a detail length of 0.
    if (kind.size() == via.size()) {
        return true;
    }
    std::size_t detailLength = 0;
    bool clean = true;
    forEachCodePoint(via.substr(kind.size() + 1), [&](UChar32 codePoint, std::string_view) {
        ++detailLength;
        clean = clean && !base::isJsWhitespace(static_cast<char32_t>(codePoint)) && !u_iscntrl(codePoint);
    });
    return clean && detailLength >= 1 && detailLength <= kMaxViaDetail;
}

bool usesUrl(std::string_view via) {
    const std::string_view kind = viaKind(via);
    return kind == "clipper" || kind == "share";
}

// App names come from other programs: control characters would break the caption's line and
// invisible format characters could disguise one name as another.
std::optional<std::string> cleanAppName(std::string_view name) {
    std::string cleaned;
    forEachCodePoint(name, [&](UChar32 codePoint, std::string_view bytes) {
        if (u_charType(codePoint) == U_CONTROL_CHAR) {
            // A space instead of nothing keeps words apart that only a line break separated.
            cleaned.push_back(' ');
        } else if (u_charType(codePoint) != U_FORMAT_CHAR) {
            cleaned.append(bytes);
        }
    });
    std::string trimmed(base::trimJs(cleaned));
    std::string limited;
    std::size_t units = 0;
    // Counting goes on after the limit, so nothing later slips in. With 59 units used, an emoji of
    // 2 makes 61 and is dropped whole, along with all that follows.
    forEachCodePoint(trimmed, [&](UChar32 codePoint, std::string_view bytes) {
        units += codePoint > 0xFFFF ? 2 : 1;
        if (units <= kMaxAppName) {
            limited.append(bytes);
        }
    });
    return limited.empty() ? std::nullopt : std::optional(limited);
}

std::string shownHost(std::string_view url) {
    std::string host = base::urlHost(url).value_or("");
    if (host.starts_with("www.")) {
        host.erase(0, 4);
    }
    std::string kept;
    // Only ASCII is kept, so the byte-based shortening below cannot split a character. Colons and
    // brackets stay for IPv6 literals.
    for (char c : host) {
        const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        if ((lower >= 'a' && lower <= 'z') || (lower >= '0' && lower <= '9') || lower == '.' ||
            lower == ':' || lower == '[' || lower == ']' || lower == '-') {
            kept.push_back(lower);
        }
    }
    if (kept.empty()) {
        return "the web";
    }
    // Keep the end of a long host: the registered domain is what tells the reader where it is from.
    return kept.size() > kMaxHostShown ? "\u2026" + kept.substr(kept.size() - (kMaxHostShown - 1)) : kept;
}

// For comparison only, not display: NFKC folds variants such as fullwidth letters into plain ones
// before case and spacing are evened out.
std::string comparableName(std::string_view name) {
    return base::collapseWhitespace(base::toLower(base::nfkc(name)));
}

} // namespace

std::optional<Origin> Origin::validate(const Origin& origin) {
    if (!isValidVia(origin.via)) {
        return std::nullopt;
    }
    Origin clean{origin.via, std::nullopt, std::nullopt};
    if (usesUrl(origin.via)) {
        if (origin.url) {
            const std::string_view url = base::trimJs(*origin.url);
            // An overlong URL rejects the whole origin, since a shortened one could point
            // elsewhere. Length is measured after trimming.
            if (base::utf16Length(url) > kMaxUrl) {
                return std::nullopt;
            }
            if (!url.empty()) {
                clean.url = std::string(url);
            }
        }
        // A blank URL counts as absent, which a clipper origin may have but a share may not.
        if (viaKind(origin.via) == "share" && !clean.url) {
            return std::nullopt;
        }
    } else if (origin.app) {
        // A name with nothing left after cleaning becomes nullopt, and the origin stays valid
        // without it.
        clean.app = cleanAppName(*origin.app);
    }
    return clean;
}

std::optional<Origin> Origin::fromJson(const Json& json) {
    const auto via = base::readString(json, "via");
    if (!via) {
        return std::nullopt;
    }
    return validate(Origin{*via, base::readString(json, "url"), base::readString(json, "app")});
}

Json Origin::toJson() const {
    Json json = Json::object();
    json["via"] = via;
    base::writeOptional(json, "url", url);
    base::writeOptional(json, "app", app);
    return json;
}

std::string originCaption(const Origin& origin, std::span<const std::string> personNames) {
    const std::string_view kind = viaKind(origin.via);
    if (usesUrl(origin.via) && origin.url) {
        return std::string(kind == "share" ? "Shared" : "Clipped") + " from " + shownHost(*origin.url);
    }
    if (kind == "clipper") {
        return "Clipped from the browser";
    }
    if (!origin.app || base::isBlank(*origin.app)) {
        return "Created via a connected app";
    }
    // An app that calls itself by a person's name would read as that person's own entry.
    const std::string appName = comparableName(*origin.app);
    // Both sides go through comparableName, so an app called "ANNA" matches the person "Anna" and
    // gets the generic caption.
    const bool claimsPerson =
        std::any_of(personNames.begin(), personNames.end(),
                    [&](const std::string& name) { return comparableName(name) == appName; });
    return claimsPerson ? "Created via a connected app" : "Created via " + *origin.app;
}

} // namespace tamble::model
