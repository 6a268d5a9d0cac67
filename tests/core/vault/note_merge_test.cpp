/*
 * Checks a three-way merge of a note and its entries from a common base, the app's version and the
 * disk's. Each table case edits two copies of one base, merges them and inspects the outcome. A
 * change made on one side alone is kept. Where both sides changed the same paragraph, property or
 * entry in ways that cannot stand together, the disk's version stays and a clash is counted.
 */
#include "core/vault/note_merge.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace tamble::vault {
namespace {

using base::Json;

// Each string becomes one paragraph holding a single run without marks, so a case can state a body
// as a list of texts.
model::Body paragraphs(const std::vector<std::string>& texts) {
    Json content = Json::array();
    for (const std::string& text : texts) {
        content.push_back({{"type", "paragraph"}, {"content", {{{"type", "text"}, {"text", text}}}}});
    }
    return model::Body::fromTree({{"type", "doc"}, {"content", content}});
}

// Reverses paragraphs() for the checks, one string per top-level block with its runs joined. A
// missing body or a plain text one gives an empty list, so a lost body shows up as a failed
// comparison.
std::vector<std::string> textsOf(const std::optional<model::Body>& body) {
    std::vector<std::string> texts;
    if (!body || body->isText()) {
        return texts;
    }
    for (const Json& block : body->tree().value("content", Json::array())) {
        std::string text;
        for (const Json& run : block.value("content", Json::array())) {
            text += run.value("text", "");
        }
        texts.push_back(text);
    }
    return texts;
}

// A note and its entries as plain values, changed per side by each case.
struct Version {
    model::Note note;
    std::vector<model::Entry> entries;

