#pragma once

#include "core/format/markdown/token.hpp"

namespace tamble::format::markdown {

/// The notebook's rules over a tokenized stream, in order: task lists, list indent markers,
/// paragraph indent markers, blank paragraphs, block pictures, table cell paragraphs.
void applyCoreRules(TokenStream& tokens);

} // namespace tamble::format::markdown
