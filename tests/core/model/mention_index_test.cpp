/*
 * Checks how a snippet is cut around a mention and how the mention index follows its store. Small
 * builders make document trees out of JSON, and the fixture loads them into a store as note and
 * entry bodies and runs the index once, so its tests start from a filled index. After an edit the
 * tests call update again before they read mentions or the counts of bodies computed and reused.
 */
#include "core/model/mention_index.hpp"

#include "core/base/unicode.hpp"
#include "model_test_support.hpp"

#include <gtest/gtest.h>

namespace tamble::model {

// Stands outside the unnamed namespace because GoogleTest finds PrintTo by argument-dependent
// lookup in the namespace of Mention; moved inside, it would not be found and failed comparisons
// would not print in this form.
void PrintTo(const Mention& m, std::ostream* os) {
    *os << (m.kind == MentionKind::NoteLink ? "link " : "tag ") << m.sourceNoteId << "/" << m.location
        << " -> " << m.targetId << " \"" << m.snippet << "\"";
}

namespace {

using base::Json;
using testing::makeEntry;
using testing::ModelFixture;
using testing::plainNote;

Json text(const std::string& value) {
    return Json{{"type", "text"}, {"text", value}};
}

Json link(const std::string& noteId, const std::string& title) {
    return Json{{"type", "noteLink"}, {"attrs", {{"noteId", noteId}, {"title", title}}}};
}

Json hashtag(const std::string& tagId, const std::string& name) {
    return Json{{"type", "hashtag"}, {"attrs", {{"tagId", tagId}, {"tagName", name}}}};
}

// Callers build the content with Json::array, so that a single inline node is still a list of one.
Json paragraph(Json content) {
    return Json{{"type", "paragraph"}, {"content", std::move(content)}};
}

Body document(Json blocks) {
    return Body::fromTree(Json{{"type", "doc"}, {"content", std::move(blocks)}});
}

// Copies the note that plainNote made and fills in the body while the copy is still a local value;
// makeNote then turns it into a shared NotePtr.
NotePtr noteWithBody(std::string id, std::string title, Body body) {
    Note note = *plainNote(std::move(id), std::move(title));
    note.content = std::move(body);
    return makeNote(std::move(note));
}

TEST(MentionSnippet, follows_the_length_and_word_rules) {
    const std::string words =
        "alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu nu xi omicron";
    const std::string longText = words + " " + words + " HIT " + words + " " + words;
    struct Case {
        std::string text;
        std::string hit;
        std::string expected;
    };
    // A text with nothing but the hit gives an empty snippet. The x's and "#a" are 142 units but
    // form one word, so nothing is cut and no ellipsis appears. In the last case 140 units end one
    // letter short of the end of "kappa" (3 + 1 + 80 + 1 + 56 = 141), so the word is completed
    // before the ellipsis.
    const std::vector<Case> cases = {
        {"  #ideas ", "#ideas", ""},
        {" see #ideas today ", "#ideas", "see #ideas today"},
        {std::string(140, 'x') + "#a", "#a", std::string(140, 'x') + "#a"},
        // 140 units around the hit, then out to the ends of the words cut.
        {longText, "HIT",
         "…gamma delta epsilon zeta eta theta iota kappa lambda mu nu xi omicron HIT alpha beta gamma delta "
         "epsilon zeta eta theta iota kappa lambda mu nu…"},
        {"HIT " + words + " " + words + " " + words, "HIT",
         "HIT " + words + " " + words.substr(0, words.find(" lambda")) + "…"},
    };
    for (const Case& c : cases) {
        // Position and length are passed in UTF-16 units, so the text is converted before the
        // search.
        const std::u16string text = base::toUtf16(c.text);
        const std::size_t at = text.find(base::toUtf16(c.hit));
        EXPECT_EQ(mentionSnippet(text, at, base::utf16Length(c.hit)), c.expected) << c.text;
    }
}

TEST(MentionSnippet, counts_utf16_units) {
    // 70 two-unit emoji are 140 units: short enough to keep whole.
    std::string emoji;
    std::string spaced;
    for (int i = 0; i < 70; ++i) {
        emoji += "😀";
    }
    EXPECT_EQ(mentionSnippet(base::toUtf16(emoji), 0, 2), emoji);
    // 47 emoji with blanks and a two-unit hit are 143 units (96 code points): the first emoji is cut.
    for (int i = 0; i < 46; ++i) {
        spaced += "😀 ";
    }
    // The hit ends the text, so the whole window lies before it: 143 - 140 = 3 units fall off,
    // which is just the first emoji and its blank.
    const std::u16string over = base::toUtf16("😀 " + spaced + "bb");
    EXPECT_EQ(mentionSnippet(over, over.size() - 2, 2), "…" + spaced + "bb");
}

struct MentionIndexTest : ::testing::Test {
    ModelFixture model;
    Store& store = model.store;
    MentionIndex index;

