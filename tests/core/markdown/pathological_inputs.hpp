#pragma once

// Inputs that make naive Markdown parsers take time growing faster than the text: long runs of
// openers nobody closes, code span openers of many lengths, brackets nested or never closed,
// quotes and lists nested as deep as the parser lets them. Each generator gives a text whose
// size grows in proportion to `n`, so the work to read it must too. The scaling test counts the
// parser's steps on them; the benchmark times them.

#include <cstddef>
#include <string>
#include <string_view>

namespace tamble::format::markdown::testing {

struct PathologicalInput {
    const char* name;
    std::string (*make)(std::size_t n);
};

inline std::string repeated(std::string_view piece, std::size_t count) {
    std::string out;
    out.reserve(piece.size() * count);
    for (std::size_t piece_idx = 0; piece_idx < count; ++piece_idx)
        out += piece;
    return out;
}

/// Lines holding `marker` repeated 0, 1, 2 … up to 199 times before `text`, over and over:
/// nesting that climbs as deep as it goes and falls back, `n` lines in all.
inline std::string climbingLines(std::string_view marker, std::string_view text, std::size_t n) {
    std::string out;
    for (std::size_t line_idx = 0; line_idx < n; ++line_idx) {
        out += repeated(marker, line_idx % 200);
        out += text;
    }
    return out;
}

/// Backtick runs of every length from 1 up, each followed by a letter, about `n` bytes: an opener
/// of each length that no later run closes.
inline std::string growingBacktickRuns(std::size_t n) {
    std::string out;
    for (std::size_t length = 1; out.size() < n; ++length) {
        out.append(length, '`');
        out += 'a';
    }
    return out;
}

inline constexpr PathologicalInput kPathologicalInputs[] = {
    {"open brackets", [](std::size_t n) { return std::string(n, '['); }},
    {"star a", [](std::size_t n) { return repeated("*a", n); }},
    {"underscore a", [](std::size_t n) { return repeated("_a", n); }},
    {"double star a", [](std::size_t n) { return repeated("**a", n); }},
    {"stars around a", [](std::size_t n) { return std::string(n, '*') + "a" + std::string(n, '*'); }},
    {"link openers", [](std::size_t n) { return repeated("[a](", n); }},
    {"image openers", [](std::size_t n) { return repeated("![", n); }},
    {"angle brackets", [](std::size_t n) { return std::string(n, '<'); }},
    {"angle a", [](std::size_t n) { return repeated("<a", n); }},
    {"closing brackets", [](std::size_t n) { return repeated("a]", n); }},
    {"double brackets", [](std::size_t n) { return repeated("[[", n); }},
    {"mention openers", [](std::size_t n) { return repeated("[@", n); }},
    {"nested brackets", [](std::size_t n) { return std::string(n, '[') + "a" + std::string(n, ']'); }},
    {"nested links", [](std::size_t n) { return std::string(n, '[') + "a" + repeated("](b)", n); }},
    {"emphasis in links", [](std::size_t n) { return repeated("*a[b*](c)", n); }},
    {"ampersands", [](std::size_t n) { return std::string(n, '&'); }},
    {"entity openers", [](std::size_t n) { return repeated("&#1", n); }},
    {"hashes", [](std::size_t n) { return repeated(" #a", n); }},
    {"backtick pairs", [](std::size_t n) { return repeated("`a``", n); }},
    {"growing backtick runs", growingBacktickRuns},
    {"quote markers", [](std::size_t n) { return std::string(n, '>') + " a"; }},
    {"list markers", [](std::size_t n) { return repeated("- ", n) + "a"; }},
    {"climbing quotes", [](std::size_t n) { return climbingLines("> ", "a\n", n / 100); }},
    {"climbing lists", [](std::size_t n) { return climbingLines("  ", "- a\n", n / 100); }},
    {"climbing list items", [](std::size_t n) { return climbingLines("- ", "a\n", n / 100); }},
    {"row of pipes", [](std::size_t n) { return "a|b\n-|-\n" + std::string(n, '|'); }},
    {"wide table",
     [](std::size_t n) {
         return repeated("|a", n / 4) + "\n" + repeated("|-", n / 4) + "\n" + repeated("x\n", 8);
     }},
};

} // namespace tamble::format::markdown::testing
