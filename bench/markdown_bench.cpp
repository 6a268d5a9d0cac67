// How fast a note reads: parseMarkdown (tokens and the document tree) over about 5 MB of generated
// notes, against cmark-gfm (its syntax tree, with the table and strikethrough extensions) and md4c
// (callbacks that do nothing, tables and strikethrough on), all measured in this one run. Each
// parser reads every note in turn; the best of several rounds counts, and the rounds of the three
// are interleaved so a noisy neighbour on the machine hits all of them alike.
//
// Then the inputs that make naive parsers quadratic, at growing sizes: the time per byte must stay
// flat as the input doubles.

#include "core/format/markdown/parse_markdown.hpp"
#include "core/markdown/note_generator.hpp"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>
#include <md4c.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kCorpusBytes = 5 * 1000 * 1000;

/// Keeps the optimiser from dropping a result nobody reads.
volatile std::size_t sink = 0;

std::size_t parseOurs(const std::vector<std::string>& notes) {
    std::size_t blocks = 0;
    for (const std::string& note : notes)
        blocks += tamble::format::markdown::parseMarkdown(note).doc.content.size();
    return blocks;
}

std::size_t parseCmarkGfm(const std::vector<std::string>& notes) {
    cmark_syntax_extension* table = cmark_find_syntax_extension("table");
    cmark_syntax_extension* strikethrough = cmark_find_syntax_extension("strikethrough");
    std::size_t blocks = 0;
    for (const std::string& note : notes) {
        cmark_parser* parser = cmark_parser_new(CMARK_OPT_DEFAULT);
        cmark_parser_attach_syntax_extension(parser, table);
        cmark_parser_attach_syntax_extension(parser, strikethrough);
        cmark_parser_feed(parser, note.data(), note.size());
        cmark_node* doc = cmark_parser_finish(parser);
        for (cmark_node* child = cmark_node_first_child(doc); child; child = cmark_node_next(child))
            ++blocks;
        cmark_node_free(doc);
        cmark_parser_free(parser);
    }
    return blocks;
}

int countBlock(MD_BLOCKTYPE, void*, void* userdata) {
    ++*static_cast<std::size_t*>(userdata);
    return 0;
}
int ignoreBlock(MD_BLOCKTYPE, void*, void*) {
    return 0;
}
int ignoreSpan(MD_SPANTYPE, void*, void*) {
    return 0;
}
int ignoreText(MD_TEXTTYPE, const MD_CHAR*, MD_SIZE, void*) {
    return 0;
}

std::size_t parseMd4c(const std::vector<std::string>& notes) {
    MD_PARSER parser{};
    parser.abi_version = 0;
    parser.flags = MD_FLAG_TABLES | MD_FLAG_STRIKETHROUGH;
    parser.enter_block = countBlock;
    parser.leave_block = ignoreBlock;
    parser.enter_span = ignoreSpan;
    parser.leave_span = ignoreSpan;
    parser.text = ignoreText;
    std::size_t blocks = 0;
    for (const std::string& note : notes)
        md_parse(note.data(), static_cast<MD_SIZE>(note.size()), &parser, &blocks);
    return blocks;
}

double secondsToParse(const std::string& text) {
    const auto start = Clock::now();
    sink = sink + tamble::format::markdown::parseMarkdown(text).doc.content.size();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string repeated(std::string_view piece, std::size_t count) {
    std::string out;
    out.reserve(piece.size() * count);
    for (std::size_t piece_idx = 0; piece_idx < count; ++piece_idx)
        out += piece;
    return out;
}

/// Quotes or lists nested `depth` deep, each level holding a line of text.
std::string nested(std::string_view marker, std::size_t depth) {
    std::string out;
    std::string prefix;
    for (std::size_t level_idx = 0; level_idx < depth; ++level_idx) {
        prefix += marker;
        out += prefix;
        out += "text\n";
    }
    return out;
}

void reportScaling() {
    struct Pathology {
        const char* name;
        std::string (*make)(std::size_t);
    };
    const Pathology pathologies[] = {
        {"'[' x n", [](std::size_t n) { return std::string(n, '['); }},
        {"'*a' x n", [](std::size_t n) { return repeated("*a", n); }},
        {"'_a' x n", [](std::size_t n) { return repeated("_a", n); }},
        {"'[a](' x n", [](std::size_t n) { return repeated("[a](", n); }},
        {"'[[' x n", [](std::size_t n) { return repeated("[[", n); }},
        {"'`' runs", [](std::size_t n) { return repeated("`a``", n); }},
        {"'> ' nested n", [](std::size_t n) { return nested("> ", n / 10); }},
        {"'- ' nested n",
         [](std::size_t n) {
             std::string out;
             for (std::size_t level_idx = 0; level_idx < n / 10; ++level_idx)
                 out += std::string(level_idx * 2, ' ') + "- a\n";
             return out;
         }},
    };
    std::printf("\npathological inputs, microseconds per 1000 units at n = 25k / 50k / 100k:\n");
    for (const Pathology& pathology : pathologies) {
        std::printf("%-18s", pathology.name);
        for (const std::size_t n : {25000u, 50000u, 100000u}) {
            const std::string text = pathology.make(n);
            const double seconds = secondsToParse(text);
            std::printf(" %10.1f", seconds * 1e6 / (static_cast<double>(n) / 1000.0));
        }
        std::printf("\n");
    }
}

struct Contender {
    const char* name;
    std::function<std::size_t(const std::vector<std::string>&)> parse;
    double bestSeconds = 1e30;
};

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;

    std::vector<std::string> notes;
    std::size_t corpusBytes = 0;
    for (std::uint64_t seed = 1; corpusBytes < kCorpusBytes; ++seed) {
        notes.push_back(tamble::format::markdown::testing::NoteGenerator(seed).note());
        corpusBytes += notes.back().size();
    }
    const double megabytes = static_cast<double>(corpusBytes) / 1e6;
    std::printf("corpus: %zu notes, %.2f MB\n", notes.size(), megabytes);

    cmark_gfm_core_extensions_ensure_registered();
    std::vector<Contender> contenders{
        {"tamble parseMarkdown", parseOurs}, {"cmark-gfm", parseCmarkGfm}, {"md4c", parseMd4c}};
    for (Contender& contender : contenders)
        sink = sink + contender.parse(notes); // warm the caches and the allocator
    for (int round_idx = 0; round_idx < rounds; ++round_idx) {
        for (Contender& contender : contenders) {
            const auto start = Clock::now();
            sink = sink + contender.parse(notes);
            const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
            contender.bestSeconds = std::min(contender.bestSeconds, seconds);
        }
    }

    auto throughput = [&](const Contender& contender) { return megabytes / contender.bestSeconds; };
    for (const Contender& contender : contenders)
        std::printf("%-22s %8.1f MB/s  (best of %d: %.1f ms)\n", contender.name, throughput(contender),
                    rounds, contender.bestSeconds * 1e3);
    std::printf("ours / cmark-gfm: %.2f\n", throughput(contenders[0]) / throughput(contenders[1]));
    std::printf("ours / md4c:      %.2f\n", throughput(contenders[0]) / throughput(contenders[2]));
    reportScaling();
    return 0;
}
