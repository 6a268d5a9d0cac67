// Reading and writing bodies in a vault: cards, pictures, links and hashtags, against a small
// in-memory vault.

#include "core/base/ids.hpp"
#include "core/format/markdown/body.hpp"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace tamble::format::markdown {
namespace {

// Stands in for a vault on disk. A test fills the public containers, then passes the object to
// readBody or cardKindOf, which ask through the const lookups. Paths are matched exactly, and an
// empty container means the vault knows nothing of that sort.
class MemoryVault : public VaultLookup {
  public:
    std::set<std::string> files;
    std::set<std::string> sidecars;
    std::map<std::string, MediaEntry> media;
    std::map<std::string, std::string> notes; // lower-cased target -> id

    std::string vaultId() const override { return "v1"; }
    std::optional<MediaEntry> mediaEntry(std::string_view path) const override {
        const auto found = media.find(std::string(path));
        return found == media.end() ? std::nullopt : std::optional(found->second);
    }
    bool hasSidecar(std::string_view path) const override { return sidecars.contains(std::string(path)); }
    bool fileExists(std::string_view path) const override { return files.contains(std::string(path)); }
    // Does not lower the case itself: the caller must pass a lower-cased target, which is how
    // [[Roadmap]] finds the key "roadmap".
    std::optional<std::string> noteIdForTarget(std::string_view target) const override {
        const auto found = notes.find(std::string(target));
        return found == notes.end() ? std::nullopt : std::optional(found->second);
    }
    std::optional<TagInfo> tag(std::string_view name) const override {
        // The vault has this single tag, whatever a test puts in the containers.
        if (name == "work")
            return TagInfo{"t-work", "#112233"};
        return std::nullopt;
    }
};

Json blocksOf(const ReadBody& read) {
    return toJson(read.doc)["content"];
}

TEST(ReadBody, stand_alone_file_link_is_a_card_and_inline_link_is_not) {
    MemoryVault vault;
    vault.files.insert("assets/Lease.pdf");
    // The same link appears twice, alone in its paragraph and inside a sentence. The first becomes
    // a pdf block, whose media id is derived from the vault id and the path, and adds the one
    // entry in cards. The second stays text with a link mark, after the text "See ".
    const ReadBody read =
        readBody("Intro\n\n[Lease](assets/Lease.pdf)\n\nSee [Lease](assets/Lease.pdf) here", "", vault);
    const Json blocks = blocksOf(read);
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[1]["type"], "pdf");
    EXPECT_EQ(blocks[1]["attrs"]["mediaId"], base::localMediaId("v1", "assets/Lease.pdf"));
    EXPECT_EQ(blocks[2]["content"][1]["marks"][0]["type"], "link");
    ASSERT_EQ(read.cards.size(), 1u);
    EXPECT_EQ(read.cards[0].vaultPath, "assets/Lease.pdf");
}

// A card naming a file the vault lacks named media nothing could resolve, and held the note's
// every later write; the link stays a link instead.
TEST(ReadBody, stand_alone_link_to_a_missing_file_stays_a_link) {
    MemoryVault vault;
    // The vault has no files, so neither link becomes a card although both paths have a card kind.
    // The address stays as typed, with its leading "./".
    const ReadBody read = readBody("[License](./LICENSE)\n\n[Lease](assets/Lease.pdf)", "", vault);
    const Json blocks = blocksOf(read);
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0]["type"], "paragraph");
    EXPECT_EQ(blocks[0]["content"][0]["marks"][0]["attrs"]["href"], "./LICENSE");
    EXPECT_EQ(blocks[1]["type"], "paragraph");
    EXPECT_TRUE(read.cards.empty());
}

TEST(ReadBody, card_kinds_follow_the_registry_then_the_extension) {
    MemoryVault vault;
    vault.media["assets/d.svg"] = {"drawing", false};
    vault.sidecars.insert("assets/d.svg");
    vault.media["assets/m.svg"] = {"drawing", true};
    vault.media["assets/n.svg"] = {"drawing", false};
    struct Case {
        const char* path;
        // A registry entry saying drawing counts only with a sidecar: d.svg has one, while n.svg
        // has none and falls back to its extension, image. An entry with its flag set, as for
        // m.svg, gives no card. Extensions are matched ignoring case, unknown or absent ones give
        // file, and hidden files, temporary files and notes give none.
        const char* kind;
    } cases[] = {{"assets/d.svg", "drawing"}, {"assets/m.svg", ""},
                 {"assets/n.svg", "image"},   {"assets/s.csv", "sheet"},
                 {"assets/p.PDF", "pdf"},     {"assets/x.png", "image"},
                 {"assets/z.zip", "file"},    {"assets/noext", "file"},
                 {"assets/.hidden", ""},      {"assets/a.md.tamble-lx0k2c3q.tmp", ""},
                 {"Other note.md", ""}};
    for (const Case& c : cases)
        EXPECT_EQ(cardKindOf(c.path, vault), c.kind) << c.path;
}

