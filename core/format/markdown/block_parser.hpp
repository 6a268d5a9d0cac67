#pragma once

#include "core/format/markdown/link_syntax.hpp"
#include "core/format/markdown/token.hpp"

#include <string_view>

namespace tamble::format::markdown {

/// Splits normalised Markdown (LF line ends, no NUL) into block tokens. Inline tokens carry
/// their raw source in `content` and no children yet; link reference definitions found on the
/// way are added to `references` (the first definition of a label wins).
void parseBlocks(std::string_view src, TokenStream& tokens, References& references);

} // namespace tamble::format::markdown
