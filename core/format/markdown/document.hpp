#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace tamble::format::markdown {

using Json = nlohmann::ordered_json;

/// A mark on a text node (`bold`, `link` …), in the editor's JSON form `{type, attrs}`.
struct Mark {
    std::string type;
    Json attrs; ///< an object for marks with attributes (`link`, `comment`), else null

    bool operator==(const Mark& other) const { return type == other.type && attrs == other.attrs; }
};

/// A node of the document tree, in the editor's JSON form: `type`, `attrs` (every attribute of
/// the type, defaults included), `content` (child nodes), and for text nodes `text` and `marks`.
struct Node {
    std::string type;
    Json attrs; ///< an object for types with attributes, else null
    std::vector<Node> content;
    std::string text;
    std::vector<Mark> marks;

    bool isText() const { return type == "text"; }
};

/// A node of `type` with every attribute at its default.
Node makeNode(std::string_view type);
Node makeTextNode(std::string text, std::vector<Mark> marks = {});
/// A mark of `type` with every attribute at its default.
Mark makeMark(std::string_view type);

/// Where a mark sorts in a text node's mark list: bold, italic, strike, underline, highlight,
/// code, link, comment.
int markRank(std::string_view type);
/// Marks the code mark removes from text it applies to.
bool codeExcludes(std::string_view markType);
/// The card types: atom blocks that stand for a file.
bool isCardType(std::string_view type);

Json toJson(const Node& node);
/// The same, taking the tree's strings and attributes instead of copying them; for a tree read
/// only to be handed on, as every body at open is.
Json toJson(Node&& node);
/// The node's JSON form (as toJson gives it) packed by base::packJson, without building the JSON.
std::string packTree(const Node& node);
/// Whether the tree holds a hashtag or text that is not blank.
bool saysSomething(const Node& node);
/// A node from its JSON form; attributes missing from the JSON take their defaults, unknown
/// ones are kept.
Node nodeFromJson(const Json& json);

/// The form two documents are compared in: `vtId` dropped, white space at the edges of text
/// with bold, italic, strike or highlight split off into text without those marks, marks in
/// rank order, and neighbouring text with equal marks joined.
Node normalizedDocument(const Node& node);
bool sameDocument(const Node& left, const Node& right);

} // namespace tamble::format::markdown
