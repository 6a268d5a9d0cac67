// Writes a generated vault for the scan benchmark, and checks one: every note file it wrote must
// read back, through the engine's note reader, as the note it meant to write (id, title, tags,
// property keys, entries with their ids, dates and fields). A generator whose headers or
// frontmatter do not read would measure a scan of something else.
//
//   tamble_vault_generate DIR [--notes N] [--megabytes M] [--seed S] [--check]
//   tamble_vault_generate --self-check      (a small vault in a temporary folder, checked)

#include "bench/vault/vault_generator.hpp"

#include "core/format/note_file.hpp"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

namespace {

namespace stdfs = std::filesystem;
using tamble::bench::ExpectedNote;
using tamble::bench::GeneratedVault;

std::string readFile(const stdfs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string stemOf(const std::string& relPath) {
    const std::string name = stdfs::path(relPath).filename().string();
    return name.substr(0, name.size() - 3);
}

/// The differences between what a note file reads as and what the generator meant; empty when none.
std::string differences(const std::string& root, const ExpectedNote& expected,
                        const tamble::format::PropertyNames& propertyNames) {
    tamble::format::NoteReadOptions options;
    options.propertyNames = propertyNames;
    options.filenameStem = stemOf(expected.relPath);
    const tamble::format::ParsedNote parsed =
        tamble::format::readNoteFile(readFile(stdfs::path(root) / expected.relPath), options);
    std::string out;
    auto differ = [&](std::string_view what) { out += std::string(what) + "; "; };
    if (parsed.id != expected.id)
        differ("id");
    if (parsed.title != expected.title)
        differ("title '" + parsed.title + "'");
    if (!expected.validFrontmatter && parsed.frontmatter)
        differ("broken frontmatter was read");
    if (parsed.frontmatter) {
        const auto& tags = parsed.frontmatter->tags;
        if (tags.value_or(std::vector<std::string>{}) != expected.tags)
            differ("tags");
        std::vector<std::string> keys;
        for (const auto& [key, value] : parsed.frontmatter->properties.items())
            keys.push_back(key);
        if (keys != expected.propertyKeys)
            differ("property keys");
    } else if (!expected.tags.empty() || !expected.propertyKeys.empty()) {
        differ("frontmatter");
    }
    if (parsed.entries.size() != expected.entries.size()) {
        differ("entries " + std::to_string(parsed.entries.size()) + " of " +
               std::to_string(expected.entries.size()));
        return out;
    }
    for (std::size_t entry_idx = 0; entry_idx < parsed.entries.size(); ++entry_idx) {
        const auto& entry = parsed.entries[entry_idx];
        const auto& want = expected.entries[entry_idx];
        if (entry.header.id != want.id || entry.header.date != want.date)
            differ("entry " + std::to_string(entry_idx) + " header");
        if ((entry.fields != tamble::format::EntryFields{}) != want.hasFields)
            differ("entry " + std::to_string(entry_idx) + " fields");
    }
    return out;
}

/// Reads every generated note back; answers the number of notes that differ.
std::size_t check(const std::string& root, const GeneratedVault& vault) {
    const tamble::format::PropertyNames propertyNames(vault.propertyNames);
    std::size_t failures = 0;
    for (const ExpectedNote& note : vault.notes) {
        const std::string found = differences(root, note, propertyNames);
        if (!found.empty() && ++failures <= 20)
            std::fprintf(stderr, "%s: %s\n", note.relPath.c_str(), found.c_str());
    }
    return failures;
}

int usage() {
    std::fprintf(stderr, "usage: tamble_vault_generate DIR [--notes N] [--megabytes M] [--seed S] [--check]\n"
                         "       tamble_vault_generate --self-check\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    tamble::bench::VaultShape shape;
    std::string root;
    bool checkAfter = false;
    bool selfCheck = false;
    for (int arg_idx = 1; arg_idx < argc; ++arg_idx) {
        const std::string_view arg = argv[arg_idx];
        const bool hasValue = arg_idx + 1 < argc;
        if (arg == "--notes" && hasValue) {
            shape.noteCount = std::strtoull(argv[++arg_idx], nullptr, 10);
        } else if (arg == "--megabytes" && hasValue) {
            shape.totalBytes = std::strtoull(argv[++arg_idx], nullptr, 10) * 1'000'000;
        } else if (arg == "--seed" && hasValue) {
            shape.seed = std::strtoull(argv[++arg_idx], nullptr, 10);
        } else if (arg == "--check") {
            checkAfter = true;
        } else if (arg == "--self-check") {
            selfCheck = true;
        } else if (!arg.empty() && arg[0] != '-' && root.empty()) {
            root = arg;
        } else {
            return usage();
        }
    }
    if (selfCheck) {
        // Small, but large enough for every kind of file: folders, calendar, broken YAML, copies.
        shape.noteCount = 120;
        shape.totalBytes = 400'000;
        char pattern[] = "/tmp/tamble-vault-check-XXXXXX";
        if (::mkdtemp(pattern) == nullptr)
            return 1;
        root = pattern;
        checkAfter = true;
    }
    if (root.empty() || shape.noteCount == 0)
        return usage();

    std::string error;
    const std::optional<GeneratedVault> vault = tamble::bench::generateVault(root, shape, error);
    if (!vault) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::printf("generated %zu notes (%zu entries) in %zu folders, %.1f MB of notes; the first scan writes "
                "%zu id(s)\n",
                vault->notes.size(), vault->entryCount, vault->folderCount,
                static_cast<double>(vault->noteBytes) / 1e6, vault->idsToWrite);
    int status = 0;
    if (checkAfter) {
        const std::size_t failures = check(root, *vault);
        std::printf("check: %zu of %zu notes read as written\n", vault->notes.size() - failures,
                    vault->notes.size());
        status = failures == 0 ? 0 : 1;
    }
    if (selfCheck)
        stdfs::remove_all(root);
    return status;
}
