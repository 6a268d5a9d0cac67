// Runs the CommonMark examples and the GFM table and strikethrough examples through the
// tokenizer and compares the rendered HTML with the committed expectations (see
// tests/fixtures/markdown/tools/generate.mjs for where each expectation comes from).

#include "core/format/markdown/tokenizer.hpp"
#include "core/markdown/html_render.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <map>
#include <set>
#include <string>

namespace tamble::format::markdown {
namespace {

// A missing fixture is recorded as a failure and read as an empty list, so the caller's loop
// simply runs zero times. EXPECT is needed here, because ASSERT cannot be used in a function that
// returns a value.
nlohmann::json readFixture(const std::string& name) {
    std::ifstream in("fixtures/markdown/" + name);
    EXPECT_TRUE(in.good()) << "missing fixture " << name;
    return in.good() ? nlohmann::json::parse(in) : nlohmann::json::array();
}

// Examples the notebook's dialect reads differently from plain CommonMark, by design.
std::map<int, std::string> dialectDifferences() {
    std::map<int, std::string> result;
    for (const auto& entry : readFixture("dialect_differences.json")) {
        result[entry.at("number").get<int>()] = entry.at("reason").get<std::string>();
    }
    return result;
}

struct Tally {
    int passed = 0;
    int total = 0;
};

// Renders each example, compares the HTML character for character and counts the results by
// section. A mismatch fails the test unless its number is in expectedMisses, and the run carries
// on so that one pass reports them all.
void runSuite(const std::string& fixture, Dialect dialect, const std::map<int, std::string>& expectedMisses) {
    std::map<std::string, Tally> sections;
    std::set<int> misses;
    for (const auto& example : readFixture(fixture)) {
        const int number = example.at("number").get<int>();
        const std::string markdown = example.at("markdown").get<std::string>();
        const std::string html = testing::renderHtml(tokenize(markdown, dialect));
        Tally& tally = sections[example.at("section").get<std::string>()];
        ++tally.total;
        if (html == example.at("html").get<std::string>()) {
            ++tally.passed;
            continue;
        }
        // Expected misses are recorded too, because the last loop looks them up here.
        misses.insert(number);
        if (!expectedMisses.contains(number)) {
            ADD_FAILURE() << fixture << " example " << number << "\n--- markdown\n"
                          << markdown << "--- expected\n"
                          << example.at("html").get<std::string>() << "--- got\n"
                          << html;
        }
    }
    Tally all;
    for (const auto& [section, tally] : sections) {
        // Expected misses count as not passed, so a section can show fewer passes than examples
        // while the test succeeds.
        std::printf("  %-40s %3d/%d\n", section.c_str(), tally.passed, tally.total);
        all.passed += tally.passed;
        all.total += tally.total;
    }
    std::printf("  %-40s %3d/%d\n", "all", all.passed, all.total);
    // Keeps the list exact in the other direction: an example listed as different that now matches
    // is a failure as well.
    for (const auto& [number, reason] : expectedMisses) {
        EXPECT_TRUE(misses.contains(number))
            << "example " << number << " now matches; drop it from the list (" << reason << ")";
    }
}

TEST(Conformance, commonmark_examples_match) {
    runSuite("commonmark.json", Dialect::CommonMark, {});
}

TEST(Conformance, gfm_table_and_strikethrough_examples_match) {
    runSuite("gfm.json", Dialect::CommonMark, {});
}

TEST(Conformance, notebook_dialect_differs_only_where_listed) {
    // The same examples as the first test, read in the other dialect; the numbers in the list
    // refer to this fixture.
    runSuite("commonmark.json", Dialect::Notebook, dialectDifferences());
}

} // namespace
} // namespace tamble::format::markdown
