#include "core/format/markdown/tokenizer.hpp"

#include "core/format/markdown/block_parser.hpp"
#include "core/format/markdown/core_rules.hpp"
#include "core/format/markdown/inline_parser.hpp"

namespace tamble::format::markdown {

bool needsNormalizing(std::string_view text) {
    // Two scans for one byte each: looking for either at once goes byte by byte.
    return text.find('\r') != std::string_view::npos || text.find('\0') != std::string_view::npos;
}

std::string normalizeMarkdownText(std::string_view text) {
    // Most notes hold neither: copy them whole rather than byte by byte.
    if (!needsNormalizing(text))
        return std::string(text);
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size(); ++pos) {
        const char c = text[pos];
        if (c == '\r') {
            out.push_back('\n');
            if (pos + 1 < text.size() && text[pos + 1] == '\n')
                ++pos;
        } else if (c == '\0') {
            out.append("\xEF\xBF\xBD");
        } else {
            out.push_back(c);
        }
    }
    return out;
}

TokenStream tokenize(std::string_view text, Dialect dialect, bool* definesReferences) {
    // Most text is normal already and is read where it lies.
    std::string normalized;
    std::string_view src = text;
    if (needsNormalizing(text)) {
        normalized = normalizeMarkdownText(text);
        src = normalized;
    }
    TokenStream tokens;
    // About three block tokens for a paragraph of a hundred bytes.
    tokens.reserve(src.size() / 32 + 8);
    References references;
    parseBlocks(src, tokens, references);
    if (definesReferences != nullptr) {
        *definesReferences = !references.empty();
    }
    for (Token& token : tokens) {
        if (token.type == TokenType::Inline)
            token.children = parseInline(token.content, references, dialect);
    }
    if (dialect == Dialect::Notebook)
        applyCoreRules(tokens);
    return tokens;
}

} // namespace tamble::format::markdown
