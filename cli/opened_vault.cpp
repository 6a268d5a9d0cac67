/*
 * Turns a folder argument into a vault that has been read and can be queried. The path is
 * normalised first, then the engine opens it as a task on its own loop, and the caller has to ask
 * for the failure before relying on the store.
 */
#include "cli/opened_vault.hpp"

#include <cstdio>
#include <filesystem>

namespace tamble::cli {

std::optional<std::string> vaultFolder(const char* argument) {
    std::error_code error;
    const std::filesystem::path path = std::filesystem::absolute(argument, error).lexically_normal();
    if (error || !std::filesystem::is_directory(path, error)) {
        return std::nullopt;
    }
    std::string text = path.string();
    // Normalising "notes/." leaves a slash at the end, which has to go; a lone "/" is kept, as it
    // is the root itself.
    while (text.size() > 1 && text.ends_with('/')) {
        text.pop_back();
    }
    return text;
}

OpenedVault::OpenedVault(const std::string& root) : store_(loop_), engine_({fs_, noHost_}, store_, root) {
    // The log handler is set before the opening is posted, so messages from the opening reach it.
    // Stopping the loop comes last, after the task is queued.
    engine_.onLog([](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); });
    loop_.post([this] { engine_.open(); });
    loop_.stop();
}

std::optional<std::string> OpenedVault::failure() const {
    if (engine_.status().state == vault::VaultStatus::State::Error) {
        return engine_.status().message;
    }
    return std::nullopt;
}

std::unique_ptr<OpenedVault> openVaultNamed(const char* argument) {
    const auto root = vaultFolder(argument);
    if (!root) {
        std::fprintf(stderr, "not a folder: %s\n", argument);
        return nullptr;
    }
    auto opened = std::make_unique<OpenedVault>(*root);
    if (const auto failure = opened->failure()) {
        std::fprintf(stderr, "%s\n", failure->c_str());
        return nullptr;
    }
    return opened;
}

} // namespace tamble::cli
