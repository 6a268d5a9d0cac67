/*
 * Pins the wording and structure of a Markdown writing guide: its main page in two variants, its
 * topic texts, and the single page that joins them. The heading checks run a text through a small
 * line scanner and compare the whole list, so a missing, extra or moved section fails. The other
 * checks look for exact stretches of text, or build the expected page from the same functions. The
 * tests share no state and can run in any order.
 */
#include "core/format/agent_guide.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tamble::format {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// The lines of the text that start with "#": its headings, in order.
std::vector<std::string> headings(std::string_view text) {
    std::vector<std::string> found;
    // Inside a code fence a line such as "# note" is sample text and must not count as a heading.
    // A line that opens with three backticks flips this flag.
    bool inFence = false;
    while (!text.empty()) {
        // On a last line without a newline, find gives npos, and substr then takes all that is
        // left.
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        if (line.starts_with("```")) {
            inFence = !inFence;
        } else if (!inFence && line.starts_with("#")) {
            found.emplace_back(line);
        }
        // Emptying the view after an unterminated last line is what ends the loop.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
    return found;
}

TEST(AgentGuide, both_pages_carry_the_same_sections_in_order) {
    const std::vector<std::string> expected{"# Writing Markdown for tamble", "## Never",
                                            "## Choosing the shape", "## Topics", "## Checklist"};
    for (const GuideVariant variant : {GuideVariant::ForVault, GuideVariant::ForReading}) {
        const std::string page = agentGuidePage(variant);
        EXPECT_EQ(headings(page), expected);
        EXPECT_THAT(page, HasSubstr("(Dialect 2, Nov 4 2026.)"));
    }
}

TEST(AgentGuide, the_topic_list_points_into_the_topic_folder_only_in_a_vault) {
    struct Case {
        GuideVariant variant;
        std::string lead;
        std::string prefix;
    };
    const std::vector<Case> cases{
        {GuideVariant::ForVault,
         "Read the one your task needs, in `.tamble/agents/` beside this file. tamble keeps them current; "
         "this "
         "file is yours to edit.",
         ".tamble/agents/"},
        {GuideVariant::ForReading,
         "Each follows below under its own title. In a folder, they're files in `.tamble/agents/`.", ""},
    };
    const std::vector<std::pair<std::string, std::string>> topics{
        {"notes.md", "a note’s frontmatter (tags, colour, recurrence) and its body"},
        {"entries.md", "entries, when to use one, and how to write its header line"},
        {"properties.md", "properties, and laying notes out as tables"},
        {"files.md", "files, sheets, pictures, drawings and Mermaid diagrams"},
        {"calendar.md", "the Calendar folder of a home folder"},
    };
    for (const Case& test : cases) {
        // Lead, blank lines and topics form one string, so they must match as one unbroken
        // stretch, in this order. In a vault the first bullet names ".tamble/agents/notes.md", for
        // reading just "notes.md".
        std::string list = "## Topics\n\n" + test.lead + "\n\n";
        for (const auto& [file, about] : topics) {
            list += "- `" + test.prefix + file + "` — " + about + "\n";
        }
        EXPECT_THAT(agentGuidePage(test.variant), HasSubstr(list));
    }
}

TEST(AgentGuide, each_topic_opens_with_its_title_and_holds_its_sections) {
    const std::vector<std::pair<std::string, std::vector<std::string>>> expected{
        {"notes.md", {"# tamble — Notes", "## Frontmatter", "## The body"}},
        {"entries.md", {"# tamble — Entries", "## When to use one", "## Writing one"}},
        {"properties.md",
         {"# tamble — Properties and tables", "## Declaring a property", "## Values", "## Tables"}},
        {"files.md", {"# tamble — Files, sheets and diagrams", "## Cards", "## Diagrams"}},
        {"calendar.md", {"# tamble — The calendar"}},
    };
    // Fatal on a mismatch, because the loop below uses an index into the expected list on
    // agentTopics() as well.
    ASSERT_EQ(agentTopics().size(), expected.size());
    for (std::size_t topic_idx = 0; topic_idx < expected.size(); ++topic_idx) {
        const AgentTopic& topic = agentTopics()[topic_idx];
        EXPECT_EQ(topic.file, expected[topic_idx].first);
        // The heading list alone would accept text placed before the title; this requires the
        // title to be the very first line.
        EXPECT_THAT(std::string(topic.text), StartsWith(expected[topic_idx].second.front() + "\n"));
        EXPECT_EQ(headings(topic.text), expected[topic_idx].second) << topic.file;
    }
}

TEST(AgentGuide, the_single_page_is_the_reading_page_and_every_topic) {
    std::string expected = agentGuidePage(GuideVariant::ForReading);
    for (const AgentTopic& topic : agentTopics()) {
        expected += "\n" + std::string(topic.text);
    }
    EXPECT_EQ(agentGuideSinglePage(), expected);
    // The bullets keep the bare file names of the reading variant, since the topics follow on the
    // same page.
    EXPECT_THAT(agentGuideSinglePage(), Not(HasSubstr("- `.tamble/agents/notes.md`")));
}

// The page tells agents never to write ids; none of its examples may show one.
TEST(AgentGuide, no_example_writes_an_id) {
    for (const AgentTopic& topic : agentTopics()) {
        EXPECT_THAT(std::string(topic.text), Not(HasSubstr("\nid:"))) << topic.file;
    }
}

} // namespace
} // namespace tamble::format
