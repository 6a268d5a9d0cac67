#pragma once

#include "core/base/result.hpp"
#include "core/model/store.hpp"

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct sqlite3;

namespace tamble::vault {

/// A piece of a search hit's text; `hit` marks the words the query found.
struct SnippetPart {
    std::string text;
    bool hit = false;
};

/// One note or entry a search found, best first.
struct SearchHit {
    std::string noteId;
    /// Empty for the note's own text.
    std::string entryId;
    std::vector<SnippetPart> snippet;
};

/// The words a person typed, as an FTS5 query that only ever means "all these words, each as
/// the start of a word": quotes, operators and column names in the text are taken as text.
std::string ftsQueryOf(std::string_view typed);

/// Full-text search over the notes and entries of the model, kept in an FTS5 table of the
/// application's database. The index follows the model: before a search, the notes whose records
/// changed since they were indexed are indexed again and the notes gone leave it. What it indexed
/// stays in the file, so after a start only notes whose text differs from it are indexed again.
class SearchIndex {
  public:
    /// Opens (creating when missing) the index's tables in the database file at `path`.
    static base::Result<std::unique_ptr<SearchIndex>> open(const std::string& path);
    ~SearchIndex();
    SearchIndex(const SearchIndex&) = delete;
    SearchIndex& operator=(const SearchIndex&) = delete;

    /// The notes and entries holding every word of `typed`, best first, at most `limit`.
    base::Result<std::vector<SearchHit>> search(const model::Store& store, std::string_view typed, int limit);

    /// Brings the index up to the model; answers how many notes were indexed again.
    base::Result<int> refresh(const model::Store& store);

  private:
    explicit SearchIndex(sqlite3* db) : db_(db) {}

    // What a note was indexed from: its record and its entries' records, and the hash of the
    // text they gave.
    struct Indexed {
        model::NotePtr note;
        std::vector<model::EntryPtr> entries;
        std::string hash;
    };

    std::optional<std::string> reindex(const model::Note& note, const std::vector<model::EntryPtr>& entries,
                                       Indexed& indexed);
    std::optional<std::string> drop(const std::string& noteId);
    std::optional<std::string> loadHashes();

    sqlite3* db_;
    std::unordered_map<std::string, Indexed> indexed_;
    bool loaded_ = false;
    model::RecordList<model::Entry> lastEntries_;
    model::NoteTree lastNotes_;
};

} // namespace tamble::vault
