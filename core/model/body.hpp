#pragma once

#include "core/base/json.hpp"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

namespace tamble::model {

/// The text of a note or entry: plain text as read from older data, or the editor's document tree
/// (nodes with `type`, `attrs`, `content`, `text`, `marks`). A tree is kept as JSON, or packed
/// (base::packJson) as every body read from a vault's files is: a vault's bodies then take about
/// their Markdown's size instead of a heap node per value, and are unpacked when read.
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

    /// A body holding a document tree in packed form, for trees kept long and seldom read.
    static Body packed(const base::Json& tree);
    /// The same from bytes base::packJson would give for a tree, and whether the tree says anything.
    static Body packed(std::string bytes, bool hasContent);

    /// A body from its stored form (a string or a tree object); nothing for any other JSON value.
    static std::optional<Body> fromJson(const base::Json& json);

    /// The stored form: the string, or the tree.
    base::Json toJson() const;

    bool isText() const { return std::holds_alternative<std::string>(value_); }
    const std::string& text() const { return std::get<std::string>(value_); }
    /// The tree of a body that is no text. A packed tree is unpacked once and kept from then on;
    /// readers that only look use withTree, which keeps nothing.
    const base::Json& tree() const;

    /// Calls `read` with the tree of a body that is no text, unpacking a packed tree for the call
    /// only.
    template <class Read> auto withTree(Read&& read) const {
        if (const auto* packed = std::get_if<std::shared_ptr<const Packed>>(&value_)) {
            if (const base::Json* kept = (*packed)->kept()) {
                return read(*kept);
            }
            const base::Json tree = (*packed)->unpack();
            return read(tree);
        }
        return read(std::get<base::Json>(value_));
    }

    /// Whether the body says anything (see hasContent), known without unpacking.
    bool hasContent() const;

    friend bool operator==(const Body& left, const Body& right);

  private:
    class Packed {
      public:
        Packed(std::string bytes, bool hasContent) : bytes_(std::move(bytes)), hasContent_(hasContent) {}
        base::Json unpack() const;
        const base::Json& tree() const;
        /// The unpacked tree when tree() has made it, else null.
        const base::Json* kept() const;
        const std::string& bytes() const { return bytes_; }
        bool hasContent() const { return hasContent_; }

      private:
        std::string bytes_;
        bool hasContent_;
        mutable std::once_flag unpacked_;
        mutable base::Json tree_;
        mutable std::atomic<bool> kept_ = false;
    };

    std::variant<std::string, base::Json, std::shared_ptr<const Packed>> value_;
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
