#include "core/format/markdown/core_rules.hpp"

namespace tamble::format::markdown {

void applyCoreRules(TokenStream&) {}

} // namespace tamble::format::markdown
