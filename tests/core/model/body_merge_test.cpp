/*
 * Checks the three-way merge of note bodies, in which two edited versions are joined against the
 * base they both started from. Most cases build bodies from short word lists with blocks(), run
 * mergeBodies and read the result back with wordsOf(), so that a case shows only the order of its
 * paragraphs. Other tests cover the block comparison behind the merge, which decides what counts
 * as a change. The last test goes through the store's update functions and checks both the stored
 * body and the base sent with the mutation event.
 */
#include "core/model/body_merge.hpp"
#include "core/model/entry_operations.hpp"
#include "core/model/note_operations.hpp"

#include "model_test_support.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tamble::model {
namespace {

using base::Json;

Json text(const std::string& value) {
    return Json{{"type", "text"}, {"text", value}};
}
// Holds a text run even when the value is empty, unlike a paragraph with no content field. The
// comparison test uses both shapes.
Json paragraph(const std::string& value) {
    return Json{{"type", "paragraph"}, {"content", Json::array({text(value)})}};
}
Json doc(Json blocks) {
    return Json{{"type", "doc"}, {"content", std::move(blocks)}};
}

// A body of one paragraph per word, so a case reads as its list of blocks.
Body blocks(const std::vector<std::string>& words) {
    // Starting from an explicit array keeps the content an empty list when there are no words. A
    // default Json would be null.
    Json content = Json::array();
    for (const auto& word : words) {
        content.push_back(paragraph(word));
    }
    return Body::fromTree(doc(std::move(content)));
}

// The words of a merged body's paragraphs, in order; the text of a plain-text body otherwise.
std::vector<std::string> wordsOf(const Body& body) {
    const Json tree = toDocument(body);
    std::vector<std::string> words;
    for (const Json& block : tree["content"]) {
        std::string word;
        // The default covers a paragraph without a content field, and the one below covers a child
        // without text, such as a hard break.
        for (const Json& child : block.value("content", Json::array())) {
            word += child.value("text", "");
        }
        // Empty paragraphs are skipped, so a body with nothing in it reads as an empty list
        // although its document still has a paragraph.
        if (!word.empty()) {
            words.push_back(word);
        }
    }
    return words;
}

using Words = std::vector<std::string>;

// The clash count goes up only where both sides touched the same stretch in different ways. A
// clash never fails the merge: the versions that remain are put one after the other, mine first.
// With base a b c, mine a x c and theirs a y c, the result is a x y c with one clash. If one side
// deleted the block, there is only the other side's version to keep, yet it still counts as a
// clash.
TEST(BodyMerge, merges_block_lists) {
    struct Case {
        const char* what;
        Words base, mine, theirs, merged;
        int clashes;
    };
    const Case cases[] = {
        {"each side changes its own stretch",
         {"a", "b", "c"},
         {"a", "x", "c"},
         {"a", "b", "c", "d"},
         {"a", "x", "c", "d"},
         0},
        {"both change one block differently: both kept, mine first",
         {"a", "b", "c"},
         {"a", "x", "c"},
         {"a", "y", "c"},
         {"a", "x", "y", "c"},
         1},
        {"two insertions at one place are kept without a clash",
         {"a"},
         {"a", "x"},
         {"a", "y"},
         {"a", "x", "y"},
         0},
        {"both make the same change",
         {"a", "b", "c"},
         {"a", "x", "c", "d"},
         {"a", "x", "c", "e"},
         {"a", "x", "c", "d", "e"},
         0},
        {"deletions on both sides", {"a", "b", "c", "d"}, {"a", "c", "d"}, {"a", "b", "c"}, {"a", "c"}, 0},
        {"a block deleted here but changed there keeps the change",
         {"a", "b", "c"},
         {"a", "c"},
         {"a", "y", "c"},
         {"a", "y", "c"},
         1},
        {"typing at the end while a paragraph arrives at the start",
         {"a", "b"},
         {"a", "b", "x"},
         {"y", "a", "b"},
         {"y", "a", "b", "x"},
         0},
        // The insertion right after b is weighed with the edit of b: both versions of the stretch stay.
        {"an edit next to an insertion on the other side",
         {"a", "b", "c"},
         {"a", "x", "c"},
         {"a", "b", "y", "c"},
         {"a", "x", "b", "y", "c"},
         1},
        {"mine equal to theirs gives theirs", {"a"}, {"a", "b"}, {"a", "b"}, {"a", "b"}, 0},
        {"theirs equal to base gives mine, even empty", {"a", "b"}, {}, {"a", "b"}, {}, 0},
        {"mine equal to base gives theirs", {"a", "b"}, {"a", "b"}, {"b"}, {"b"}, 0},
    };
    for (const Case& c : cases) {
        const BodyMerge merge = mergeBodies(blocks(c.base), blocks(c.mine), blocks(c.theirs));
        EXPECT_EQ(wordsOf(merge.doc), c.merged) << c.what;
        EXPECT_EQ(merge.clashes, c.clashes) << c.what;
        // The flags compare each side with the base and say nothing about the result. When mine
        // and theirs are both a b over a base of a, both flags are true and there is no clash.
        // Comparing word lists is enough here because each word makes exactly one plain paragraph.
        EXPECT_EQ(merge.mineChanged, c.mine != c.base) << c.what;
        EXPECT_EQ(merge.theirsChanged, c.theirs != c.base) << c.what;
    }
}

TEST(BodyMerge, nothing_left_gives_one_empty_paragraph) {
    // Mine removed a and theirs removed b, so no block survives. The tree is compared directly
    // because wordsOf() would hide the empty paragraph that has to be there.
    const BodyMerge merge = mergeBodies(blocks({"a", "b"}), blocks({"b"}), blocks({"a"}));
    EXPECT_EQ(merge.doc.tree(), doc(Json::array({Json{{"type", "paragraph"}}})));
    EXPECT_EQ(merge.clashes, 0);
}

TEST(BodyMerge, blocks_compare_by_what_they_say) {
    const Json bold = Json::array({Json{{"type", "bold"}}});
    // Builds a list with a single item, so that two calls can differ in the id alone or in the
    // ticked state alone.
    const auto task = [](const char* id, bool checked) {
        return Json{{"type", "taskList"},
                    {"content", Json::array({Json{{"type", "taskItem"},
                                                  {"attrs", {{"checked", checked}, {"vtId", id}}},
                                                  {"content", Json::array({paragraph("milk")})}}})}};
    };
    struct Case {
        const char* what;
        Json a, b;
        bool same;
    };
    // Each pair differs in one respect. Differences in form are ignored, such as how text is split
    // into runs, the order of fields, or a default written out. Differences a reader would see
    // count, such as a tick, bold, an indent or a list's first number. For ordered lists the
    // default start is 1, so a start of 0 is a real difference.
    const Case cases[] = {
        {"task item ids do not count", task("t-1", false), task("t-2", false), true},
        {"a ticked box counts", task("t-1", false), task("t-1", true), false},
        {"text runs split differently", paragraph("hello"),
         Json{{"type", "paragraph"}, {"content", Json::array({text("hel"), text("lo")})}}, true},
        {"blanks at the edges of bold text are plain text",
         Json{{"type", "paragraph"},
              {"content",
               Json::array(
                   {text("say"), Json{{"type", "text"}, {"text", " loud "}, {"marks", bold}}, text("ly")})}},
         Json{
             {"type", "paragraph"},
             {"content", Json::array({text("say "), Json{{"type", "text"}, {"text", "loud"}, {"marks", bold}},
                                      text(" ly")})}},
         true},
        {"bold is not plain", paragraph("loud"),
         Json{{"type", "paragraph"},
              {"content", Json::array({Json{{"type", "text"}, {"text", "loud"}, {"marks", bold}}})}},
         false},
        {"attributes left at their defaults count as absent", paragraph("hello"),
         Json{{"type", "paragraph"}, {"attrs", {{"indent", 0}}}, {"content", Json::array({text("hello")})}},
         true},
        {"an indent counts", paragraph("hello"),
         Json{{"type", "paragraph"}, {"attrs", {{"indent", 1}}}, {"content", Json::array({text("hello")})}},
         false},
        {"a list starts at 1 unless it says otherwise", Json{{"type", "orderedList"}},
         Json{{"type", "orderedList"}, {"attrs", {{"start", 1}, {"indent", 0}}}}, true},
        {"a list starting at 0 is another list", Json{{"type", "orderedList"}},
         Json{{"type", "orderedList"}, {"attrs", {{"start", 0}}}}, false},
        {"field order does not count", Json{{"type", "heading"}, {"attrs", {{"level", 2}}}},
         Json{{"attrs", {{"level", 2}}}, {"type", "heading"}}, true},
    };
    // Each block is wrapped in a document of its own, since the comparison takes whole bodies.
    for (const Case& c : cases) {
        EXPECT_EQ(
            sameBlocks(Body::fromTree(doc(Json::array({c.a}))), Body::fromTree(doc(Json::array({c.b})))),
            c.same)
            << c.what;
    }
    // The two paragraphs are empty in different ways, one with an empty text run and one without
    // content. Neither counts as a block, so both sides compare as having none.
    EXPECT_TRUE(
        sameBlocks(Body(""), Body::fromTree(doc(Json::array({paragraph(""), Json{{"type", "paragraph"}}})))))
        << "a body of empty paragraphs has no blocks";
}

TEST(BodyMerge, task_ids_alone_are_no_change) {
    const auto tasks = [](const char* id, const char* other) {
        return Json{
            {"type", "taskItem"}, {"attrs", {{"vtId", id}}}, {"content", Json::array({paragraph(other)})}};
    };
    const Body base = Body::fromTree(doc(Json::array({tasks("t-1", "milk"), paragraph("b")})));
    const Body mine = Body::fromTree(doc(Json::array({tasks("t-1", "milk"), paragraph("x")})));
    // Theirs differs from the base only in the id t-9. If that counted, the item would look edited
    // on their side and the merge would no longer be equal to mine, which keeps t-1.
    const Body theirs = Body::fromTree(doc(Json::array({tasks("t-9", "milk"), paragraph("b")})));
    const BodyMerge merge = mergeBodies(base, mine, theirs);
    EXPECT_FALSE(merge.theirsChanged);
    EXPECT_EQ(merge.doc, mine);
}

TEST(BodyMerge, plain_text_bodies_merge_by_paragraph) {
    // Blank lines separate the blocks. The base has two, mine adds one at the end and theirs adds
    // one at the front, so the two changes lie in different places and both go in without a clash.
    const BodyMerge merge =
        mergeBodies(Body("one\n\ntwo"), Body("one\n\ntwo\n\ntyped"), Body("from disk\n\none\n\ntwo"));
    EXPECT_EQ(wordsOf(merge.doc), (Words{"from disk", "one", "two", "typed"}));
    EXPECT_EQ(merge.clashes, 0);
}

// The two edits sit at opposite ends and would merge cleanly in a short body. At this length the
// sides are not matched block by block: the result is mine's 2001 blocks followed by theirs' 2000,
// counted as one clash. Nothing is lost, but unchanged paragraphs appear twice.
TEST(BodyMerge, bodies_too_long_to_match_keep_both_whole) {
    Words base;
    for (int idx = 0; idx < 2000; ++idx) {
        base.push_back("p" + std::to_string(idx));
    }
    Words mine = base;
    mine.push_back("typed");
    Words theirs = base;
    theirs.front() = "changed";
    const BodyMerge merge = mergeBodies(blocks(base), blocks(mine), blocks(theirs));
    Words both = mine;
    both.insert(both.end(), theirs.begin(), theirs.end());
    EXPECT_EQ(wordsOf(merge.doc), both);
    EXPECT_EQ(merge.clashes, 1);
}

// A body replaced from disk while the editor was typing: the editor's text arrives with the base it
// started from and must not erase what the disk brought.
TEST(BodyMerge, content_updates_merge_onto_a_body_changed_since_their_base) {
    enum class Kind { Note, Entry };
    struct Case {
        Kind kind;
        // What the store holds when the update arrives, what the editor sends, and what has to be
        // stored afterwards.
        Words present, mine, stored;
        bool merged;
    };
    // In the last two rows the present body has the same blocks as the base, though its time is
    // five minutes later. Nothing needs merging there, so a newer time alone must not change the
    // base that is reported.
    const Case cases[] = {
        {Kind::Note, {"from disk", "a", "b"}, {"a", "b", "typed"}, {"from disk", "a", "b", "typed"}, true},
        {Kind::Entry, {"from disk", "a", "b"}, {"a", "b", "typed"}, {"from disk", "a", "b", "typed"}, true},
        {Kind::Note, {"a", "b"}, {"a", "b", "typed"}, {"a", "b", "typed"}, false},
        {Kind::Entry, {"a", "b"}, {"a", "b", "typed"}, {"a", "b", "typed"}, false},
    };
    // The state the editor loaded: its blocks are a and b, and its time is earlier than that of
    // the body now in the store.
    const Json startedFrom{{"updatedAt", "2025-05-01T10:00:00.000Z"},
                           {"content", blocks({"a", "b"}).toJson()}};
    for (const Case& c : cases) {
        // A new model for each case keeps bodies and mutation events from carrying over into the
        // next one.
        testing::ModelFixture model;
        Store& store = model.store;
        store.setNotes({testing::plainNote("n1")});
        Entry entry = testing::makeEntry("e1", "n1", "2025-05-01");
        entry.content = blocks(c.present);
        entry.updatedAt = "2025-05-01T10:05:00.000Z";
        store.putEntry(entry);
        // Both the entry and the note get the present body and the later time, so either kind of
        // case finds the same starting state.
        store.editNote("n1", [&](Note& note) {
            note.content = blocks(c.present);
            note.updatedAt = "2025-05-01T10:05:00.000Z";
        });
        const Json present{{"updatedAt", "2025-05-01T10:05:00.000Z"},
                           {"content", blocks(c.present).toJson()}};

        if (c.kind == Kind::Note) {
            updateNoteContent(store, "n1", blocks(c.mine), startedFrom);
        } else {
            updateEntryContent(store, "e1", blocks(c.mine), startedFrom);
        }
        // A note's body is optional and has to be dereferenced, while an entry holds its body
        // directly.
        const Body now =
            c.kind == Kind::Note ? *store.noteById("n1")->content : store.entryById("e1")->content;
        EXPECT_EQ(wordsOf(now), c.stored);
        // Has to stop the test here, because back() on an empty list is undefined. Taking the last
        // event also means that events left by the setup would not matter.
        ASSERT_FALSE(store.mutationEvents().empty());
        const Json payload = store.mutationEvents().back().payload;
        EXPECT_EQ(Body::fromJson(payload["fields"]["content"]), now);
        // A merged text was built on the present body; another merge (the cloud row's) must start
        // from there, or the disk's paragraph would be counted as new a second time.
        EXPECT_EQ(payload["base"], c.merged ? present : startedFrom);
    }
}

} // namespace
} // namespace tamble::model
