#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tamble::format::markdown {

/// A link reference definition, keyed by its normalised label.
struct Reference {
    std::string href;
    std::string title;
};
using References = std::unordered_map<std::string, Reference>;

/// The result of reading one part of a link (destination or title) from `pos`.
struct LinkPart {
    bool ok = false;
    std::size_t end = 0; ///< just past what was read
    int lines = 0;       ///< line breaks crossed
    std::string value;   ///< unescaped text
};

/// A destination: `<…>` or a run without spaces and with balanced parentheses.
LinkPart parseLinkDestination(std::string_view src, std::size_t pos, std::size_t max);
/// A title in double quotes, single quotes or parentheses.
LinkPart parseLinkTitle(std::string_view src, std::size_t pos, std::size_t max);
/// The position of the `]` closing the reference label opened at `open`, or npos: a label holds
/// no unescaped bracket and at most 999 characters.
std::size_t scanReferenceLabel(std::string_view src, std::size_t open, std::size_t max);

} // namespace tamble::format::markdown
