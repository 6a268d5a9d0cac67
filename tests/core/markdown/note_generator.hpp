/*
 * Builds Markdown by appending to one string that is passed down through every step. The public
 * note method writes a title and then a run of blocks; block picks a kind by weight and hands over
 * to the matching writer, and these build their lines from text, span and words. Every choice is a
 * draw from the same generator state, so the order of draws decides the result: adding, removing
 * or moving one changes everything after it for that seed. generateNoteCorpus joins whole notes
 * into a larger text.
 */
#pragma once

// Notes as people write them, made up from a seed: headings, paragraphs with emphasis, links,
// hashtags and note links, bullet, ordered and task lists (some nested), tables, code fences,
// quotes, rules and pictures. The same seed always gives the same note on every platform, so the
// round-trip test and the parsing benchmark see the same text from run to run.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tamble::format::markdown::testing {

class NoteGenerator {
  public:
    // The product wraps modulo 2^64, which is well defined for unsigned numbers. As the factor is
    // odd, different seeds give different starting states.
    explicit NoteGenerator(std::uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}

    /// One note of a few blocks to a few dozen.
    std::string note() {
        std::string out;
        out += "# ";
        words(out, 2 + below(4));
        out += "\n\n";
        // Gives 4 to 27 blocks.
        const std::size_t blockCount = 4 + below(24);
        for (std::size_t block_idx = 0; block_idx < blockCount; ++block_idx) {
            block(out);
            // Each block ends its own last line, so this makes a blank line after it. Without it
            // two paragraphs would run together, and a "---" block right under a paragraph would
            // turn that paragraph into a heading.
            out += '\n';
        }
        return out;
    }

  private:
    // Entries are drawn by position, so reordering or resizing any of these tables changes the
    // notes that existing seeds give.
    static constexpr std::array<std::string_view, 48> kWords{
        "the",     "meeting", "notes",   "project", "plan",     "review",  "draft",    "budget",
        "team",    "call",    "with",    "about",   "next",     "week",    "summary",  "ideas",
        "and",     "for",     "from",    "to",      "a",        "release", "design",   "garden",
        "recipe",  "book",    "chapter", "travel",  "morning",  "list",    "question", "answer",
        "follow",  "up",      "on",      "client",  "schedule", "writing", "reading",  "market",
        "quarter", "goals",   "habit",   "tracker", "weekend",  "hiking",  "coffee",   "office"};
    static constexpr std::array<std::string_view, 10> kTags{
        "work", "idea", "todo", "reading", "travel", "health", "project/alpha", "2026-goals", "home", "q3"};
    static constexpr std::array<std::string_view, 8> kNotes{"Roadmap",        "Weekly Review", "Reading List",
                                                            "Trip to Lisbon", "Budget 2026",   "Ideas",
                                                            "Inbox",          "Garden"};
    // The empty entry gives a fence with no language.
    static constexpr std::array<std::string_view, 6> kLanguages{"", "js", "python", "cpp", "sh", "json"};
    // One entry holds a line break of its own, so a single draw can add two lines. No entry
    // contains backticks, which keeps a fence from closing early.
    static constexpr std::array<std::string_view, 8> kCodeLines{
        "const total = items.reduce((sum, item) => sum + item.price, 0);",
        "for (int index = 0; index < count; ++index) {",
        "    values[index] = compute(index) * 2;",
        "}",
        "def greet(name):\n    return f\"Hello, {name}!\"",
        "git commit -m \"Fix the build\" && git push",
        "{\"name\": \"tamble\", \"version\": 2, \"tags\": [\"a\", \"b\"]}",
        "# not a heading inside a fence"};

