#pragma once

// A vault as people keep one, made up from a seed: nested folders with their folder notes, notes
// with varied frontmatter (ids on most, titles, tags, emoji, colours, property values, foreign
// keys, links, recurrence), bodies of headings, paragraphs, lists, tables, code, quotes, links,
// note links and hashtags, entries in the system's dialect (dividers, header lines, fields), a
// calendar folder, cards and pictures of files in `assets/`, and the `.tamble/` registries. The
// same seed always gives the same vault, byte for byte.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tamble::bench {

struct VaultShape {
    /// Note files (`.md`) in the vault, folder notes and calendar files included.
    std::size_t noteCount = 10'000;
    /// The notes' text in total, roughly.
    std::size_t totalBytes = 50'000'000;
    std::uint64_t seed = 1;
};

/// What a generated entry's header line says.
struct ExpectedEntry {
    std::optional<std::string> id;
    /// "YYYY-MM-DD", or empty for an undated entry.
    std::string date;
    bool hasFields = false;
};

/// What reading a generated note file must give.
struct ExpectedNote {
    /// Vault-relative, `/`-separated.
    std::string relPath;
    std::string title;
    /// Nothing when the file carries no id (new notes, calendar files, broken frontmatter).
    std::optional<std::string> id;
    /// False when the frontmatter is deliberately broken YAML.
    bool validFrontmatter = true;
    std::vector<std::string> tags;
    std::vector<std::string> propertyKeys;
    std::vector<ExpectedEntry> entries;
};

/// What was written, for the summary and the self-check.
struct GeneratedVault {
    std::vector<ExpectedNote> notes;
    std::size_t folderCount = 0;
    std::size_t noteBytes = 0;
    std::size_t entryCount = 0;
    /// Files the first scan must give an id: notes without one, copies, missing folder notes.
    std::size_t idsToWrite = 0;
    /// The property names `.tamble/properties.json` declares.
    std::vector<std::string> propertyNames;
};

/// Writes the vault into `root`, which must be an empty or missing folder. Answers nothing and
/// sets `error` when a file cannot be written.
std::optional<GeneratedVault> generateVault(const std::string& root, const VaultShape& shape,
                                            std::string& error);

} // namespace tamble::bench
