#pragma once

#include "core/format/markdown/document.hpp"
#include "core/format/markdown/token.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace tamble::format::markdown {

/// A note's text read into its parts.
struct ParsedMarkdown {
    Node doc;
    std::optional<std::string> frontmatter; ///< the raw frontmatter block, fences included
    std::optional<std::string> id;          ///< the `id:` line of the frontmatter
};

/// Splits a leading frontmatter block off LF text: the block (fences and the blank lines after
/// it included) and the rest. No block: nothing and the whole text.
std::pair<std::optional<std::string>, std::string_view> splitFrontmatter(std::string_view text);

/// The document tree of a token stream from `tokenize` in the notebook's dialect. The tree takes
/// the tokens' text over, so the stream is taken by value.
Node tokensToDocument(TokenStream tokens);

/// The document tree of a Markdown body (no frontmatter handling).
Node markdownToDocument(std::string_view body);

/// A note's text: CRLF made LF, the frontmatter cut off (and its id read), the rest parsed.
ParsedMarkdown parseMarkdown(std::string_view text);

} // namespace tamble::format::markdown
