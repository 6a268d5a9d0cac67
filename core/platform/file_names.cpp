/*
 * Builds and reads file names and paths purely as text; nothing here touches the disk, so ".." is
 * resolved by its spelling alone, whatever links the real folders hold. The functions that make a
 * special name have a counterpart that recognises it: the marker, base-36 digits and ending
 * written for a temporary file are what the temporary check looks for, and the placeholder pair
 * adds and strips the same dot and suffix. A change to one side of such a pair needs the same
 * change on the other.
 */
#include "core/platform/file_names.hpp"

#include <algorithm>
#include <cctype>

namespace tamble::platform {

// Glues the parts with "/" first and then cleans the whole text, so a part may itself hold several
// components. For example "/a/", "../..", "b" become "/a//../../b" and come out as "/b".
std::string joinPath(const std::vector<std::string_view>& parts) {
    std::string joined;
    for (std::string_view part : parts) {
        if (part.empty()) {
            continue;
        }
        if (!joined.empty()) {
            joined += '/';
        }
        joined += part;
    }
    const bool absolute = !joined.empty() && joined.front() == '/';
    std::vector<std::string> components;
    std::size_t start = 0;
    // The bound includes the size itself, because `start` moves one past each slash; after the
    // last component it is size + 1 and the loop ends.
    while (start <= joined.size()) {
        std::size_t end = joined.find('/', start);
        if (end == std::string::npos) {
            end = joined.size();
        }
        std::string component = joined.substr(start, end - start);
        start = end + 1;
        if (component.empty() || component == ".") {
            continue;
        }
        if (component == "..") {
            // A ".." already kept at the front of a relative path can't be taken back, so
            // "a/../../../b" gives "../../b". In an absolute path a ".." at the top is dropped.
            if (!components.empty() && components.back() != "..") {
                components.pop_back();
            } else if (!absolute) {
                components.push_back(component);
            }
            continue;
        }
        components.push_back(std::move(component));
    }
    std::string out = absolute ? "/" : "";
    for (std::size_t component_idx = 0; component_idx < components.size(); ++component_idx) {
        if (component_idx > 0) {
            out += '/';
        }
        out += components[component_idx];
    }
    return out.empty() ? "." : out;
}

std::string temporaryPathFor(std::string_view path, std::int64_t nowMs) {
    std::string digits;
    // A time before the epoch counts as 0, and the do-while still writes one digit for it.
    std::uint64_t value = nowMs < 0 ? 0 : static_cast<std::uint64_t>(nowMs);
    do {
        // Digits come out lowest first, hence the reverse below: 100 gives 28 ('s'), then 2, and
        // ends as "2s".
        const int digit = static_cast<int>(value % 36);
        digits += static_cast<char>(digit < 10 ? '0' + digit : 'a' + digit - 10);
        value /= 36;
    } while (value > 0);
    std::reverse(digits.begin(), digits.end());
    return std::string(path) + ".tamble-" + digits + ".tmp";
}

bool isTemporaryFileName(std::string_view name) {
    std::string lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    // At least one character must stand before ".tmp".
    if (lower.size() < 5 || lower.compare(lower.size() - 4, 4, ".tmp") != 0) {
        return false;
    }
    const std::string stem = lower.substr(0, lower.size() - 4);
    for (std::string_view prefix : {".tamble-", ".tovak-"}) {
        // The last marker counts, and everything after it must be digits or letters:
        // "a.md.tamble-2s.tmp" passes, "a.tamble-.tmp" does not.
        const std::size_t at = stem.rfind(prefix);
        if (at == std::string::npos) {
            continue;
        }
        const std::string digits = stem.substr(at + prefix.size());
        if (!digits.empty() && std::all_of(digits.begin(), digits.end(), [](char c) {
                return std::isdigit(static_cast<unsigned char>(c)) || (c >= 'a' && c <= 'z');
            })) {
            return true;
        }
    }
    return false;
}

std::string placeholderName(std::string_view name) {
    return "." + std::string(name) + ".icloud";
}

std::optional<std::string> realNameOfPlaceholder(std::string_view name) {
    constexpr std::string_view kSuffix = ".icloud";
    // The name between the dot and the suffix must have at least one character, which also keeps
    // the lengths below from wrapping under zero.
    if (name.size() <= 1 + kSuffix.size() || name.front() != '.' ||
        name.substr(name.size() - kSuffix.size()) != kSuffix) {
        return std::nullopt;
    }
    std::string real(name.substr(1, name.size() - 1 - kSuffix.size()));
    // "...icloud" and "....icloud" would stand for the folder itself and its parent.
    if (real == "." || real == "..") {
        return std::nullopt;
    }
    return real;
}

std::pair<std::string, std::string> splitFolderAndName(std::string_view path) {
    // "a" gives "." and "a", "/a" gives "/" and "a", and "a/b/" gives "a/b" with an empty name.
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) {
        return {".", std::string(path)};
    }
    std::string folder(path.substr(0, slash));
    return {folder.empty() ? "/" : folder, std::string(path.substr(slash + 1))};
}

std::string notDownloadedMessage(std::string_view realName) {
    return "\u201c" + std::string(realName) + "\u201d isn\u2019t downloaded from iCloud yet";
}

} // namespace tamble::platform
