/*
 * Keeps the text of notes and entries in an FTS5 table and answers typed searches from it with
 * marked snippets. search calls refresh first; refresh walks the note tree, hands each note with
 * changed records to reindex, and drops notes that are gone. Two tests spare work: record identity
 * in memory, then a hash of the text, stored in search_notes and loaded on the first refresh.
 * reindex and drop rely on the transaction refresh opens, which keeps the three tables in step.
 * SQLite decides which rows match, while isHit separately picks the words to mark.
 */
#include "core/vault/search_index.hpp"

#include "core/base/content_hash.hpp"
#include "core/base/unicode.hpp"
#include "core/format/note_file.hpp"
#include "core/model/local_storage.hpp"

#include <sqlite3.h>

#include <tuple>
#include <unordered_set>

namespace tamble::vault {

namespace {

// Prepared statements are finalised on every path, including the early ones.
struct Statement {
    sqlite3_stmt* handle = nullptr;
    ~Statement() { sqlite3_finalize(handle); }
};

// The text is fetched before its byte count, the order SQLite asks for so that the count is of the
// UTF-8 form. The count keeps text with a zero byte inside whole, and an SQL NULL gives an empty
// string.
std::string columnText(sqlite3_stmt* statement, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    return std::string(text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(statement, column)));
}

// SQLITE_TRANSIENT has SQLite copy the bytes during the call, so the view may end before the
// statement is stepped. Parameter indexes count from 1.
void bindText(sqlite3_stmt* statement, int index, std::string_view text) {
    sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

// Bytes from 0x80 up count as word bytes, so a UTF-8 letter such as é is never cut apart when
// punctuation is trimmed. The cast is needed because isalnum is undefined for negative char
// values.
bool isWordByte(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || static_cast<unsigned char>(c) >= 0x80;
}

// The text split at white space.
std::vector<std::string_view> wordsOf(std::string_view text) {
    // The views point into the caller's text, which must outlive them.
    std::vector<std::string_view> words;
    for (std::size_t at = 0; at < text.size();) {
        while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) {
            ++at;
        }
        std::size_t end = at;
        while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end]))) {
            ++end;
        }
        if (end > at) {
            words.push_back(text.substr(at, end - at));
        }
        at = end;
    }
    return words;
}

// The words a person typed, without the ones of punctuation alone: they find nothing, and in a
// query they would make an empty phrase.
std::vector<std::string_view> typedWords(std::string_view typed) {
    std::vector<std::string_view> words = wordsOf(typed);
    std::erase_if(words,
                  [](std::string_view word) { return std::none_of(word.begin(), word.end(), isWordByte); });
    return words;
}

// Whether a word of the text starts with one of the typed words (lower-cased), its punctuation
// aside.
bool isHit(std::string_view word, const std::vector<std::string>& typed) {
    // Leading punctuation goes but trailing stays, since only the start is compared: "(Hello,"
    // becomes "hello," and is a hit for "hel".
    while (!word.empty() && !isWordByte(word.front())) {
        word.remove_prefix(1);
    }
    if (word.empty()) {
        return false;
    }
    const std::string lower = base::toLower(word);
    return std::any_of(typed.begin(), typed.end(), [&](const std::string& start) {
        // A typed word with punctuation inside ("don't") starts the text's word up to it.
        const std::size_t stop = start.find_first_of("'’-.");
        return lower.starts_with(stop == std::string::npos ? start : start.substr(0, stop));
    });
}

