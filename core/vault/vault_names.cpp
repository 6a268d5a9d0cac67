/*
 * Decides by name which entries of a vault a scan passes over and which path texts may be joined
 * to the vault's folder. Placeholder and temporary-file naming is handed to the platform layer,
 * with one more check on the real name that comes back.
 */
#include "core/vault/vault_names.hpp"

#include "core/base/vault_path.hpp"
#include "core/platform/file_names.hpp"

namespace tamble::vault {

bool isReservedFolderName(std::string_view name) {
    return name == kMetadataFolder || name == kTrashFolder || name == kAssetsFolder;
}

bool isSkippedByScan(std::string_view name) {
    return name.empty() || name.front() == '.' || isReservedFolderName(name);
}

std::optional<std::string> safeVaultPath(std::string_view path) {
    if (path.empty() || path.front() == '/' || path.front() == '\\' ||
        path.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    std::string canonical = base::vaultPath(path);
    if (canonical.empty()) {
        return std::nullopt;
    }
    // Goes through the canonical path segment by segment: `a/../b` stops at `..`. The loop also
    // runs with `start` equal to the size, so a slash left at the end gives an empty last segment
    // and is refused.
    std::size_t start = 0;
    while (start <= canonical.size()) {
        std::size_t end = canonical.find('/', start);
        if (end == std::string::npos) {
            end = canonical.size();
        }
        const std::string_view segment = std::string_view(canonical).substr(start, end - start);
        if (segment.empty() || segment == "." || segment == "..") {
            return std::nullopt;
        }
        start = end + 1;
    }
    return canonical;
}

std::string absolutePath(std::string_view root, std::string_view vaultPath) {
    return platform::joinPath({root, vaultPath});
}

bool isSafeFileName(std::string_view name) {
    // The explicit length 3 keeps the NUL among the searched characters; a plain literal would end
    // before it.
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

std::optional<std::string> realNameOfPlaceholder(std::string_view name) {
    auto real = platform::realNameOfPlaceholder(name);
    if (!real || !isSafeFileName(*real)) {
        return std::nullopt;
    }
    return real;
}

std::string placeholderName(std::string_view name) {
    return platform::placeholderName(name);
}

bool isTempFile(std::string_view name) {
    return platform::isTemporaryFileName(name);
}

} // namespace tamble::vault
