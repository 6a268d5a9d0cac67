/*
 * Puts the agent guide into a vault as topic files in their own folder and a page in AGENTS.md.
 * addAgentGuide reads the existing page, refreshes the topics, and only then decides whether to
 * write the page, while refreshAgentTopics can also run alone. The first file system error ends
 * the work; refreshAgentTopics returns it, and addAgentGuide turns it into a notice.
 */
#include "core/vault/agent_guide_files.hpp"

#include "core/format/agent_guide.hpp"

namespace tamble::vault {

namespace {

// Adds a slash only when the root lacks one, so "/v" and "/v/" both give "/v/AGENTS.md".
std::string underRoot(std::string_view root, std::string_view relative) {
    std::string path(root);
    if (!path.ends_with('/')) {
        path.push_back('/');
    }
    return path.append(relative);
}

// A file that is not there is an empty optional, not an error, so callers can tell it from a file
// with no text.
platform::FsResult<std::optional<std::string>> readIfThere(platform::FileSystem& fs,
                                                           const std::string& path) {
    auto there = fs.exists(path);
    if (!there) {
        return there.error();
    }
    if (!there.value()) {
        return std::optional<std::string>();
    }
    auto text = fs.readText(path);
    if (!text) {
        return text.error();
    }
    return std::optional<std::string>(std::move(text).value());
}

std::string withoutTrailingSpace(std::string text) {
    const std::size_t end = text.find_last_not_of(" \t\r\n");
    // Text of nothing but white space has no last position to keep, so it becomes empty.
    text.resize(end == std::string::npos ? 0 : end + 1);
    return text;
}

AgentGuideAdded writeFailed(std::string_view vaultName, const platform::FsError& error) {
    return {AgentGuideAdded::Outcome::Failed,
            {"Couldn’t add the guide",
             "Writing AGENTS.md into " + std::string(vaultName) + " failed: " + error.message}};
}

} // namespace

platform::FsResult<int> refreshAgentTopics(platform::FileSystem& fs, std::string_view root,
                                           TopicFolder folder) {
    const std::string topicFolder = underRoot(root, format::kAgentTopicFolder);
    // Without the folder the answer is 0, the same as when each topic is already current.
    if (folder == TopicFolder::OnlyIfThere) {
        auto there = fs.exists(topicFolder);
        if (!there) {
            return there.error();
        }
        if (!there.value()) {
            return 0;
        }
    }
    // Reached for an existing folder as well, so mkdir has to succeed on one.
    if (auto made = fs.mkdir(topicFolder); !made) {
        return made.error();
    }
    int written = 0;
    for (const format::AgentTopic& topic : format::agentTopics()) {
        const std::string path = topicFolder + "/" + std::string(topic.file);
        auto current = readIfThere(fs, path);
        if (!current) {
            return current.error();
        }
        // An absent file compares unequal to any text, so it is written like a changed one. Edits
        // made to a topic file are overwritten, and a matching file is left untouched.
        if (current.value() == topic.text) {
            continue;
        }
        // Topics written before a failure stay; a later run skips them because they match, and
        // carries on with the rest.
        if (auto wrote = fs.writeText(path, std::string(topic.text)); !wrote) {
            return wrote.error();
        }
        ++written;
    }
    return written;
}

AgentGuideAdded addAgentGuide(platform::FileSystem& fs, std::string_view root, std::string_view vaultName) {
    const std::string pagePath = underRoot(root, "AGENTS.md");
    // Read before anything is written, so a page that cannot be read leaves the vault as it was.
    auto existing = readIfThere(fs, pagePath);
    if (!existing) {
        return writeFailed(vaultName, existing.error());
    }
    // Topics go first, so the page is not added unless they are in place. They are refreshed even
    // when the page turns out to hold a guide already.
    auto topics = refreshAgentTopics(fs, root, TopicFolder::Create);
    if (!topics) {
        return writeFailed(vaultName, topics.error());
    }
    const std::string name(vaultName);
    const std::optional<std::string>& old = existing.value();
    // The heading counts wherever it stands in the file, and finding it means AGENTS.md is not
    // written.
    if (old && old->find(format::kAgentGuideHeading) != std::string::npos) {
        // A page from before the topics lived in their own folder holds everything inline; it is
        // the person's file now, so they take the old section out themselves.
        if (old->find(format::kAgentTopicFolder) == std::string::npos) {
            return {AgentGuideAdded::Outcome::OlderGuide,
                    {"AGENTS.md has the older guide", "Delete tamble's section from AGENTS.md in " + name +
                                                          " and Add again for the new one. The topics are in "
                                                          ".tamble/agents/."}};
        }
        std::string description = "AGENTS.md in " + name + " has the guide";
        if (topics.value() > 0) {
            description += "; " + std::to_string(topics.value()) + " topic file(s) brought up to date";
        }
        return {AgentGuideAdded::Outcome::AlreadyThere, {"Already there", description + "."}};
    }
    const std::string page = format::agentGuidePage(format::GuideVariant::ForVault);
    // Cutting the trailing white space leaves exactly one blank line between the person's text and
    // the page. A file that is missing or holds only white space becomes the page alone.
    const std::string kept = old ? withoutTrailingSpace(*old) : std::string();
    const std::string text = kept.empty() ? page : kept + "\n\n" + page;
    if (auto wrote = fs.writeText(pagePath, text); !wrote) {
        return writeFailed(vaultName, wrote.error());
    }
    return {AgentGuideAdded::Outcome::Written,
            {"AGENTS.md written", name + ", with its topics in .tamble/agents/"}};
}

} // namespace tamble::vault
