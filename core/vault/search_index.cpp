#include "core/vault/search_index.hpp"

#include "core/base/content_hash.hpp"
#include "core/format/note_file.hpp"
#include "core/model/local_storage.hpp"

#include <sqlite3.h>

#include <unordered_set>

namespace tamble::vault {

namespace {

// Prepared statements are finalised on every path, including the early ones.
struct Statement {
    sqlite3_stmt* handle = nullptr;
    ~Statement() { sqlite3_finalize(handle); }
};

// Marks around the words a snippet shows found; no text the index holds carries them.
constexpr char kHitStart = '\x01';
constexpr char kHitEnd = '\x02';

std::string columnText(sqlite3_stmt* statement, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    return std::string(text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(statement, column)));
}

void bindText(sqlite3_stmt* statement, int index, std::string_view text) {
    sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

// The text the index keeps, without the marks snippets use.
std::string indexable(std::string text) {
    std::erase_if(text, [](char c) { return c == kHitStart || c == kHitEnd; });
    return text;
}

std::vector<SnippetPart> snippetParts(const std::string& marked) {
    std::vector<SnippetPart> parts;
    bool hit = false;
    std::string text;
    const auto flush = [&] {
        if (!text.empty()) {
            parts.push_back(SnippetPart{std::move(text), hit});
            text.clear();
        }
    };
    for (const char c : marked) {
        if (c == kHitStart || c == kHitEnd) {
            flush();
            hit = c == kHitStart;
        } else {
            text += c;
        }
    }
    flush();
    return parts;
}

// The rows a note gives: its title with its own text, then each entry's label with its text.
struct Row {
    std::string entryId;
    std::string title;
    std::string body;
};

std::vector<Row> rowsOf(const model::Note& note, const std::vector<model::EntryPtr>& entries) {
    std::vector<Row> rows;
    rows.push_back(Row{"", indexable(note.title),
                       note.content ? indexable(format::plainBodyText(*note.content)) : std::string()});
    for (const model::EntryPtr& entry : entries) {
        rows.push_back(Row{entry->id, indexable(entry->label.value_or("")),
                           indexable(format::plainBodyText(entry->content))});
    }
    return rows;
}

std::string hashOf(const std::vector<Row>& rows) {
    std::string all;
    for (const Row& row : rows) {
        all += row.entryId + '\x1f' + row.title + '\x1f' + row.body + '\x1e';
    }
    return base::contentHash(std::string_view(all));
}

bool sameEntries(const std::vector<model::EntryPtr>& left, const std::vector<model::EntryPtr>& right) {
    return left.size() == right.size() && std::equal(left.begin(), left.end(), right.begin());
}

bool sameTree(const model::NoteTree& left, const model::NoteTree& right) {
    return left.size() == right.size() && std::equal(left.begin(), left.end(), right.begin());
}

} // namespace

std::string ftsQueryOf(std::string_view typed) {
    std::string query;
    std::size_t at = 0;
    while (at < typed.size()) {
        while (at < typed.size() && std::isspace(static_cast<unsigned char>(typed[at]))) {
            ++at;
        }
        std::size_t end = at;
        while (end < typed.size() && !std::isspace(static_cast<unsigned char>(typed[end]))) {
            ++end;
        }
        const std::string_view word = typed.substr(at, end - at);
        at = end;
        // A word of punctuation alone finds nothing and would make an empty phrase.
        const bool hasLetters = std::any_of(word.begin(), word.end(), [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) || static_cast<unsigned char>(c) >= 0x80;
        });
        if (!hasLetters) {
            continue;
        }
        std::string quoted = "\"";
        for (const char c : word) {
            quoted += c;
            if (c == '"') {
                quoted += '"';
            }
        }
        query += (query.empty() ? "" : " ") + quoted + "\"*";
    }
    return query;
}

base::Result<std::unique_ptr<SearchIndex>> SearchIndex::open(const std::string& path) {
    auto db = model::openDatabase(
        path,
        "CREATE VIRTUAL TABLE IF NOT EXISTS search_text USING fts5(note_id UNINDEXED, entry_id UNINDEXED, "
        "title, body, tokenize = 'unicode61 remove_diacritics 2');"
        "CREATE TABLE IF NOT EXISTS search_notes (note_id TEXT PRIMARY KEY, hash TEXT NOT NULL);");
    if (!db) {
        return base::Error{db.error()};
    }
    return std::unique_ptr<SearchIndex>(new SearchIndex(db.value()));
}

SearchIndex::~SearchIndex() {
    sqlite3_close(db_);
}

std::optional<std::string> SearchIndex::loadHashes() {
    Statement statement;
    if (sqlite3_prepare_v2(db_, "SELECT note_id, hash FROM search_notes", -1, &statement.handle, nullptr) !=
        SQLITE_OK) {
        return std::string(sqlite3_errmsg(db_));
    }
    while (sqlite3_step(statement.handle) == SQLITE_ROW) {
        indexed_[columnText(statement.handle, 0)].hash = columnText(statement.handle, 1);
    }
    return std::nullopt;
}

std::optional<std::string> SearchIndex::drop(const std::string& noteId) {
    for (const char* sql :
         {"DELETE FROM search_text WHERE note_id = ?1", "DELETE FROM search_notes WHERE note_id = ?1"}) {
        Statement statement;
        if (sqlite3_prepare_v2(db_, sql, -1, &statement.handle, nullptr) != SQLITE_OK) {
            return std::string(sqlite3_errmsg(db_));
        }
        bindText(statement.handle, 1, noteId);
        if (sqlite3_step(statement.handle) != SQLITE_DONE) {
            return std::string(sqlite3_errmsg(db_));
        }
    }
    return std::nullopt;
}

