/*
 * Checks that writing a note back from its model changes nothing but what was edited. Each test
 * fills a temporary vault, scans it, reads the note file again and renders the note against that
 * text. The expected result is the same text, with the typed word inserted where an edit was made.
 * A table of Markdown constructs feeds two suites: one types in a paragraph ahead of the
 * construct, the other inside it.
 */
#include "core/base/ids.hpp"
#include "core/format/frontmatter.hpp"
#include "core/model/note_tree.hpp"
#include "core/vault/model_lookup.hpp"
#include "core/vault/note_render.hpp"
#include "core/vault/sidecar.hpp"
#include "core/vault/vault_scan.hpp"
#include "tests/core/vault/vault_test_support.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace tamble::vault {
namespace {

using testing::TempVault;

// One note file opened as a vault (which writes its id), then written back from the model as the
// writer writes it: unedited, or with the model's body changed.
class OneNote {
  public:
    // The order counts: the files must exist before the scan, and Note.md is read back after it
    // because the scan adds the id. Comparing with `text` itself would miss that change.
    explicit OneNote(const std::string& text, const std::map<std::string, std::string>& others = {}) {
        vault_.write("Note.md", text);
        for (const auto& [path, content] : others) {
            vault_.write(path, content);
        }
        ScanDeps deps;
        // Derived from the root path in the same way as in write(), so the scan and the later
        // lookup work under one vault id.
        deps.vaultId = base::vaultIdForPath(vault_.root());
        scan_ = scanVault(fs_, vault_.root(), std::move(deps));
        file_ = vault_.read("Note.md");
        for (const model::NotePtr& note : scan_.children) {
            // Notes are known by id, so the path index tells Note.md from others such as Other.md.
            // If none matched, note_ would stay a default note.
            if (scan_.index.at(note->id) == "Note.md") {
                note_ = *note;
            }
        }
    }

    /// The file as the open left it, id included.
    const std::string& file() const { return file_; }
    const model::Note& note() const { return note_; }

    // Renders against file_, the text as it stood after the scan, and keeps no result in the
    // fixture. Several calls on one object therefore start from the same base and do not build on
    // each other.
    std::string write(const model::Note& note) {
        std::vector<model::Entry> entries;
        // The scan covers the whole vault, so entries and links that belong to other notes are
        // filtered out before rendering.
        for (const auto& entry : scan_.entries) {
            if (entry->noteId == note.id) {
                entries.push_back(*entry);
            }
        }
        std::vector<model::Link> links;
        for (const model::Link& link : scan_.links) {
            if (link.noteId == note.id) {
                links.push_back(link);
            }
        }
        const ModelLookup lookup(fs_, vault_.root(), base::vaultIdForPath(vault_.root()), scan_.media,
                                 listSidecars(fs_, vault_.root()));
        // The context holds a pointer to `lookup`, which must stay alive until the render returns.
        const RenderContext context{scan_.tags, scan_.properties, scan_.media, scan_.index, &lookup};
        return renderNoteFile(note, entries, links, "Note.md", false, file_, context);
    }

    /// The note with " EDITED" typed at the end of the first paragraph whose text holds `text`.
    model::Note typedAfterParagraphWith(const std::string& text) const {
        // A copy, so note_ stays unedited and can serve as the source of further edits.
        base::Json tree = note_.content->tree();
        bool done = false;
        // Walks the tree depth first, and `done` ends the search at the first match, so a later
        // paragraph with the same text is left alone.
        const std::function<void(base::Json&)> visit = [&](base::Json& node) {
            if (done || !node.is_object()) {
                return;
            }
            // The joined text of the whole paragraph is searched, so the wanted words may run
            // across several formatted pieces.
            if (node.value("type", "") == "paragraph" && plainText(node).find(text) != std::string::npos) {
                // The typed words form a run of their own without marks, even where the paragraph
                // ends in formatted text.
                node["content"].push_back(base::Json{{"type", "text"}, {"text", " EDITED"}});
                done = true;
                return;
            }
            if (node.contains("content")) {
                for (base::Json& child : node["content"]) {
                    visit(child);
                }
            }
        };
        visit(tree);
        // This check does not end the function: without a match the failure is recorded and an
        // unedited note is returned.
        EXPECT_TRUE(done) << "no paragraph holds " << text;
        model::Note edited = note_;
        edited.content = model::Body::fromTree(std::move(tree));
        return edited;
    }

