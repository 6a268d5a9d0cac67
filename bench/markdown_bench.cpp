// How fast a note reads: parseMarkdown (tokens and the document tree) over about 5 MB of generated
// notes, against cmark-gfm (its syntax tree, with the table and strikethrough extensions) and md4c
// (callbacks that do nothing, tables and strikethrough on), all measured in this one run. Each
// parser reads every note in turn; the best of several rounds counts, and the rounds of the three
// are interleaved so a noisy neighbour on the machine hits all of them alike.
//
// Then the inputs that make naive parsers quadratic, at two sizes: the time must grow no faster
// than the text.

#include "core/format/markdown/parse_markdown.hpp"
#include "core/markdown/note_generator.hpp"
#include "core/markdown/pathological_inputs.hpp"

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

void reportScaling() {
    std::printf("\npathological inputs: milliseconds to read at n = 25,000 and 100,000, and their ratio\n"
                "(4 for time growing linearly with the text)\n");
    for (const auto& input : tamble::format::markdown::testing::kPathologicalInputs) {
        const double small = secondsToParse(input.make(25000));
        const double large = secondsToParse(input.make(100000));
        std::printf("%-22s %9.2f %9.2f %7.1f\n", input.name, small * 1e3, large * 1e3, large / small);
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