TEST(ReadBody, resolves_pictures_links_and_hashtags) {
    MemoryVault vault;
    vault.files.insert("assets/x y.png");
    vault.notes["roadmap"] = "n-road";
    // Picture addresses are decoded and resolved from the note's folder, Projects, so
    // ../assets/x%20y.png becomes assets/x y.png. A bare space in an address is accepted too. The
    // second picture gets its path although the vault lacks the file, but it is not listed among
    // the placed assets.
    const ReadBody read =
        readBody("![a](../assets/x%20y.png)\n\n![b](my photo.png)\n\n[[Roadmap#Goals|the plan]] #work",
                 "Projects", vault);
    const Json blocks = blocksOf(read);
    EXPECT_EQ(blocks[0]["attrs"]["src"], "assets/x y.png");
    EXPECT_EQ(blocks[1]["attrs"]["src"], "Projects/my photo.png");
    EXPECT_EQ(blocks[2]["content"][0]["attrs"],
              Json::parse(R"({"noteId":"n-road","title":"the plan","anchor":"Goals"})"));
    // Index 2, because the space between the link and the hashtag is a text node of its own.
    EXPECT_EQ(blocks[2]["content"][2]["attrs"],
              Json::parse(R"({"tagId":"t-work","tagName":"work","color":"#112233"})"));
    EXPECT_EQ(read.placedAssets, std::vector<std::string>{"assets/x y.png"});
    EXPECT_FALSE(read.repaired);
}

TEST(ReadBody, mends_links_into_the_assets_folder) {
    MemoryVault vault;
    vault.files.insert("assets/p.png");
    // Nothing exists at old/assets/p.png, but assets/p.png does, so the address is changed and
    // repaired tells the caller that the body no longer matches its text.
    const ReadBody read = readBody("![a](old/assets/p.png)", "", vault);
    EXPECT_EQ(blocksOf(read)[0]["attrs"]["src"], "assets/p.png");
    EXPECT_TRUE(read.repaired);
}

TEST(ReadBody, legacy_media_marker_becomes_a_card) {
    MemoryVault vault;
    // The marker splits the paragraph into text, card and text. The vault is empty, so unlike a
    // plain stand-alone link, a marked one becomes a card without its file being there.
    const ReadBody read = readBody(
        "Text\n<!--tamble-media kind=\"sheet\" id=\"x\"-->\n[Budget](assets/b.csv)\nMore", "", vault);
    const Json blocks = blocksOf(read);
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[1]["type"], "sheet");
}

TEST(WriteBody, writes_cards_and_pictures_relative_to_the_note) {
    const Json tree = Json::parse(R"({"type":"doc","content":[
        {"type":"image","attrs":{"src":"assets/x y.png","alt":"a"}},
        {"type":"pdf","attrs":{"mediaId":"m1"}},
        {"type":"paragraph","content":[{"type":"text","text":"end  "}]}]})");
    const MediaResolver resolver = [](const std::string& id,
                                      const std::string&) -> std::optional<ResolvedMedia> {
        if (id == "m1")
            return ResolvedMedia{"Lease [final]", "assets/Lease (1).pdf"};
        return std::nullopt;
    };
    // The 2 is the note's folder depth, which gives "../../" before each path. Spaces and
    // parentheses in addresses are percent-encoded so that they cannot end the link early, square
    // brackets are dropped from the card's name, and the spaces after "end" are trimmed.
    const auto written = writeBody(model::Body::fromTree(tree), 2, resolver);
    ASSERT_TRUE(written.ok()) << written.error();
    EXPECT_EQ(written.value(),
              "![a](../../assets/x%20y.png)\n\n[Lease final](../../assets/Lease%20%281%29.pdf)\n\nend");
}

TEST(WriteBody, unknown_card_stops_the_write_and_empty_bodies_are_empty) {
    const Json tree = Json::parse(R"({"type":"doc","content":[{"type":"file","attrs":{"mediaId":"gone"}}]})");
    // With no resolver the card's path is unknown. The write fails as a whole, since leaving the
    // card out would lose it from the file.
    EXPECT_FALSE(writeBody(model::Body::fromTree(tree), 0, {}).ok());
    EXPECT_EQ(writeBody(model::Body(""), 0, {}).value(), "");
    EXPECT_EQ(writeBody(model::Body("one\n\ntwo"), 0, {}).value(), "one\n\ntwo");
}

// The heading a note link points into and the link around a picture were dropped at the first
// rewrite: both are held in the tree and written back.
TEST(WriteBody, keeps_a_note_links_heading_and_a_pictures_link) {
    MemoryVault vault;
    vault.notes["roadmap"] = "n-road";
    // The tree holds a note's id and not its name, so writing needs this way back from id to link
    // target.
    const NoteTargetResolver names = [](const std::string& id) -> std::optional<std::string> {
        return id == "n-road" ? std::optional<std::string>("Roadmap") : std::nullopt;
    };
    // The two linked pictures stand on neighbouring lines. Each becomes a block of its own, so the
    // written text has a blank line between them.
    const std::string text = "[[Roadmap#Goals|the plan]], [[Roadmap#^block-1]] and [[Roadmap]]\n\n"
                             "[![npm](https://img.shields.io/npm/v/x.svg)](https://npm.im/x)\n"
                             "[![ci](https://ci.example.com/x.svg)](https://ci.example.com)";
    const ReadBody read = readBody(text, "", vault);
    EXPECT_EQ(blocksOf(read)[1]["attrs"]["href"], "https://npm.im/x");
    const auto written = writeBody(model::Body::fromTree(toJson(read.doc)), 0, {}, {}, names);
    ASSERT_TRUE(written.ok());
    EXPECT_EQ(written.value(), "[[Roadmap#Goals|the plan]], [[Roadmap#^block-1]] and [[Roadmap]]\n\n"
                               "[![npm](https://img.shields.io/npm/v/x.svg)](https://npm.im/x)\n\n"
                               "[![ci](https://ci.example.com/x.svg)](https://ci.example.com)");
}

} // namespace
} // namespace tamble::format::markdown
