/*
 * Walks a token stream once and appends HTML to a single string. renderHtml handles the flat list
 * of block tokens, takes the plain tag names from blockTag, and passes the children of an inline
 * token to renderInline, which calls renderAltText for image descriptions. Opening and closing
 * tags come from separate tokens, so no stack is kept and the output is only as balanced as the
 * stream. Text taken from tokens goes through escapeHtml on its way out.
 */
#pragma once
// Renders a token stream as the HTML the conformance examples are written in. It lives with the
// tests: the engine itself never produces HTML.

#include "core/format/markdown/token.hpp"

#include <string>
#include <string_view>

namespace tamble::format::markdown::testing {

// Works character by character on the input, so an ampersand it writes is never escaped a second
// time: a<"b" becomes a&lt;&quot;b&quot;. Double quotes are included because the result also goes
// inside quoted attributes.
inline std::string escapeHtml(std::string_view text) {
    std::string out;
    // Only a lower bound, since each escaped character takes more room than it had.
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out.push_back(c);
        }
    }
    return out;
}

// Opening and closing tokens share a name here, and renderHtml tells them apart with tokenNesting.
// It also compares two results to spot an element with nothing in it. The views point at string
// literals, so they stay valid.
inline std::string_view blockTag(const Token& token) {
    switch (token.type) {
    case TokenType::ParagraphOpen:
    case TokenType::ParagraphClose:
        return "p";
    case TokenType::BlockquoteOpen:
    case TokenType::BlockquoteClose:
        return "blockquote";
    case TokenType::BulletListOpen:
    case TokenType::BulletListClose:
    // A task list is an ordinary ul; only the data-checked attribute on its items sets it apart.
    case TokenType::TaskListOpen:
    case TokenType::TaskListClose:
        return "ul";
    case TokenType::OrderedListOpen:
    case TokenType::OrderedListClose:
        return "ol";
    case TokenType::ListItemOpen:
    case TokenType::ListItemClose:
    case TokenType::TaskItemOpen:
    case TokenType::TaskItemClose:
        return "li";
    case TokenType::TableOpen:
    case TokenType::TableClose:
        return "table";
    case TokenType::TheadOpen:
    case TokenType::TheadClose:
        return "thead";
    case TokenType::TbodyOpen:
    case TokenType::TbodyClose:
        return "tbody";
    case TokenType::TrOpen:
    case TokenType::TrClose:
        return "tr";
    case TokenType::ThOpen:
    case TokenType::ThClose:
        return "th";
    case TokenType::TdOpen:
    case TokenType::TdClose:
        return "td";
    case TokenType::Hr:
        return "hr";
    // An empty name tells renderHtml to write nothing for the token.
    default:
        return "";
    }
}

// Flattens an image's children to plain text: marks vanish and their words stay, so a description
// written as "a *b*" gives "a b". What it appends is already escaped, and the caller must not
// escape it again.
inline void renderAltText(const TokenStream& tokens, std::string& out) {
    for (const Token& token : tokens) {
        switch (token.type) {
        case TokenType::Text:
        case TokenType::CodeInline:
            out += escapeHtml(token.content);
            break;
        // An image inside the description adds its own description in place.
        case TokenType::Image:
            renderAltText(token.children, out);
            break;
        case TokenType::Softbreak:
        case TokenType::Hardbreak:
            out += "\n";
            break;
        default:
            break;
        }
    }
}

// Each token maps to a fixed piece of HTML with no look at its neighbours. Types without a case
// are dropped silently, so a new inline type needs a case here to show up.
inline void renderInline(const TokenStream& tokens, std::string& out) {
    for (const Token& token : tokens) {
        switch (token.type) {
        case TokenType::Text:
            out += escapeHtml(token.content);
            break;
        case TokenType::Softbreak:
            out += "\n";
            break;
        case TokenType::Hardbreak:
            out += "<br />\n";
            break;
        case TokenType::CodeInline:
            out += "<code>" + escapeHtml(token.content) + "</code>";
            break;
        case TokenType::EmOpen:
            out += "<em>";
            break;
        case TokenType::EmClose:
            out += "</em>";
            break;
        case TokenType::StrongOpen:
            out += "<strong>";
            break;
        case TokenType::StrongClose:
            out += "</strong>";
            break;
        case TokenType::StrikeOpen:
            out += "<del>";
            break;
        case TokenType::StrikeClose:
            out += "</del>";
            break;
        case TokenType::HighlightOpen:
            out += "<mark>";
            break;
        case TokenType::HighlightClose:
            out += "</mark>";
            break;
        case TokenType::UnderlineOpen:
            out += "<u>";
            break;
        case TokenType::UnderlineClose:
            out += "</u>";
            break;
        case TokenType::LinkOpen:
            out += "<a href=\"" + escapeHtml(token.href()) + "\"";
            if (!token.title().empty())
                out += " title=\"" + escapeHtml(token.title()) + "\"";
            out += ">";
            break;
        case TokenType::LinkClose:
            out += "</a>";
            break;
        // The braces give the alt string a scope of its own; without them the later case labels
        // would jump past its initialisation, which does not compile.
        case TokenType::Image: {
            std::string alt;
            renderAltText(token.children, alt);
            out += "<img src=\"" + escapeHtml(token.href()) + "\" alt=\"" + alt + "\"";
            if (!token.title().empty())
                out += " title=\"" + escapeHtml(token.title()) + "\"";
            out += " />";
            break;
        }
        case TokenType::Wikilink:
            out += "[[" + escapeHtml(token.content) + "]]";
            break;
        case TokenType::Hashtag:
            out += "#" + escapeHtml(token.content);
            break;
        // The title is what is shown as the person's name; the target is left out.
        case TokenType::UserMention:
            out += "@" + escapeHtml(token.title());
            break;
        default:
            break;
        }
    }
}

