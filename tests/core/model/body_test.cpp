#include "core/model/body.hpp"
#include "core/model/note.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace tamble::model {
namespace {

using base::Json;

Json paragraph(Json content) {
    return Json{{"type", "paragraph"}, {"content", std::move(content)}};
}
Json text(const char* value) {
    return Json{{"type", "text"}, {"text", value}};
}
Json doc(Json blocks) {
    return Json{{"type", "doc"}, {"content", std::move(blocks)}};
}
// The paragraph has no content field at all. The comparisons below are exact, so an empty content
// array would not match.
const Json kEmptyDoc = doc(Json::array({Json{{"type", "paragraph"}}}));

// The table is shared with the interface's tests, so the engine and the page turn text into the
// same tree.
TEST(Body, text_becomes_one_paragraph_per_run_between_blank_lines) {
    std::ifstream in("fixtures/plain_text_documents.json");
    ASSERT_TRUE(in) << "run from the tests folder";
    const Json table = Json::parse(in);
    // Guards against a table that was cut short or emptied, which would otherwise let the loop
    // pass having checked little or nothing.
    ASSERT_GE(table["cases"].size(), 10u);
    for (const Json& c : table["cases"]) {
        EXPECT_EQ(toDocument(Body(c["text"].get<std::string>())), c["doc"]) << c["name"].get<std::string>();
    }
}

TEST(Body, malformed_or_empty_trees_become_one_empty_paragraph) {
    // A well-formed tree has to come back unchanged, which shows that the fallback below is not
    // applied to good input.
    const Json good = doc({paragraph({text("kept")})});
    EXPECT_EQ(toDocument(Body::fromTree(good)), good);
    // In turn: a root that is not a document, a document with no blocks, one with no content
    // field, and one whose type is a number and whose content is not made of objects.
    for (const Json& bad : {Json{{"type", "paragraph"}}, doc(Json::array()), Json{{"type", "doc"}},
                            Json{{"type", 3}, {"content", Json::array({1})}}}) {
        EXPECT_EQ(toDocument(Body::fromTree(bad)), kEmptyDoc) << bad.dump();
    }
}

TEST(Body, content_needs_non_blank_text_or_a_hashtag) {
    struct Case {
        Body body;
        bool hasContent;
    };
    // Has a name but no text run, so it counts as content because of its node type.
    const Json hashtag{{"type", "hashtag"}, {"attrs", {{"tagId", ""}, {"tagName", "idea"}, {"color", ""}}}};
    // The no-break space and the ideographic space count as blank, as ordinary spaces do. Text is
    // found at any depth, here inside a list item, while a horizontal rule alone is not content.
    const Case cases[] = {
        {Body("  "), false},
        {Body("\u00a0\n\u3000"), false},
        {Body(" x "), true},
        {Body::fromTree(doc({paragraph({hashtag})})), true},
        {Body::fromTree(doc({paragraph({text("   ")})})), false},
        {Body::fromTree(
             doc({Json{{"type", "bulletList"},
                       {"content", {{{"type", "listItem"}, {"content", {paragraph({text("deep")})}}}}}}})),
         true},
        {Body::fromTree(kEmptyDoc), false},
        {Body::fromTree(doc({Json{{"type", "horizontalRule"}}})), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hasContent(c.body), c.hasContent) << c.body.toJson().dump();
    }
}

// Bodies read from files are packed; they must act like the tree they hold.
TEST(Body, a_packed_tree_acts_like_the_tree) {
    const Json tree = doc({paragraph({text("one"), Json{{"type", "hardBreak"}}, text("two")})});
    const Json other = doc({paragraph({text("one")})});
    const Body packed = Body::packed(tree);
    EXPECT_FALSE(packed.isText());
    EXPECT_EQ(packed.toJson(), tree);
    EXPECT_EQ(toDocument(packed), tree);
    EXPECT_TRUE(hasContent(packed));
    EXPECT_FALSE(hasContent(Body::packed(kEmptyDoc)));
    // Equality is tried with the packed body on either side, then between two packed bodies, since
    // the forms can meet in any order.
    EXPECT_EQ(packed, Body::fromTree(tree));
    EXPECT_EQ(Body::fromTree(tree), packed);
    EXPECT_EQ(packed, Body::packed(tree));
    EXPECT_NE(packed, Body::packed(other));
    EXPECT_NE(packed, Body::fromTree(other));
    EXPECT_NE(packed, Body("one\ntwo"));
    // Equal trees whose numbers were written in other kinds are still equal.
    const Json level1{{"type", "heading"}, {"attrs", {{"level", 1}}}};
    const Json level1u{{"type", "heading"}, {"attrs", {{"level", 1u}}}};
    EXPECT_EQ(Body::packed(doc({level1})), Body::packed(doc({level1u})));
    // What withTree gives and what tree() keeps are the same tree, before and after tree().
    const Body copy = packed;
    EXPECT_EQ(copy.withTree([](const Json& t) { return t; }), tree);
    EXPECT_EQ(copy.tree(), tree);
    EXPECT_EQ(copy.withTree([](const Json& t) { return t; }), tree);
    // Compares addresses, not values: both bodies have to hand out a reference to one and the same
    // tree.
    EXPECT_EQ(&copy.tree(), &packed.tree()) << "copies share the unpacked tree";
}

TEST(Body, substance_of_notes_and_day_files) {
    Note note;
    note.id = "n";
    EXPECT_FALSE(hasSubstance(note));
    EXPECT_FALSE(dayHasFile(note));

    // Even a blank child gives the parent substance. It does not give the day a file.
    note.children.push_back(makeNote(Note{}));
    EXPECT_TRUE(hasSubstance(note));
    EXPECT_FALSE(dayHasFile(note)) << "children live in their own files";

    // Each stage clears the one before, so that properties alone, and then text alone, are shown
    // to be enough.
    note.children.clear();
    note.properties = Json{{"p1", 3}};
    EXPECT_TRUE(hasSubstance(note));
    EXPECT_TRUE(dayHasFile(note));

    note.properties.reset();
    note.content = Body("text");
    EXPECT_TRUE(dayHasFile(note));
}

} // namespace
} // namespace tamble::model
