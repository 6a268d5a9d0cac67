#pragma once

#include "core/base/json.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace tamble::base {

/// JSON held as bytes: a tag byte per value, lengths and integers as variable-length numbers (or
/// in the tag itself when small), the names document trees are full of (`type`, `content`,
/// `paragraph` …) as one byte, ids as their sixteen bytes, and the shapes of a document's nodes
/// (text, a type alone, a type with content) without their keys.
/// A tree kept this way takes a little more than its text instead of a heap node per value; it is
/// unpacked when something reads it.
///
/// The form is private to a running program (it is never written to a file or sent anywhere), so
/// it may change between versions. Unpacking gives back the same JSON, number kinds and key order
/// included.
class PackedWriter {
  public:
    void null();
    void boolean(bool value);
    void integer(std::int64_t value);
    void unsignedInteger(std::uint64_t value);
    void number(double value);
    void string(std::string_view value);
    /// An array of `count` values; the values follow.
    void array(std::size_t count);
    /// An object of `count` members; each member is a string() key followed by its value.
    void object(std::size_t count);
    void value(const Json& value);
    /// {"type": "text", "text": `text`}, or with `marked` the same with a "marks" member, whose
    /// value is written next.
    void textNode(std::string_view text, bool marked);
    /// {"type": `type`}.
    void typed(std::string_view type);
    /// {"type": `type`, "content": …}, or with `withAttrs` {"type": `type`, "attrs": …,
    /// "content": …}; the attributes (when there) and the content are written next.
    void parent(std::string_view type, bool withAttrs);

    /// The bytes, in a buffer of their size: packed trees are kept long.
    std::string take() {
        out_.shrink_to_fit();
        return std::move(out_);
    }

  private:
    void count(std::uint64_t value);
    // Writes an object of a shape with a form of its own (a text node, a type alone, a type with
    // content); false for any other object.
    bool writeShape(const Json& object);

    std::string out_;
};

std::string packJson(const Json& value);

/// The JSON of packJson's bytes. Bytes that are no packed JSON throw std::invalid_argument.
Json unpackJson(std::string_view bytes);

} // namespace tamble::base
