#include "core/vault/compare_and_write.hpp"

namespace tamble::vault {

CompareAndWrite compareAndWrite(platform::FileSystem& fs, const std::string& path,
                                const std::string& expectedText, const std::string& newText,
                                platform::FsError* error) {
    const auto fail = [&](platform::FsError failure) {
        if (error != nullptr) {
            *error = std::move(failure);
        }
        return CompareAndWrite::Failed;
    };
    // A missing file reads as empty: an empty expectation is met by no file or an empty one.
    const auto present = fs.exists(path);
    if (!present) {
        return fail(present.error());
    }
    const std::optional<std::string> expected =
        expectedText.empty() && !present.value() ? std::nullopt : std::optional(expectedText);
    auto replaced = fs.replaceIfUnchanged(path, expected, newText);
    if (!replaced) {
        return fail(replaced.error());
    }
    if (!replaced.value()) {
        return CompareAndWrite::Changed;
    }
    return CompareAndWrite::Written;
}

} // namespace tamble::vault
