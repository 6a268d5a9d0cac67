#pragma once

#include "core/format/markdown/link_syntax.hpp"
#include "core/format/markdown/token.hpp"
#include "core/format/markdown/tokenizer.hpp"

#include <string_view>

namespace tamble::format::markdown {

/// The inline tokens of one block's inline source: CommonMark inlines with raw HTML as text,
/// `~~strike~~`, and the notebook's own `[[wikilinks]]`, `<u>underline</u>`, `==highlight==`,
/// `[@name](tamble://user/<id>)` mentions and `#hashtags` (the last five only in the notebook's
/// dialect).
TokenStream parseInline(std::string_view src, const References& references, Dialect dialect);

} // namespace tamble::format::markdown