// Cases that end in "continue" have written their token completely, and the rest fall through to
// the shared tag code below. The loop runs by index because line breaks depend on the tokens on
// either side. A list holding one item with a hidden paragraph "a" comes out as <ul>, a line
// break, <li>a</li>, a line break and </ul>.
inline std::string renderHtml(const TokenStream& tokens) {
    std::string out;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const Token& token = tokens[i];
        switch (token.type) {
        case TokenType::Inline:
            renderInline(token.children, out);
            continue;
        case TokenType::CodeBlock:
            out += "<pre><code>" + escapeHtml(token.content) + "</code></pre>\n";
            continue;
        case TokenType::Fence: {
            const std::string_view info = token.info();
            // Only the first word of the info string names the language: "js title" gives "js".
            // With no space or tab, find_first_of returns npos and substr keeps the whole string.
            const std::string_view language = info.substr(0, info.find_first_of(" \t"));
            out += "<pre><code";
            if (!language.empty())
                out += " class=\"language-" + escapeHtml(language) + "\"";
            out += ">" + escapeHtml(token.content) + "</code></pre>\n";
            continue;
        }
        case TokenType::HeadingOpen:
            out += "<h" + std::to_string(token.number) + ">";
            continue;
        case TokenType::HeadingClose:
            out += "</h" + std::to_string(token.number) + ">\n";
            continue;
        // An image standing as a block of its own gets a paragraph around it, and a stream of one
        // token lets renderInline write the tag.
        case TokenType::Image: {
            out += "<p>";
            renderInline(TokenStream{token}, out);
            out += "</p>\n";
            continue;
        }
        default:
            break;
        }
        // Skips only the paragraph's own tags; its text is an inline token, which was handled
        // above.
        if (token.hidden)
            continue;
        const std::string_view tag = blockTag(token);
        if (tag.empty())
            continue;
        const int nesting = tokenNesting(token.type);
        // A tight paragraph renders bare; a block after it still starts on a line of its own.
        if (nesting != -1 && i > 0 && tokens[i - 1].hidden)
            out += "\n";
        out += nesting == -1 ? "</" : "<";
        out += tag;
        // A list that starts at 1 needs no attribute, while one starting at 0 or 3 states its
        // number.
        if (token.type == TokenType::OrderedListOpen && token.number != 1) {
            out += " start=\"" + std::to_string(token.number) + "\"";
        }
        if (token.type == TokenType::TaskItemOpen)
            out += token.flag ? " data-checked=\"true\"" : " data-checked=\"false\"";
        if (token.align != Align::None) {
            out += token.align == Align::Left     ? " align=\"left\""
                   : token.align == Align::Center ? " align=\"center\""
                                                  : " align=\"right\"";
        }
        if (nesting == 0)
            out += " /";
        // A tag ends its line unless its content must follow directly: inline text, a hidden
        // paragraph, or its own closing tag. So an empty item is <li></li> on one line, but an
        // empty blockquote still gets its line break.
        bool lineFeed = true;
        if (nesting == 1 && i + 1 < tokens.size()) {
            const Token& next = tokens[i + 1];
            if (next.type == TokenType::Inline || next.hidden) {
                lineFeed = false;
            } else if (tokenNesting(next.type) == -1 && blockTag(next) == tag && tag != "blockquote") {
                lineFeed = false;
            }
        }
        out += lineFeed ? ">\n" : ">";
    }
    return out;
}

} // namespace tamble::format::markdown::testing
