#pragma once

#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tamble::format::markdown {

using Json = nlohmann::ordered_json;

/// One attribute of a node or a mark.
struct Attr {
    std::string key;
    Json value;

    bool operator==(const Attr& other) const = default;
};

/// The attributes of a node or a mark, in the order the editor writes them. Nearly every node
/// read from a note keeps its type's defaults, so those are one list per type that all such nodes
/// share; a node holds a list of its own only from the first value it changes.
class Attrs {
  public:
    /// None.
    Attrs() = default;
    /// The defaults `shared` lists (a list that lives as long as the program).
    explicit Attrs(const std::vector<Attr>* shared) : shared_(shared) {}
    Attrs(const Attrs& other);
    Attrs& operator=(const Attrs& other);
    Attrs(Attrs&&) noexcept = default;
    Attrs& operator=(Attrs&&) noexcept = default;
    ~Attrs() = default;

    const std::vector<Attr>& list() const;
    bool empty() const { return list().empty(); }
    /// The value of `key`, or null when there is none.
    const Json* find(std::string_view key) const;
    /// The value of `key` when it is a string, else "".
    std::string text(std::string_view key) const;
    /// Sets `key`, appending it when the list has no such key.
    void set(std::string_view key, Json value);
    void erase(std::string_view key);
    /// The JSON object of the list (empty when there are none).
    Json toJson() const;

    bool operator==(const Attrs& other) const { return list() == other.list(); }

  private:
    std::vector<Attr>& own();

    const std::vector<Attr>* shared_ = nullptr;
    std::unique_ptr<std::vector<Attr>> own_;
};

/// A mark on a text node (`bold`, `link` …), in the editor's JSON form `{type, attrs}`.
struct Mark {
    std::string type;
    Attrs attrs; ///< for marks with attributes (`link`, `comment`)

    bool operator==(const Mark& other) const { return type == other.type && attrs == other.attrs; }
};

/// A node of the document tree, in the editor's JSON form: `type`, `attrs` (every attribute of
/// the type, defaults included), `content` (child nodes), and for text nodes `text` and `marks`.
struct Node {
    std::string type;
    Attrs attrs; ///< every attribute of the type, defaults included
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
