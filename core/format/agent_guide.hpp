#pragma once

#include <span>
#include <string>
#include <string_view>

namespace tamble::format {

/// One topic of the agent guide: a file of `.tamble/agents/`, the line that sums it up in the
/// page's topic list, and its text.
struct AgentTopic {
    std::string_view file;
    std::string_view about;
    std::string_view text;
};

/// Which page the guide's template builds.
enum class GuideVariant {
    /// `AGENTS.md` at the top of a vault, pointing at the topic files beside it.
    ForVault,
    /// The page read on its own, with the topics following it.
    ForReading,
};

/// The guide's tag, changed whenever the vault format changes.
inline constexpr std::string_view kAgentGuideDialect = "Dialect 2, Nov 4 2026";
/// The page's heading, by which a vault's `AGENTS.md` is known to hold the guide.
inline constexpr std::string_view kAgentGuideHeading = "# Writing Markdown for tamble";
/// Where the topics live, under the vault's top folder.
inline constexpr std::string_view kAgentTopicFolder = ".tamble/agents";

/// The five topics, in the order the page lists them.
std::span<const AgentTopic> agentTopics();

/// The page's text in either variant.
std::string agentGuidePage(GuideVariant variant);

/// The page for copying and saving: the reading variant followed by every topic.
std::string agentGuideSinglePage();

} // namespace tamble::format
