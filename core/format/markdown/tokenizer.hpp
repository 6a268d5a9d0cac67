#pragma once

#include "core/format/markdown/token.hpp"

#include <string>
#include <string_view>

namespace tamble::format::markdown {

/// The notebook's dialect, or plain CommonMark with tables and strikethrough (raw HTML still
/// off), which conformance runs compare against the reference examples.
enum class Dialect { Notebook, CommonMark };

/// Line feeds for CRLF and lone CR, U+FFFD for NUL: the text every rule expects.
std::string normalizeMarkdownText(std::string_view text);
/// Whether normalizeMarkdownText would change the text.
bool needsNormalizing(std::string_view text);

/// The flat token stream of a Markdown text, with line maps on block tokens and inline tokens
/// in the children of each `inline` token. `definesReferences`, when given, tells whether the text
/// defines link references.
TokenStream tokenize(std::string_view text, Dialect dialect = Dialect::Notebook,
                     bool* definesReferences = nullptr);

} // namespace tamble::format::markdown
