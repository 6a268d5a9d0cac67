#include "core/vault/compare_and_write.hpp"

namespace tamble::vault {

CompareAndWrite compareAndWrite(platform::FileSystem& fs, const std::string& path, const std::string& expectedText,
                                const std::string& newText, platform::FsError* error) {
    const auto fail = [&](platform::FsError failure) {
        if (error != nullptr) {
            *error = std::move(failure);
        }
        return CompareAndWrite::Failed;
    };
    const auto present = fs.exists(path);
    if (!present) {
        return fail(present.error());
    }
    std::string current;
    if (present.value()) {
        auto read = fs.readText(path);
        if (!read) {
            return fail(read.error());
        }
        current = std::move(read).value();
    }
    if (current != expectedText) {
        return CompareAndWrite::Changed;
    }
    const auto written = fs.writeText(path, newText);
    if (!written) {
        return fail(written.error());
    }
    return CompareAndWrite::Written;
}

} // namespace tamble::vault
