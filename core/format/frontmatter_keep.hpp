#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tamble::format {

/// `newText` with the frontmatter block the person wrote kept: `oldText`'s block as it stands when
/// the new block says the same (whatever its quoting, key order, comments, a title equal to the
/// file name, or the blank lines after it); when values changed, the new block with every key whose
/// value did not change in its old lines and place, new keys added (`id` first, the rest last).
/// Nothing when either text has no readable frontmatter; the new block is then written as it is.
std::optional<std::string> keepFrontmatterText(std::string_view oldText, std::string_view newText,
                                               std::string_view fileStem,
                                               const std::vector<std::string>& propertyNames);

} // namespace tamble::format
