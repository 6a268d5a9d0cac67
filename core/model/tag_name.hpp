#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tamble::model {

/// Whether a code point may stand in a tag name: letters, marks, numbers, other symbols,
/// pictographs and emoji modifiers, the emoji joiner and presentation selector, "_", "/", "-".
bool isTagChar(char32_t codePoint);

/// Whether the text is a valid tag name: one or more tag characters, not all of them numbers.
bool isValidTagName(std::string_view name);

/// The tag name a person meant by typing `typed`: trimmed, leading "#" dropped, NFC, lower
/// case, and runs of other characters turned into "-" (dropped at either end). The result
/// may still be invalid (for instance "2025"); check with isValidTagName.
std::string normalizeTagName(std::string_view typed);

/// A hashtag found in plain text: where its "#" stands and where its name ends (byte offsets).
struct HashtagMatch {
    std::size_t start;
    std::size_t end;
    std::string name;
};

/// The hashtag whose "#" stands at byte `offset` of `text`, if one does: the "#" starts the
/// text or follows white space, "(", "[" or "{", and the longest run of tag characters after
/// it holds a character that is not a number.
std::optional<HashtagMatch> hashtagAt(std::string_view text, std::size_t offset);

} // namespace tamble::model
