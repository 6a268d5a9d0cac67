#pragma once

#include "core/platform/fs_result.hpp"
#include "core/platform/shell.hpp"
#include "core/vault/vault_engine.hpp"

#include <string>
#include <string_view>

namespace tamble::vault {

/// Whether topics are written into a vault that has no topic folder yet.
enum class TopicFolder {
    /// Create the folder: the person asked for the guide.
    Create,
    /// Leave a vault without the folder alone: the guide was never added, or it was taken away.
    OnlyIfThere,
};

/// Writes each topic file of `.tamble/agents/` that is missing or differs from the guide's text;
/// answers how many were written.
platform::FsResult<int> refreshAgentTopics(platform::FileSystem& fs, std::string_view root,
                                           TopicFolder folder);

/// What adding the guide to a vault did, and what the person is told about it.
struct AgentGuideAdded {
    enum class Outcome {
        /// `AGENTS.md` was written, or the page appended to the person's own.
        Written,
        /// `AGENTS.md` holds the guide already; only topics were brought up to date.
        AlreadyThere,
        /// `AGENTS.md` holds a guide from before the topic folder; it was left as it is.
        OlderGuide,
        Failed,
    };
    Outcome outcome = Outcome::Failed;
    VaultNotice notice;
};

/// Writes the guide into a vault: the topics, and the page as `AGENTS.md` at the top unless that
/// file holds the guide already. `vaultName` names the vault in what the person is told.
AgentGuideAdded addAgentGuide(platform::FileSystem& fs, std::string_view root, std::string_view vaultName);

} // namespace tamble::vault
