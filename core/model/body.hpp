#pragma once

#include "core/base/json.hpp"

#include <optional>
#include <string>
#include <variant>

namespace tamble::model {

/// The text of a note or entry: plain text as read from older data, or the editor's document tree
/// (nodes with `type`, `attrs`, `content`, `text`, `marks`) kept as JSON.
class Body {
  public:
    /// An empty plain-text body.
    Body() = default;
    /// A plain-text body.
    Body(std::string text) : value_(std::move(text)) {}
    Body(const char* text) : value_(std::string(text)) {}

    /// A body holding a document tree.
    static Body fromTree(base::Json tree) {
        Body body;
        body.value_ = std::move(tree);
        return body;
    }

    /// A body from its stored form (a string or a tree object); nothing for any other JSON value.
    static std::optional<Body> fromJson(const base::Json& json);

    /// The stored form: the string, or the tree.
    base::Json toJson() const;

    bool isText() const { return std::holds_alternative<std::string>(value_); }
    const std::string& text() const { return std::get<std::string>(value_); }
    const base::Json& tree() const { return std::get<base::Json>(value_); }

    friend bool operator==(const Body&, const Body&) = default;

  private:
    std::variant<std::string, base::Json> value_;
};

/// The document tree for plain text: one paragraph per run of lines between blank lines, lines
/// inside a run joined by hard breaks; text with no such run gives one empty paragraph.
base::Json textToDocument(std::string_view text);

/// The body as a document tree; a tree that is not a document, or holds no blocks, becomes a
/// document of one empty paragraph so the editor always has somewhere to type.
base::Json toDocument(const Body& body);

/// Whether the body says anything: non-blank text, or a tree holding a hashtag or non-blank text.
bool hasContent(const Body& body);

/// hasContent for an optional body, false when there is none.
inline bool hasContent(const std::optional<Body>& body) {
    return body && hasContent(*body);
}

} // namespace tamble::model
