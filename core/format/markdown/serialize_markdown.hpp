#pragma once

#include "core/format/markdown/document.hpp"

#include <optional>
#include <string>

namespace tamble::format::markdown {

/// The Markdown text of a document tree: the frontmatter block (when given) first, lists tight,
/// and a final line break.
std::string serializeMarkdown(const Node& doc, const std::optional<std::string>& frontmatter = std::nullopt);

} // namespace tamble::format::markdown