    // Three bodies hold mentions: those of a, c and e1. The names stored in their nodes, such as
    // "old title" and "stale", differ from the current title Beta and tag name ideas, so a snippet
    // built from stored names would fail the tests.
    void SetUp() override {
        store.setTags(RecordList<Tag>({std::make_shared<const Tag>(Tag{"t1", "ideas", "#111111", {}})}));
        store.setNotes({
            noteWithBody(
                "a", "Alpha",
                document(Json::array({
                    paragraph(Json::array({text("see "), link("b", "old title"), text(" and "),
                                           link("b", "b again"), text(" "), link("a", "me")})),
                    Json{{"type", "bulletList"},
                         {"content", Json::array({Json{{"type", "listItem"},
                                                       {"content", Json::array({paragraph(Json::array(
                                                                       {hashtag("t1", "stale")}))})}}})}},
                    paragraph(Json::array({text("no mentions here")})),
                }))),
            plainNote("b", "Beta"),
            noteWithBody("c", "Gamma", document(Json::array({paragraph(Json::array({link("b", "x")}))}))),
        });
        Entry entry = makeEntry("e1", "a");
        entry.content = document(Json::array({paragraph(Json::array(
            {text("with"), Json{{"type", "hardBreak"}}, link("b", "x"), text(" "), hashtag("t1", "x")}))}));
        store.putEntry(entry);
        index.update(store);
    }
};

// The two links to b in one paragraph of a give one mention, and a's link to itself gives none,
// though its title still shows in the snippet. The hard break in e1 becomes a blank, hence "with
// Beta". A mention alone in its paragraph has an empty snippet.
TEST_F(MentionIndexTest, indexes_links_and_tags_by_source_and_target) {
    const std::vector<Mention> links = {
        {MentionKind::NoteLink, "a", "note", "b", "see Beta and Beta Alpha"},
        {MentionKind::NoteLink, "a", "e1", "b", "with Beta #ideas"},
    };
    EXPECT_EQ(index.bySource(MentionKind::NoteLink, "a"), links);
    // Note bodies in tree order come first, then entry bodies.
    const std::vector<Mention> toB = {links[0], {MentionKind::NoteLink, "c", "note", "b", ""}, links[1]};
    EXPECT_EQ(index.byTarget(MentionKind::NoteLink, "b"), toB);
    const std::vector<Mention> tags = {
        {MentionKind::Tag, "a", "note", "t1", ""},
        {MentionKind::Tag, "a", "e1", "t1", "with Beta #ideas"},
    };
    EXPECT_EQ(index.byTarget(MentionKind::Tag, "t1"), tags);
    EXPECT_EQ(index.bySource(MentionKind::Tag, "a"), tags);
    EXPECT_EQ(index.outgoingLinks("a"), std::vector<std::string>{"b"});
    EXPECT_EQ(index.incomingLinks("b"), (std::vector<std::string>{"a", "c"}));
    EXPECT_TRUE(index.incomingLinks("a").empty());
}

// A body is computed again when a name it shows has changed, even if its own content has not. All
// three bodies name b, so its new title costs 3; the tag t1 occurs in a and e1, so its new name
// costs 2 and c is reused.
TEST_F(MentionIndexTest, reuses_a_body_until_a_title_or_tag_name_it_used_changes) {
    EXPECT_EQ(index.bodiesComputed(), 3u);
    store.editNote("c", [](Note& note) { note.title = "Gamma 2"; });
    index.update(store);
    // c's body and the titles it names are as they were.
    EXPECT_EQ(index.bodiesComputed(), 0u);
    EXPECT_EQ(index.bodiesReused(), 3u);

    store.editNote("b", [](Note& note) { note.title = "Bee"; });
    index.update(store);
    EXPECT_EQ(index.bodiesComputed(), 3u);
    EXPECT_EQ(index.bySource(MentionKind::NoteLink, "a")[0].snippet, "see Bee and Bee Alpha");

    store.setTags(RecordList<Tag>({std::make_shared<const Tag>(Tag{"t1", "plans", "#111111", {}})}));
    index.update(store);
    EXPECT_EQ(index.bodiesComputed(), 2u);
    EXPECT_EQ(index.bodiesReused(), 1u);
    EXPECT_EQ(index.bySource(MentionKind::Tag, "a")[1].snippet, "with Bee #plans");
}

} // namespace
} // namespace tamble::model
