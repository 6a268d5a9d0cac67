/*
 * Checks how the agent guide is put into a vault folder: the page in AGENTS.md and the topic files
 * under .tamble/agents/. Each case builds a throwaway vault on the real disk, puts it into a
 * starting state, calls addAgentGuide or refreshAgentTopics, then compares the files and the
 * returned outcome. Expected page and topic texts come from the format library, so rewording the
 * guide needs no change here, while the notices and topic counts are spelled out by hand. The last
 * test swaps in a disk that refuses writes to cover the failure path.
 */
#include "core/vault/agent_guide_files.hpp"

#include "core/format/agent_guide.hpp"
#include "tests/core/vault/vault_test_support.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tamble::vault {
namespace {

using testing::TempVault;

// Built by the same generator the guide comes from, so the cases below check where the page lands
// and what surrounds it, not its wording.
const std::string kVaultPage = format::agentGuidePage(format::GuideVariant::ForVault);

// Compares by the format library's list, so a missing or altered topic fails, but an extra file in
// the folder goes unnoticed.
void expectTopicsCurrent(const TempVault& vault) {
    for (const format::AgentTopic& topic : format::agentTopics()) {
        EXPECT_EQ(vault.read(".tamble/agents/" + std::string(topic.file)), topic.text) << topic.file;
    }
}

TEST(AgentGuideFiles, adding_writes_or_leaves_the_page_by_what_agents_md_holds) {
    struct Case {
        const char* what;
        std::optional<std::string> before;
        // A topic file edited by hand before the add, to be brought back.
        bool topicEdited;
        AgentGuideAdded::Outcome outcome;
        VaultNotice notice;
        // The whole of AGENTS.md afterwards, byte for byte. Trailing blank lines of an existing
        // page are cut to one before the guide: "Be brief.\n\n  \n" becomes "Be brief.\n\n" plus
        // the guide, and a page of just "\n" becomes the guide alone.
        std::string after;
    };
    // Stands for a page holding an earlier guide: it must come back unchanged, yet the topic files
    // are still written.
    const std::string olderGuide = "# Writing Markdown for tamble\n\nEverything inline.\n";
    const std::vector<Case> cases{
        {"no page",
         std::nullopt,
         false,
         AgentGuideAdded::Outcome::Written,
         {"AGENTS.md written", "Notes, with its topics in .tamble/agents/"},
         kVaultPage},
        {"the person's own page",
         "# My rules\n\nBe brief.\n\n  \n",
         false,
         AgentGuideAdded::Outcome::Written,
         {"AGENTS.md written", "Notes, with its topics in .tamble/agents/"},
         "# My rules\n\nBe brief.\n\n" + kVaultPage},
        {"an empty page",
         "\n",
         false,
         AgentGuideAdded::Outcome::Written,
         {"AGENTS.md written", "Notes, with its topics in .tamble/agents/"},
         kVaultPage},
        {"the guide, without its topics",
         "Mine.\n\n" + kVaultPage,
         false,
         AgentGuideAdded::Outcome::AlreadyThere,
         {"Already there", "AGENTS.md in Notes has the guide; 5 topic file(s) brought up to date."},
         "Mine.\n\n" + kVaultPage},
        {"the guide with a topic edited",
         kVaultPage,
         true,
         AgentGuideAdded::Outcome::AlreadyThere,
         {"Already there", "AGENTS.md in Notes has the guide; 1 topic file(s) brought up to date."},
         kVaultPage},
        {"the older guide",
         olderGuide,
         false,
         AgentGuideAdded::Outcome::OlderGuide,
         {"AGENTS.md has the older guide",
          "Delete tamble's section from AGENTS.md in Notes and Add again for the "
          "new one. The topics are in .tamble/agents/."},
         olderGuide},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        TempVault vault;
        platform::DiskFileSystem fs;
        // nullopt leaves AGENTS.md absent, which is a different start from the blank page "\n".
        if (test.before) {
            vault.write("AGENTS.md", *test.before);
        }
        // All topics are written first so that just one is out of date; without this step the
        // notice would count 5 files, not 1.
        if (test.topicEdited) {
            ASSERT_TRUE(refreshAgentTopics(fs, vault.root(), TopicFolder::Create));
            vault.write(".tamble/agents/entries.md", "my own notes on entries\n");
        }
        const AgentGuideAdded added = addAgentGuide(fs, vault.root(), "Notes");
        EXPECT_EQ(added.outcome, test.outcome);
        EXPECT_EQ(added.notice, test.notice);
        EXPECT_EQ(vault.read("AGENTS.md"), test.after);
        expectTopicsCurrent(vault);
    }
}

TEST(AgentGuideFiles, adding_twice_leaves_the_page_alone) {
    TempVault vault;
    platform::DiskFileSystem fs;
    vault.write("AGENTS.md", "# House rules\n");
    ASSERT_EQ(addAgentGuide(fs, vault.root(), "Notes").outcome, AgentGuideAdded::Outcome::Written);
    const std::string once = vault.read("AGENTS.md");
    const AgentGuideAdded again = addAgentGuide(fs, vault.root(), "Notes");
    EXPECT_EQ(again.outcome, AgentGuideAdded::Outcome::AlreadyThere);
    // No topic count here, unlike the cases above: the first add left the topics current, so the
    // second had none to rewrite.
    EXPECT_EQ(again.notice.description, "AGENTS.md in Notes has the guide.");
    EXPECT_EQ(vault.read("AGENTS.md"), once);
}

TEST(AgentGuideFiles, refreshing_writes_only_the_topics_that_differ) {
    struct Case {
        const char* what;
        TopicFolder folder;
        bool folderThere;
        std::vector<std::string> edited;
        std::vector<std::string> removed;
        // The number of files written, not of topics checked: one edited and one removed give 2,
        // and a folder already current gives 0.
        int written;
        bool folderAfter;
    };
    // The 5s are the full set of topics, and the last case names them all, so adding or dropping a
    // topic means updating both, along with the notice above.
    const std::vector<Case> cases{
        {"no folder, only if there", TopicFolder::OnlyIfThere, false, {}, {}, 0, false},
        {"no folder, asked for", TopicFolder::Create, false, {}, {}, 5, true},
        {"all current", TopicFolder::OnlyIfThere, true, {}, {}, 0, true},
        {"one edited, one removed", TopicFolder::OnlyIfThere, true, {"notes.md"}, {"calendar.md"}, 2, true},
        {"every one edited",
         TopicFolder::OnlyIfThere,
         true,
         {"notes.md", "entries.md", "properties.md", "files.md", "calendar.md"},
         {},
         5,
         true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        TempVault vault;
        platform::DiskFileSystem fs;
        if (test.folderThere) {
            ASSERT_TRUE(refreshAgentTopics(fs, vault.root(), TopicFolder::Create));
        }
        for (const std::string& file : test.edited) {
            vault.write(".tamble/agents/" + file, "edited by hand\n");
        }
        for (const std::string& file : test.removed) {
            std::filesystem::remove(vault.path(".tamble/agents/" + file));
        }
        const auto written = refreshAgentTopics(fs, vault.root(), test.folder);
        ASSERT_TRUE(written);
        EXPECT_EQ(written.value(), test.written);
        EXPECT_EQ(vault.exists(".tamble/agents"), test.folderAfter);
        // Without the folder there are no topic files to compare.
        if (test.folderAfter) {
            expectTopicsCurrent(vault);
        }
        // Refreshing touches the topics alone and must not create the page.
        EXPECT_FALSE(vault.exists("AGENTS.md"));
    }
}

// The disk, with every write refused.
class RefusingDisk : public platform::DiskFileSystem {
  public:
    // Only writing is overridden; reads and lookups still reach the real disk, so the existing
    // page is found as usual.
    platform::FsResult<platform::Done> writeText(const std::string& path, const std::string&) override {
        return platform::FsError{"IOError", "the disk is full", path};
    }
};

TEST(AgentGuideFiles, a_failed_write_is_told_and_leaves_the_page) {
    TempVault vault;
    RefusingDisk fs;
    // The helper isn't given the refusing disk, so this setup write succeeds.
    vault.write("AGENTS.md", "# House rules\n");
    const AgentGuideAdded added = addAgentGuide(fs, vault.root(), "Notes");
    EXPECT_EQ(added.outcome, AgentGuideAdded::Outcome::Failed);
    // The reason after the colon is the message of the FsError above, passed on to the person.
    EXPECT_EQ(added.notice.description, "Writing AGENTS.md into Notes failed: the disk is full");
    EXPECT_EQ(vault.read("AGENTS.md"), "# House rules\n");
}

} // namespace
} // namespace tamble::vault