  private:
    // Joins the text of a node and its descendants in document order; nodes without a text field
    // add nothing themselves.
    static std::string plainText(const base::Json& node) {
        std::string out = node.value("text", "");
        if (node.contains("content")) {
            for (const base::Json& child : node["content"]) {
                out += plainText(child);
            }
        }
        return out;
    }

    TempVault vault_;
    platform::DiskFileSystem fs_;
    ScanResult scan_;
    std::string file_;
    model::Note note_;
};

// Builds the expected file from the text before the edit. The search starts behind the
// frontmatter, so an anchor that also occurs in a title there is passed over. "Edit me." with "
// EDITED" becomes "Edit me. EDITED", and the rest stays as it was.
std::string insertedAfter(const std::string& text, const std::string& anchor, const std::string& word) {
    const std::size_t body = format::findFrontmatter(text) ? format::findFrontmatter(text)->blockEnd : 0;
    const std::size_t at = text.find(anchor, body);
    EXPECT_NE(at, std::string::npos) << anchor;
    std::string out = text;
    out.insert(at + anchor.size(), word);
    return out;
}

// The last two fields stay null for constructs that are not typed in, and that is what keeps them
// out of the second suite.
struct Construct {
    const char* name;
    const char* markdown;
    /// Typing at the end of the paragraph that holds this text lands right after `typedAfter`.
    const char* paragraphWith = nullptr;
    // Given as it stands in the Markdown source, whereas the paragraph is found by its text in the
    // model. For `entities` the paragraph is found by "Fish" and the anchor is "&#x41;".
    const char* typedAfter = nullptr;
};

// Each construct follows a paragraph that is edited in the second check, and is written in a
// form the writer would not choose itself.
const Construct kConstructs[] = {
    {"setext_headings", "Title\n=====\n\nSub title\n---------\n"},
    {"star_and_plus_bullets", "* one\n* two\n\n+ three\n+ four\n"},
    {"ordered_list_with_parens_from_seven", "7) seven\n8) eight\n"},
    {"lazy_continuation", "> quoted line\nlazy continued line\n"},
    {"reference_links",
     "See [the docs][docs] and [Other].\n\n[docs]: https://example.com/docs \"Docs\"\n[Other]: "
     "https://example.com/other\n",
     "See", "[Other]."},
    {"entities", "Fish &amp; chips &copy; &#35; &#x41;\n", "Fish", "&#x41;"},
    {"escapes", "\\*not emphasis\\* and 1\\. not a list \\_x\\_\n", "not emphasis", "\\_x\\_"},
    {"hard_breaks", "two spaces  \nbackslash\\\nlast line\n", "two spaces", "last line"},
    {"tabs", "-\tTabbed item\n\n\tcode after a tab\n"},
    {"html_block_and_inline_html",
     "<div align=\"center\">\n  <b>bold</b>\n</div>\n\nPress <kbd>Ctrl</kbd> now.\n", "Press", "now."},
    {"table_with_alignment_and_escaped_pipes", "| a | b |\n|:--|--:|\n| x \\| y | z |\n"},
    {"nested_quotes_in_lists", "- item\n  > quoted\n  > > nested\n"},
    {"pictures_inside_links", "[![npm](https://img.shields.io/npm/v/x.svg)](https://npm.im/x)\n[![ci](https:/"
                              "/img.shields.io/ci.svg)](https://ci.example.com)\n"},
    {"link_text_over_two_lines", "A [link with `code`\nover two lines](https://example.com) in it.\n",
     "A link", "in it."},
    {"indented_code", "    +--+\n    |  |\n    +--+\n"},
    {"backslash_break_in_quote", "> line one\\\n> line two\n"},
    {"dot_slash_picture", "![diagram](./pictures/missing.png)\n"},
    {"note_link_to_a_heading", "Go to [[Other#Section|the section]] now.\n", "Go to", "now."},
    {"emphasis_and_breaks_in_the_edited_paragraph", "Some _emphasis_ and __strong__\nover two lines.\n",
     "Some", "over two lines."},
    {"callout_highlight_block_id_math_embed", "> [!note] Title\n> callout body\n\n==marked== text "
                                              "^block-1\n\n$$\nx^2\n$$\n\n![[Other note]]\n\n%%hidden%%\n"},
    {"blank_lines_at_the_ends", "\n\nText after blank lines.\n\n\n", "Text after", "blank lines."},
    {"crlf_line_ends_become_lf_only", "Line one\r\nline two\r\n"},
};

// The constructs that hold a paragraph to type in.
std::vector<Construct> withParagraphs() {
    std::vector<Construct> out;
    for (const Construct& construct : kConstructs) {
        // A null here would later be turned into a std::string, which is undefined behaviour, so
        // such cases must not reach TypedInside.
        if (construct.paragraphWith != nullptr) {
            out.push_back(construct);
        }
    }
    return out;
}

// Two fixtures over one parameter type, because each suite is instantiated with its own values:
// the full table here, the filtered one below.
class Lossless : public ::testing::TestWithParam<Construct> {};
class TypedInside : public ::testing::TestWithParam<Construct> {};

TEST_P(Lossless, unedited_keeps_every_byte_and_an_edit_elsewhere_leaves_the_construct) {
    const Construct& construct = GetParam();
    // The plain first paragraph gives the edit a place outside the construct, and Other.md gives
    // the note link a file with the heading it names.
    OneNote vault(std::string("Edit me.\n\n") + construct.markdown, {{"Other.md", "# Section\n"}});
    const std::string file = vault.file();
    // Line ends are the one permitted difference: a file with CRLF is written with LF, so the
    // expected text is converted first.
    EXPECT_EQ(vault.write(vault.note()), format::toLf(file));
    EXPECT_EQ(vault.write(vault.typedAfterParagraphWith("Edit me.")),
              insertedAfter(format::toLf(file), "Edit me.", " EDITED"));
}

TEST_P(TypedInside, typing_inside_the_construct_changes_only_what_was_typed) {
    const Construct& construct = GetParam();
    OneNote vault(std::string("Edit me.\n\n") + construct.markdown, {{"Other.md", "# Section\n"}});
    // The paragraph is sought in the model and the anchor in the file, so both must point at the
    // same spot for the texts to agree.
    EXPECT_EQ(vault.write(vault.typedAfterParagraphWith(construct.paragraphWith)),
              insertedAfter(format::toLf(vault.file()), construct.typedAfter, " EDITED"));
}

// The names become part of the test names, so each must be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Constructs, Lossless, ::testing::ValuesIn(kConstructs),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Constructs, TypedInside, ::testing::ValuesIn(withParagraphs()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LosslessWrite, a_card_keeps_the_label_its_author_gave_it) {
    // The target exists in this vault and its file name differs from the label, so a label rebuilt
    // from the file would show up as a change.
    OneNote vault("Edit me.\n\n[The signed lease](assets/lease.pdf)\n", {{"assets/lease.pdf", "%PDF-1.4\n"}});
    EXPECT_EQ(vault.write(vault.note()), vault.file());
    EXPECT_EQ(vault.write(vault.typedAfterParagraphWith("Edit me.")),
              insertedAfter(vault.file(), "Edit me.", " EDITED"));
}

