// Reading takes work in proportion to the text, on the inputs that make naive parsers
// quadratic: the reader's step count on four times the text stays within five times the count
// on the text (the slack covers fixed costs). Steps, not seconds, so the test holds on a busy
// machine; the benchmark reports the times.

#include "core/format/markdown/parse_markdown.hpp"
#include "core/format/markdown/reading_steps.hpp"
#include "core/markdown/pathological_inputs.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace tamble::format::markdown {
namespace {

constexpr std::size_t kSmall = 20000;
constexpr std::uint64_t kMaxGrowth = 5;

std::uint64_t stepsToRead(const std::string& text) {
    readingSteps = 0;
    const ParsedMarkdown parsed = parseMarkdown(text);
    EXPECT_FALSE(parsed.doc.content.empty());
    return readingSteps;
}

TEST(ReadingScale, work_grows_with_the_text_on_pathological_inputs) {
    for (const auto& input : testing::kPathologicalInputs) {
        const std::string small = input.make(kSmall);
        const std::string large = input.make(4 * kSmall);
        const std::uint64_t smallSteps = stepsToRead(small);
        const std::uint64_t largeSteps = stepsToRead(large);
        // Every input makes the reader look at each of its bytes at least once.
        EXPECT_GE(smallSteps, small.size()) << input.name;
        EXPECT_LE(largeSteps, kMaxGrowth * smallSteps)
            << input.name << ": " << smallSteps << " steps for " << small.size() << " bytes, " << largeSteps
            << " for " << large.size();
    }
}

} // namespace
} // namespace tamble::format::markdown