// Some sixteen words of the text around the first word found, the words found marked; the text's
// start when none is found; nothing for no text.
std::vector<SnippetPart> snippetOf(const std::string& text, const std::vector<std::string>& typed) {
    // With the first hit at index 10 of 30 words, start is 4 and stop is 20, so both ends get an
    // ellipsis. A hit at index 6 or lower, or none at all, starts at word 0.
    constexpr std::size_t kBefore = 6;
    constexpr std::size_t kWords = 16;
    const std::vector<std::string_view> words = wordsOf(text);
    std::size_t first = 0;
    while (first < words.size() && !isHit(words[first], typed)) {
        ++first;
    }
    const std::size_t start = first < words.size() && first > kBefore ? first - kBefore : 0;
    const std::size_t stop = std::min(words.size(), start + kWords);
    std::vector<SnippetPart> parts;
    // Pieces with the same mark are joined, so marked and plain parts alternate: "the (cat) sat"
    // with "cat" typed gives "the (", then "cat" marked, then ") sat".
    const auto add = [&](std::string piece, bool hit) {
        if (piece.empty()) {
            return;
        }
        if (!parts.empty() && parts.back().hit == hit) {
            parts.back().text += piece;
        } else {
            parts.push_back(SnippetPart{std::move(piece), hit});
        }
    };
    if (start > 0) {
        add("…", false);
    }
    for (std::size_t index = start; index < stop; ++index) {
        if (index > start) {
            add(" ", false);
        }
        const std::string_view word = words[index];
        if (!isHit(word, typed)) {
            add(std::string(word), false);
            continue;
        }
        // Only the word is marked, not the punctuation around it.
        std::size_t from = 0;
        std::size_t to = word.size();
        while (from < to && !isWordByte(word[from])) {
            ++from;
        }
        while (to > from && !isWordByte(word[to - 1])) {
            --to;
        }
        add(std::string(word.substr(0, from)), false);
        add(std::string(word.substr(from, to - from)), true);
        add(std::string(word.substr(to)), false);
    }
    if (stop < words.size()) {
        add(" …", false);
    }
    return parts;
}

// The rows a note gives: its title with its own text, then each entry's label with its text.
struct Row {
    std::string entryId;
    std::string title;
    std::string body;
};

// The note's own row comes first with an empty entry id, which later tells a hit in the note from
// one in an entry. Missing content or a missing label gives an empty field, not a missing row.
std::vector<Row> rowsOf(const model::Note& note, const std::vector<model::EntryPtr>& entries) {
    std::vector<Row> rows;
    rows.push_back(Row{"", note.title, note.content ? format::plainBodyText(*note.content) : std::string()});
    for (const model::EntryPtr& entry : entries) {
        rows.push_back(Row{entry->id, entry->label.value_or(""), format::plainBodyText(entry->content)});
    }
    return rows;
}

// The control characters keep fields and rows apart, so title "ab" with body "c" hashes
// differently from "a" with "bc". The same entries in another order give another hash too.
std::string hashOf(const std::vector<Row>& rows) {
    std::string all;
    for (const Row& row : rows) {
        all += row.entryId + '\x1f' + row.title + '\x1f' + row.body + '\x1e';
    }
    return base::contentHash(std::string_view(all));
}

} // namespace

// Each word becomes a quoted phrase with a star for a prefix match, and FTS5 requires all phrases
// that stand side by side. A quote inside a word is doubled to stay text: say hi" becomes "say"*
// "hi"""*. Text without a word byte gives an empty query, which search answers without asking
// SQLite.
std::string ftsQueryOf(std::string_view typed) {
    std::string query;
    for (const std::string_view word : typedWords(typed)) {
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
        "CREATE TABLE IF NOT EXISTS search_notes (note_id TEXT PRIMARY KEY, hash TEXT NOT NULL);"
        // Which rows of the text table are a note's, so that a note leaves without a scan of it.
        "CREATE TABLE IF NOT EXISTS search_rows (note_id TEXT NOT NULL, row INTEGER NOT NULL);"
        "CREATE INDEX IF NOT EXISTS search_rows_note ON search_rows (note_id);");
    if (!db) {
        return base::Error{db.error()};
    }
    return std::unique_ptr<SearchIndex>(new SearchIndex(db.value()));
}