    // Each entry is copied into a constant object of its own, so later edits to this Version do
    // not reach the entries handed out.
    NoteVersion shared() const {
        NoteVersion version{model::makeNote(note), {}};
        for (const model::Entry& entry : entries) {
            version.entries.push_back(std::make_shared<const model::Entry>(entry));
        }
        return version;
    }
    // The reference points into the vector, so use it before entries are added or dropped. An
    // unknown id throws, which keeps a mistyped case from passing as no change.
    model::Entry& entry(const std::string& id) {
        for (model::Entry& entry : entries) {
            if (entry.id == id) {
                return entry;
            }
        }
        throw std::logic_error("no entry " + id);
    }
    // An unknown id removes nothing and raises no error, unlike entry().
    void drop(const std::string& id) {
        std::erase_if(entries, [&](const model::Entry& entry) { return entry.id == id; });
    }
};

model::Entry makeEntry(const std::string& id, const std::string& date, const std::string& text) {
    model::Entry entry;
    entry.id = id;
    // Must match the id that baseVersion() gives its note.
    entry.noteId = "n1";
    entry.date = date;
    entry.label = "Entry " + id;
    entry.content = paragraphs({text});
    return entry;
}

// The common ancestor of the cases. Three paragraphs and two entries leave room for edits that
// miss each other, and the expected lists in the table are built on these exact values.
Version baseVersion() {
    Version base;
    base.note.id = "n1";
    base.note.title = "Trip";
    base.note.content = paragraphs({"first", "second", "third"});
    base.note.properties = Json{{"p-status", "open"}};
    base.note.tags = std::vector<std::string>{"t-travel"};
    base.entries = {makeEntry("e1", "2026-12-13", "day one"), makeEntry("e2", "2026-12-14", "day two")};
    return base;
}

struct MergeCase {
    const char* name;
    // Edits the app's copy; `theirs` edits the disk's. Either may do nothing.
    std::function<void(Version&)> mine;
    std::function<void(Version&)> theirs;
    std::function<void(const NoteMerge&)> check;
    // Changes that could not both be kept. The disk's version stands for each of them.
    int clashes;
    // Whether the result holds a change of the app's. It is false when the app changed nothing,
    // and also when its only change lost to the disk.
    bool keepsMine;
};

std::vector<std::string> entryIds(const NoteMerge& merge) {
    std::vector<std::string> ids;
    for (const model::Entry& entry : merge.entries) {
        ids.push_back(entry.id);
    }
    return ids;
}

// The reference is into `merge` and must not outlive it. A missing entry throws and so fails the
// test.
const model::Entry& entryOf(const NoteMerge& merge, const std::string& id) {
    for (const model::Entry& entry : merge.entries) {
        if (entry.id == id) {
            return entry;
        }
    }
    throw std::logic_error("no entry " + id);
}

using Strings = std::vector<std::string>;

const std::vector<MergeCase> kCases = {
    {"entry added in the app, paragraph added on disk",
     [](Version& v) { v.entries.push_back(makeEntry("e3", "2026-12-15", "app entry")); },
     [](Version& v) {
         v.note.content = paragraphs({"first", "second", "third", "outside para"});
     },
     [](const NoteMerge& m) {
         EXPECT_EQ(entryIds(m), (Strings{"e1", "e2", "e3"}));
         EXPECT_EQ(textsOf(m.note.content), (Strings{"first", "second", "third", "outside para"}));
     },
     0, true},
    {"entry created in the app between two entries keeps its place",
     [](Version& v) { v.entries.insert(v.entries.begin() + 1, makeEntry("e3", "2026-12-13", "between")); },
     [](Version& v) { v.entries.push_back(makeEntry("e9", "2026-12-20", "outside entry")); },
     [](const NoteMerge& m) {
         // e3 stays behind e1, the neighbour it had in the app, instead of moving to the end with
         // e9.
         EXPECT_EQ(entryIds(m), (Strings{"e1", "e3", "e2", "e9"}));
     },
     0, true},
    {"entry deleted on disk while edited in the app: the disk wins",
     [](Version& v) { v.entry("e1").content = paragraphs({"day one, edited here"}); },
     [](Version& v) { v.drop("e1"); }, [](const NoteMerge& m) { EXPECT_EQ(entryIds(m), (Strings{"e2"})); }, 1,
     false},
    {"entry deleted in the app while edited on disk: the disk's edit stays", [](Version& v) { v.drop("e2"); },
     [](Version& v) { v.entry("e2").content = paragraphs({"day two, edited outside"}); },
     [](const NoteMerge& m) {
         // An edit outweighs a deletion here, so e2 returns with the disk's text. The app's
         // deletion is lost, hence one clash and keepsMine false.
         EXPECT_EQ(entryIds(m), (Strings{"e1", "e2"}));
         EXPECT_EQ(textsOf(entryOf(m, "e2").content), (Strings{"day two, edited outside"}));
     },
     1, false},
    {"entry deleted in the app, untouched on disk", [](Version& v) { v.drop("e1"); },
     [](Version& v) { v.note.title = "Trip outside"; },
     [](const NoteMerge& m) {
         // The disk left e1 as it was in the base, so the deletion stands without a clash.
         EXPECT_EQ(entryIds(m), (Strings{"e2"}));
         EXPECT_EQ(m.note.title, "Trip outside");
     },
     0, true},
    {"property set in the app while the body is edited on disk",
     [](Version& v) {
         v.note.properties = Json{{"p-status", "done"}, {"p-owner", "Ana"}};
     },
     [](Version& v) {
         v.note.content = paragraphs({"first", "second, outside", "third"});
     },
     [](const NoteMerge& m) {
         // Comparing the dumped text also fixes the order of the keys.
         EXPECT_EQ(m.note.properties->dump(), R"({"p-status":"done","p-owner":"Ana"})");
         EXPECT_EQ(textsOf(m.note.content), (Strings{"first", "second, outside", "third"}));
     },
     0, true},
    {"the same paragraph edited both ways: the disk's stays",
     [](Version& v) {
         v.note.content = paragraphs({"first", "second, app", "third"});
     },
     [](Version& v) {
         v.note.content = paragraphs({"first", "second, outside", "third"});
     },
     [](const NoteMerge& m) {
         // Both sides changed the second paragraph, so the disk's text replaces it and the app's
         // is not kept beside it.
         EXPECT_EQ(textsOf(m.note.content), (Strings{"first", "second, outside", "third"}));
     },
     1, false},
    {"different paragraphs edited on each side",
     [](Version& v) {
         v.note.content = paragraphs({"first, app", "second", "third"});
     },
     [](Version& v) {
         v.note.content = paragraphs({"first", "second", "third, outside"});
     },
     [](const NoteMerge& m) {
         // Paragraphs are weighed one by one against the base, so edits to the first and the third
         // do not meet.
         EXPECT_EQ(textsOf(m.note.content), (Strings{"first, app", "second", "third, outside"}));
     },
     0, true},
    {"retitled in the app, tags changed on both sides",
     [](Version& v) {
         v.note.title = "Trip to Lisbon";
         v.note.tags = std::vector<std::string>{"t-travel", "t-family"};
     },
     [](Version& v) { v.note.tags = std::vector<std::string>{"t-work"}; },
     [](const NoteMerge& m) {
         EXPECT_EQ(m.note.title, "Trip to Lisbon");
         // Tags merge by what each side added and removed: the disk swapped t-travel for t-work
         // and the app added t-family. That leaves t-work and t-family, with no clash.
         EXPECT_EQ(*m.note.tags, (Strings{"t-work", "t-family"}));
     },
     0, true},
    {"one property key changed both ways: the disk's value",
     [](Version& v) {
         v.note.properties = Json{{"p-status", "done"}};
     },
     [](Version& v) {
         v.note.properties = Json{{"p-status", "cancelled"}};
     },
     [](const NoteMerge& m) {
         EXPECT_EQ(*m.note.properties, (Json{{"p-status", "cancelled"}}));
     },
     1, false},
    {"an entry's date moved in the app, its body edited on disk",
     [](Version& v) { v.entry("e1").date = "2026-12-20"; },
     [](Version& v) { v.entry("e1").content = paragraphs({"day one, outside"}); },
     [](const NoteMerge& m) {
         // Entries merge field by field, so the date comes from the app and the body from the
         // disk.
         EXPECT_EQ(entryOf(m, "e1").date, "2026-12-20");
         EXPECT_EQ(textsOf(entryOf(m, "e1").content), (Strings{"day one, outside"}));
     },
     0, true},
    {"a task ticked in the app, its label changed on disk",
     [](Version& v) {
         v.entry("e2").isTask = true;
         v.entry("e2").isCompleted = true;
     },
     [](Version& v) { v.entry("e2").label = "Renamed outside"; },
     [](const NoteMerge& m) {
         EXPECT_EQ(entryOf(m, "e2").isCompleted, std::optional(true));
         EXPECT_EQ(entryOf(m, "e2").label, std::optional<std::string>("Renamed outside"));
     },
     0, true},
    {"nothing changed in the app: the disk's version as it is", [](Version&) {},
     [](Version& v) {
         v.drop("e1");
         v.note.content = paragraphs({"rewritten outside"});
     },
     [](const NoteMerge& m) {
         EXPECT_EQ(entryIds(m), (Strings{"e2"}));
         EXPECT_EQ(textsOf(m.note.content), (Strings{"rewritten outside"}));
     },
     0, false},
};

TEST(NoteMerge, each_side_keeps_what_only_it_changed) {
    for (const MergeCase& item : kCases) {
        SCOPED_TRACE(item.name);
        // Both sides start as copies of a fresh base, so one case cannot affect the next and what
        // a case leaves alone is equal on all three.
        const Version base = baseVersion();
        Version mine = base;
        Version theirs = base;
        item.mine(mine);
        item.theirs(theirs);
        // The order is base, app, disk. Swapping the last two would change which side wins a
        // clash.
        const NoteMerge merge = mergeNoteVersions(base.shared(), mine.shared(), theirs.shared());
        item.check(merge);
        EXPECT_EQ(merge.clashes, item.clashes);
        EXPECT_EQ(merge.keepsMine, item.keepsMine);
    }
}

// The app holds fields the file never says (false flags, empty lists) where a read of the file
// has nothing: those are no change, so they neither clash nor make the disk's version lose.
TEST(NoteMerge, fields_that_say_nothing_are_no_change) {
    const Version base = baseVersion();
    Version mine = base;
    // baseVersion() leaves both fields unset, so a plain comparison would take this false and the
    // empty emoji for edits made in the app.
    mine.entry("e1").isTask = false;
    mine.note.emoji = "";
    Version theirs = base;
    theirs.note.content = paragraphs({"outside only"});
    const NoteMerge merge = mergeNoteVersions(base.shared(), mine.shared(), theirs.shared());
    EXPECT_EQ(merge.clashes, 0);
    EXPECT_FALSE(merge.keepsMine);
    EXPECT_EQ(textsOf(merge.note.content), (Strings{"outside only"}));
}

} // namespace
} // namespace tamble::vault
