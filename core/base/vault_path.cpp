/*
 * Brings vault paths into one spelling and takes them apart at the slashes. joinVaultPath
 * normalizes through vaultPath, while the parent, last segment and stem functions return views
 * into their argument, which must be canonical already and outlive the result.
 */
#include "core/base/vault_path.hpp"

#include "core/base/unicode.hpp"

namespace tamble::base {

std::string vaultPath(std::string_view path) {
    std::string joined;
    joined.reserve(path.size());
    std::size_t segmentStart = 0;
    // The extra step at path.size() flushes the last segment like any other. Empty segments are
    // dropped, so /a//b/ gives a/b.
    for (std::size_t pos = 0; pos <= path.size(); ++pos) {
        if (pos < path.size() && path[pos] != '/' && path[pos] != '\\') {
            continue;
        }
        if (pos > segmentStart) {
            if (!joined.empty()) {
                joined.push_back('/');
            }
            joined.append(path.substr(segmentStart, pos - segmentStart));
        }
        segmentStart = pos + 1;
    }
    return nfc(joined);
}

std::string joinVaultPath(std::string_view folder, std::string_view child) {
    std::string combined(folder);
    combined.push_back('/');
    combined.append(child);
    return vaultPath(combined);
}

std::string_view parentOfVaultPath(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}

std::string_view lastSegment(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string_view noteStem(std::string_view path) {
    std::string_view name = lastSegment(path);
    // Setting bit 0x20 folds the ASCII case of the two letters. A file named just .md keeps its
    // whole name.
    if (name.size() > 3 && name[name.size() - 3] == '.' && (name[name.size() - 2] | 0x20) == 'm' &&
        (name[name.size() - 1] | 0x20) == 'd') {
        name.remove_suffix(3);
    }
    return name;
}

bool namesMatch(std::string_view left, std::string_view right) {
    // Equal names are the common case and need no ICU round trip.
    return left == right || toLower(nfc(left)) == toLower(nfc(right));
}

} // namespace tamble::base