TEST(LosslessWrite, frontmatter_keeps_its_form_and_a_changed_value_only_its_own_line) {
    const std::string text =
        "---\n# kept comment\ntitle: Note\ntags: [Alpha, beta]\ncustom: 'quoted'\n---\n\n\nBody.\n";
    OneNote vault(text);
    EXPECT_EQ(vault.write(vault.note()), vault.file());

    // Only the emoji changes, so the comment, the list's form, the quotes and the blank lines
    // before the body must all come through. The pieces are sought one by one, which leaves open
    // where the id and emoji lines stand.
    model::Note pinned = vault.note();
    pinned.emoji = "📌";
    const std::string written = vault.write(pinned);
    EXPECT_NE(written.find("# kept comment\n"), std::string::npos) << written;
    EXPECT_NE(written.find("title: Note\ntags: [Alpha, beta]\ncustom: 'quoted'\n"), std::string::npos)
        << written;
    EXPECT_NE(written.find("emoji: "), std::string::npos) << written;
    EXPECT_TRUE(written.ends_with("---\n\n\nBody.\n")) << written;
}

TEST(LosslessWrite, a_link_to_a_missing_file_stays_a_link_and_the_note_stays_writable) {
    // No LICENSE file is created, so the link has no target when the vault is scanned.
    OneNote vault("Edit me.\n\n[License](./LICENSE)\n");
    EXPECT_EQ(vault.write(vault.typedAfterParagraphWith("Edit me.")),
              insertedAfter(vault.file(), "Edit me.", " EDITED"));
}

} // namespace
} // namespace tamble::vault
