#pragma once

#include <string>

namespace tamble::cli {

/// A unified diff (three lines of context) from `before` to `after`, headed by the path; the empty
/// string when the texts are equal.
std::string unifiedDiff(const std::string& path, const std::string& before, const std::string& after);

} // namespace tamble::cli