    // Steps the state by a fixed amount and returns a mixed copy, leaving the state itself
    // unmixed. The overflow in the sums and products is part of the algorithm.
    std::uint64_t next() {
        // splitmix64: small, fast and the same everywhere.
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Gives 0 to bound - 1, and bound must not be zero. The remainder is taken before the cast, so
    // a narrower size_t does not change the outcome.
    std::size_t below(std::size_t bound) { return static_cast<std::size_t>(next() % bound); }

    void words(std::string& out, std::size_t count) {
        for (std::size_t word_idx = 0; word_idx < count; ++word_idx) {
            if (word_idx > 0)
                out += ' ';
            out += kWords[below(kWords.size())];
        }
    }

    /// A span of words, sometimes wrapped in a mark or replaced by a link, tag or note link.
    void span(std::string& out) {
        // Marks that wrap a few words in the same delimiter on both sides.
        static constexpr std::array<std::string_view, 6> kWrappers{"**", "*", "`", "==", "~~", "***"};
        // Of 20 equally likely values, 0 to 5 pick a wrapper, 6 a link, 7 a hashtag, 8 a note
        // link, and the other 11 leave plain words. The numbers 6 to 8 follow on from the size of
        // kWrappers: a seventh wrapper would take over the value for links, so they have to move
        // along with it.
        const std::size_t kind = below(20);
        if (kind < kWrappers.size()) {
            out += kWrappers[kind];
            words(out, 1 + below(3));
            out += kWrappers[kind];
        } else if (kind == 6) {
            out += '[';
            words(out, 1 + below(3));
            out += "](https://example.com/";
            out += kWords[below(kWords.size())];
            out += ')';
        } else if (kind == 7) {
            out += '#';
            out += kTags[below(kTags.size())];
        } else if (kind == 8) {
            out += "[[";
            out += kNotes[below(kNotes.size())];
            // One note link in three gets a label, as in "[[Ideas|next week]]".
            if (below(3) == 0) {
                out += '|';
                words(out, 1 + below(2));
            }
            out += "]]";
        } else {
            words(out, 1 + below(5));
        }
    }

    /// Inline text: spans separated by spaces, ending without punctuation or with a full stop.
    void text(std::string& out, std::size_t spanCount) {
        for (std::size_t span_idx = 0; span_idx < spanCount; ++span_idx) {
            if (span_idx > 0)
                out += below(8) == 0 ? ", " : " ";
            span(out);
        }
        if (below(2) == 0)
            out += '.';
    }

    // Writes 1 to 4 lines with no blank line between them, so they stay one paragraph. The prefix
    // goes on each line, which is how a quote marks all of its lines.
    void paragraph(std::string& out, std::string_view prefix) {
        const std::size_t lineCount = 1 + below(4);
        for (std::size_t line_idx = 0; line_idx < lineCount; ++line_idx) {
            out += prefix;
            text(out, 3 + below(8));
            out += '\n';
        }
    }

    // The kind is drawn once and holds for all 2 to 7 items, while a nested list draws its own.
    void list(std::string& out, std::string_view indent, int depth) {
        const std::size_t kind = below(3);
        const std::size_t itemCount = 2 + below(6);
        for (std::size_t item_idx = 0; item_idx < itemCount; ++item_idx) {
            out += indent;
            std::string marker;
            if (kind == 0)
                marker = "- ";
            else if (kind == 1)
                marker = std::to_string(item_idx + 1) + ". ";
            else
                marker = below(3) == 0 ? "- [x] " : "- [ ] ";
            out += marker;
            text(out, 1 + below(5));
            out += '\n';
            // Lists go at most three deep, at depths 0, 1 and 2. A nested list must be indented to
            // where its parent's content starts: 3 spaces under "1. ", but 2 under "- [ ] ",
            // because the box counts as content and not as part of the marker. Numbers stay below
            // 8, so an ordered marker is always 3 wide.
            if (depth < 2 && below(5) == 0)
                list(out, std::string(indent) + std::string(kind == 1 ? marker.size() : 2, ' '), depth + 1);
        }
    }

    void table(std::string& out) {
        const std::size_t columnCount = 2 + below(3);
        const std::size_t rowCount = 2 + below(6);
        // The extra round is for the delimiter line at index 1. With a rowCount of 2 that gives a
        // header, the delimiter and one body row.
        for (std::size_t row_idx = 0; row_idx < rowCount + 1; ++row_idx) {
            out += '|';
            for (std::size_t column_idx = 0; column_idx < columnCount; ++column_idx) {
                out += ' ';
                if (row_idx == 1) {
                    static constexpr std::array<std::string_view, 4> kAligns{"---", ":--", ":-:", "--:"};
                    out += kAligns[below(kAligns.size())];
                } else {
                    // A span never contains a line break, so a row stays on one line.
                    span(out);
                }
                out += " |";
            }
            out += '\n';
        }
    }

    void fence(std::string& out) {
        out += "```";
        out += kLanguages[below(kLanguages.size())];
        out += '\n';
        const std::size_t lineCount = 1 + below(6);
        for (std::size_t line_idx = 0; line_idx < lineCount; ++line_idx) {
            out += kCodeLines[below(kCodeLines.size())];
            out += '\n';
        }
        out += "```\n";
    }

    // The thresholds are running totals out of 100: 40 paragraphs, 10 headings, 20 lists, 8
    // tables, 8 fences, 9 quotes, 2 rules and 3 pictures. Each branch must end with a line break,
    // as note relies on that for its blank line.
    void block(std::string& out) {
        const std::size_t kind = below(100);
        if (kind < 40) {
            paragraph(out, "");
        } else if (kind < 50) {
            // Two or three hashes, which leaves level 1 to the title.
            out += std::string(2 + below(2), '#');
            out += ' ';
            words(out, 1 + below(5));
            out += '\n';
        } else if (kind < 70) {
            list(out, "", 0);
        } else if (kind < 78) {
            table(out);
        } else if (kind < 86) {
            fence(out);
        } else if (kind < 95) {
            paragraph(out, "> ");
        } else if (kind < 97) {
            out += "---\n";
        } else {
            out += "![";
            words(out, 1 + below(3));
            out += "](assets/photo-";
            out += std::to_string(below(1000));
            out += ".jpg)\n";
        }
    }

    std::uint64_t state_;
};

/// Notes from consecutive seeds, separated by a blank line, until the text holds `bytes`.
inline std::string generateNoteCorpus(std::size_t bytes, std::uint64_t firstSeed = 1) {
    std::string corpus;
    // The spare room is for the last note, which usually runs past the requested size.
    corpus.reserve(bytes + 4096);
    // The size is checked only between notes, so the last one stays whole and the text can end up
    // longer than asked. A request for 0 bytes gives an empty string.
    for (std::uint64_t seed = firstSeed; corpus.size() < bytes; ++seed) {
        corpus += NoteGenerator(seed).note();
        corpus += '\n';
    }
    return corpus;
}

} // namespace tamble::format::markdown::testing
