/*
 * Checks finding, inserting, updating and removing notes in a tree whose edits return a new tree
 * and leave the input as it was. The tests work on one small sample tree, compare its ids in
 * pre-order to see the shape, and compare note pointers to see which parts old and new trees
 * share.
 */
#include "core/model/note_tree.hpp"

#include <gtest/gtest.h>

namespace tamble::model {
namespace {

NotePtr note(std::string id, NoteTree children = {}) {
    Note value;
    value.id = std::move(id);
    value.title = value.id;
    value.children = std::move(children);
    return makeNote(std::move(value));
}

// collectAllDescendantIds lists the starting note first, so one call for each top-level note
// covers the whole tree in order.
std::vector<std::string> preOrderIds(const NoteTree& tree) {
    std::vector<std::string> ids;
    for (const NotePtr& top : tree) {
        const auto below = collectAllDescendantIds(top->id, tree);
        ids.insert(ids.end(), below.begin(), below.end());
    }
    return ids;
}

// a(b(c), d), e
NoteTree sampleTree() {
    return {note("a", {note("b", {note("c")}), note("d")}), note("e")};
}

TEST(NoteTree, finds_and_collects_in_pre_order) {
    const NoteTree tree = sampleTree();
    EXPECT_EQ(findNoteInTree("c", tree)->id, "c");
    EXPECT_EQ(findNoteInTree("zz", tree), nullptr);
    EXPECT_EQ(collectAllDescendantIds("a", tree), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_TRUE(collectAllDescendantIds("zz", tree).empty());
}

TEST(NoteTree, insert_appends_as_last_child_or_at_top_level) {
    const NoteTree tree = sampleTree();
    EXPECT_EQ(preOrderIds(insertNoteInTree(tree, note("x"), "a")),
              (std::vector<std::string>{"a", "b", "c", "d", "x", "e"}));
    EXPECT_EQ(preOrderIds(insertNoteInTree(tree, note("x"))),
              (std::vector<std::string>{"a", "b", "c", "d", "e", "x"}));
    // An unknown parent adds nothing; x does not end up at the top level instead.
    EXPECT_EQ(preOrderIds(insertNoteInTree(tree, note("x"), "missing")), preOrderIds(tree));
}

// The checks with EXPECT_EQ and EXPECT_NE on notes compare pointers, so they test sharing and not
// equal content. Changing c gives a new a, because a holds c further down, while d and e remain
// the very objects of the old tree.
TEST(NoteTree, edits_share_untouched_subtrees) {
    const NoteTree tree = sampleTree();
    const NoteTree updated = updateNoteRecursive(tree, "c", [](const Note& old) {
        Note renamed = old;
        renamed.title = "renamed";
        return renamed;
    });
    EXPECT_EQ(findNoteInTree("c", updated)->title, "renamed");
    EXPECT_EQ(findNoteInTree("c", tree)->title, "c") << "the input tree must not change";
    EXPECT_NE(updated[0], tree[0]) << "ancestors of a change are new";
    EXPECT_EQ(findNoteInTree("d", updated), findNoteInTree("d", tree)) << "untouched siblings keep identity";
    EXPECT_EQ(updated[1], tree[1]);

    // When the id is not found no path is rebuilt, so even the top-level pointer is the old one.
    const NoteTree unchanged = updateNoteRecursive(tree, "missing", [](const Note& old) { return old; });
    EXPECT_EQ(unchanged[0], tree[0]);
}

TEST(NoteTree, remove_drops_the_whole_subtree) {
    const NoteTree tree = sampleTree();
    // c goes along with its parent b, while e keeps its identity because it lies outside the
    // changed branch.
    const NoteTree removed = removeNoteFromTree(tree, "b");
    EXPECT_EQ(preOrderIds(removed), (std::vector<std::string>{"a", "d", "e"}));
    EXPECT_EQ(removed[1], tree[1]);
    EXPECT_EQ(preOrderIds(removeNoteFromTree(tree, "e")), (std::vector<std::string>{"a", "b", "c", "d"}));
}

} // namespace
} // namespace tamble::model