SearchIndex::~SearchIndex() {
    // sqlite3_close refuses while statements are open; each Statement here ends with its function,
    // so none is left by now.
    sqlite3_close(db_);
}

// Fills in only the hashes; the records stay null. So the first refresh after a start sends each
// note through reindex, where the stored hash decides whether anything is written.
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

// The text rows go first because their row ids are looked up in search_rows, which the second
// statement empties for this note. Called inside refresh's transaction, so a failure between the
// statements is rolled back with the rest.
std::optional<std::string> SearchIndex::drop(const std::string& noteId) {
    for (const char* sql :
         {"DELETE FROM search_text WHERE rowid IN (SELECT row FROM search_rows WHERE note_id = ?1)",
          "DELETE FROM search_rows WHERE note_id = ?1", "DELETE FROM search_notes WHERE note_id = ?1"}) {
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
    // Equal text means nothing to write; refresh then only takes over the new records, for example
    // after an edit that touched neither title, text nor entries.
    if (hash == indexed.hash) {
        return std::nullopt;
    }
    // A note indexed for the first time has nothing to take out.
    if (!indexed.hash.empty()) {
        if (auto failed = drop(note.id)) {
            return failed;
        }
    }
    Statement insert;
    Statement remember;
    if (sqlite3_prepare_v2(db_, "INSERT INTO search_rows (note_id, row) VALUES (?1, ?2)", -1,
                           &remember.handle, nullptr) != SQLITE_OK) {
        return std::string(sqlite3_errmsg(db_));
    }
    if (sqlite3_prepare_v2(db_,
                           "INSERT INTO search_text (note_id, entry_id, title, body) VALUES (?1, ?2, ?3, ?4)",
                           -1, &insert.handle, nullptr) != SQLITE_OK) {
        return std::string(sqlite3_errmsg(db_));
    }
    for (const Row& row : rows) {
        // A row without text could match nothing, so it is left out, though it still counts in the
        // hash.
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
        sqlite3_reset(remember.handle);
        bindText(remember.handle, 1, note.id);
        // Read before the next step: the insert into search_rows would itself change the last row
        // id.
        sqlite3_bind_int64(remember.handle, 2, sqlite3_last_insert_rowid(db_));
        if (sqlite3_step(remember.handle) != SQLITE_DONE) {
            return std::string(sqlite3_errmsg(db_));
        }
    }
    Statement hashed;
    if (sqlite3_prepare_v2(db_, "INSERT OR REPLACE INTO search_notes (note_id, hash) VALUES (?1, ?2)", -1,
                           &hashed.handle, nullptr) != SQLITE_OK) {
        return std::string(sqlite3_errmsg(db_));
    }
    // Written even when every row was empty, so such a note is known as indexed after a restart.
    bindText(hashed.handle, 1, note.id);
    bindText(hashed.handle, 2, hash);
    if (sqlite3_step(hashed.handle) != SQLITE_DONE) {
        return std::string(sqlite3_errmsg(db_));
    }
    indexed.hash = hash;
    return std::nullopt;
}

base::Result<int> SearchIndex::refresh(const model::Store& store) {
    const model::NoteTree& notes = store.notes();
    const model::RecordList<model::Entry>& entries = store.data().entries;
    // Shared records compare by identity: a changed record is a new one.
    if (loaded_ && notes == lastNotes_ && entries.sameAs(lastEntries_)) {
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
    // One transaction covers all notes and removals, so a failure midway can be undone as a whole.
    sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr);
    // A stack of child lists stands in for recursion. The order of the walk does not matter, since
    // each note is indexed by itself.
    std::vector<const model::NoteTree*> pending{&notes};
    while (!pending.empty() && !failed) {
        const model::NoteTree* level = pending.back();
        pending.pop_back();
        for (const model::NotePtr& note : *level) {
            pending.push_back(&note->children);
            seen.insert(note->id);
            const auto found = entriesOf.find(note->id);
            const std::vector<model::EntryPtr>& own = found == entriesOf.end() ? kNone : found->second;
            // A note not met before gets a fresh item here, with a null record and an empty hash,
            // so it fails the test below and reindex drops nothing for it.
            Indexed& indexed = indexed_[note->id];
            if (indexed.note == note && indexed.entries == own) {
                continue;
            }
            const std::string before = indexed.hash;
            if ((failed = reindex(*note, own, indexed))) {
                break;
            }
            // A note whose records changed but whose text did not is not counted.
            reindexed += indexed.hash != before ? 1 : 0;
            // Taken also when the hash was equal, so the next refresh passes this note by identity
            // alone.
            indexed.note = note;
            indexed.entries = own;
        }
    }
    // Runs only after a whole walk, since seen would otherwise lack the notes not yet reached.
    // drop comes before erase because the id it is given is the key of the erased item.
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
        // Also keeps the shortcut at the top from answering 0, so the next call makes the full
        // walk.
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
    // The best rows first, titles weighing more than text; then the text of each, read by its row
    // for the rows shown only (a sorted query would carry every match's text through the sort).
    std::vector<std::tuple<sqlite3_int64, std::string, std::string>> rows;
    {
        Statement best;
        // The weights follow the column order: 0 for the two ids, 5 for the title, 1 for the body.
        // bm25 gives better matches lower values, so ascending order puts the best first.
        if (sqlite3_prepare_v2(db_,
                               "SELECT rowid, note_id, entry_id FROM search_text WHERE search_text MATCH ?1 "
                               "ORDER BY bm25(search_text, 0, 0, 5.0, 1.0) LIMIT ?2",
                               -1, &best.handle, nullptr) != SQLITE_OK) {
            return base::Error{std::string("could not search: ") + sqlite3_errmsg(db_)};
        }
        bindText(best.handle, 1, query);
        sqlite3_bind_int(best.handle, 2, limit);
        int step = 0;
        while ((step = sqlite3_step(best.handle)) == SQLITE_ROW) {
            rows.emplace_back(sqlite3_column_int64(best.handle, 0), columnText(best.handle, 1),
                              columnText(best.handle, 2));
        }
        // Leaving the loop with anything but SQLITE_DONE means a failure, so the rows gathered
        // until then are not passed off as the full answer.
        if (step != SQLITE_DONE) {
            return base::Error{std::string("could not search: ") + sqlite3_errmsg(db_)};
        }
    }
    Statement text;
    if (sqlite3_prepare_v2(db_, "SELECT title, body FROM search_text WHERE rowid = ?1", -1, &text.handle,
                           nullptr) != SQLITE_OK) {
        return base::Error{std::string("could not search: ") + sqlite3_errmsg(db_)};
    }
    std::vector<std::string> words;
    for (const std::string_view word : typedWords(typed)) {
        words.push_back(base::toLower(word));
    }
    for (const auto& [row, noteId, entryId] : rows) {
        sqlite3_reset(text.handle);
        sqlite3_bind_int64(text.handle, 1, row);
        if (sqlite3_step(text.handle) != SQLITE_ROW) {
            continue;
        }
        std::vector<SnippetPart> snippet = snippetOf(columnText(text.handle, 1), words);
        const bool inBody =
            std::any_of(snippet.begin(), snippet.end(), [](const SnippetPart& part) { return part.hit; });
        // With "budget" typed, a title "Budget 2024" and a body without the word, the hit shows
        // "Budget" marked and " 2024" plain. An empty title leaves the body's start in place.
        if (!inBody) {
            if (std::vector<SnippetPart> title = snippetOf(columnText(text.handle, 0), words);
                !title.empty()) {
                snippet = std::move(title);
            }
        }
        hits.push_back(SearchHit{noteId, entryId, std::move(snippet)});
    }
    return hits;
}

} // namespace tamble::vault