std::optional<std::string>
SearchIndex::reindex(const model::Note& note, const std::vector<model::EntryPtr>& entries, Indexed& indexed) {
    const std::vector<Row> rows = rowsOf(note, entries);
    const std::string hash = hashOf(rows);
    if (hash == indexed.hash) {
        return std::nullopt;
    }
    if (auto failed = drop(note.id)) {
        return failed;
    }
    Statement insert;
    if (sqlite3_prepare_v2(db_,
                           "INSERT INTO search_text (note_id, entry_id, title, body) VALUES (?1, ?2, ?3, ?4)",
                           -1, &insert.handle, nullptr) != SQLITE_OK) {
        return std::string(sqlite3_errmsg(db_));
    }
    for (const Row& row : rows) {
        if (row.title.empty() && row.body.empty()) {
            continue;
        }
        sqlite3_reset(insert.handle);
        bindText(insert.handle, 1, note.id);
        bindText(insert.handle, 2, row.entryId);
        bindText(insert.handle, 3, row.title);
        bindText(insert.handle, 4, row.body);
        if (sqlite3_step(insert.handle) != SQLITE_DONE) {
            return std::string(sqlite3_errmsg(db_));
        }
    }
    Statement remember;
    if (sqlite3_prepare_v2(db_, "INSERT OR REPLACE INTO search_notes (note_id, hash) VALUES (?1, ?2)", -1,
                           &remember.handle, nullptr) != SQLITE_OK) {
        return std::string(sqlite3_errmsg(db_));
    }
    bindText(remember.handle, 1, note.id);
    bindText(remember.handle, 2, hash);
    if (sqlite3_step(remember.handle) != SQLITE_DONE) {
        return std::string(sqlite3_errmsg(db_));
    }
    indexed.hash = hash;
    return std::nullopt;
}

base::Result<int> SearchIndex::refresh(const model::Store& store) {
    const model::NoteTree& notes = store.notes();
    const model::RecordList<model::Entry>& entries = store.data().entries;
    if (loaded_ && sameTree(notes, lastNotes_) && entries.sameAs(lastEntries_)) {
        return 0;
    }
    if (!loaded_) {
        if (auto failed = loadHashes()) {
            return base::Error{"could not read the search index: " + *failed};
        }
        loaded_ = true;
    }
    std::unordered_map<std::string, std::vector<model::EntryPtr>> entriesOf;
    for (const model::EntryPtr& entry : entries) {
        entriesOf[entry->noteId].push_back(entry);
    }
    static const std::vector<model::EntryPtr> kNone;
    int reindexed = 0;
    std::unordered_set<std::string> seen;
    std::optional<std::string> failed;
    sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr);
    std::vector<const model::NoteTree*> pending{&notes};
    while (!pending.empty() && !failed) {
        const model::NoteTree* level = pending.back();
        pending.pop_back();
        for (const model::NotePtr& note : *level) {
            pending.push_back(&note->children);
            seen.insert(note->id);
            const auto found = entriesOf.find(note->id);
            const std::vector<model::EntryPtr>& own = found == entriesOf.end() ? kNone : found->second;
            Indexed& indexed = indexed_[note->id];
            if (indexed.note == note && sameEntries(indexed.entries, own)) {
                continue;
            }
            const std::string before = indexed.hash;
            if ((failed = reindex(*note, own, indexed))) {
                break;
            }
            reindexed += indexed.hash != before ? 1 : 0;
            indexed.note = note;
            indexed.entries = own;
        }
    }
    for (auto item = indexed_.begin(); item != indexed_.end() && !failed;) {
        if (seen.contains(item->first)) {
            ++item;
            continue;
        }
        failed = drop(item->first);
        item = indexed_.erase(item);
    }
    if (failed) {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        // What was taken for indexed is read again from the file next time.
        indexed_.clear();
        loaded_ = false;
        return base::Error{"could not update the search index: " + *failed};
    }
    sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    lastNotes_ = notes;
    lastEntries_ = entries;
    return reindexed;
}

base::Result<std::vector<SearchHit>> SearchIndex::search(const model::Store& store, std::string_view typed,
                                                         int limit) {
    if (auto refreshed = refresh(store); !refreshed) {
        return base::Error{refreshed.error()};
    }
    const std::string query = ftsQueryOf(typed);
    std::vector<SearchHit> hits;
    if (query.empty()) {
        return hits;
    }
    Statement statement;
    // Titles weigh more than text; a snippet shows where the words are found.
    const char* sql = "SELECT note_id, entry_id, snippet(search_text, 3, char(1), char(2), '…', 16), "
                      "snippet(search_text, 2, char(1), char(2), '…', 16) FROM search_text "
                      "WHERE search_text MATCH ?1 ORDER BY bm25(search_text, 0, 0, 5.0, 1.0) LIMIT ?2";
    if (sqlite3_prepare_v2(db_, sql, -1, &statement.handle, nullptr) != SQLITE_OK) {
        return base::Error{std::string("could not search: ") + sqlite3_errmsg(db_)};
    }
    bindText(statement.handle, 1, query);
    sqlite3_bind_int(statement.handle, 2, limit);
    int step = 0;
    while ((step = sqlite3_step(statement.handle)) == SQLITE_ROW) {
        const std::string body = columnText(statement.handle, 2);
        const std::string title = columnText(statement.handle, 3);
        const bool inBody = body.find(kHitStart) != std::string::npos;
        hits.push_back(SearchHit{columnText(statement.handle, 0), columnText(statement.handle, 1),
                                 snippetParts(inBody || title.empty() ? body : title)});
    }
    if (step != SQLITE_DONE) {
        return base::Error{std::string("could not search: ") + sqlite3_errmsg(db_)};
    }
    return hits;
}

} // namespace tamble::vault
