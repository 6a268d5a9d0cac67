#include "core/base/packed_json.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <string>

namespace tamble::base {
namespace {

// The dump shows what equality would let slip: number kinds (1, 1u, 1.0) and key order.
TEST(PackedJson, unpacks_to_the_same_json_number_kinds_and_key_order_included) {
    const Json cases[] = {
        nullptr,
        true,
        false,
        0,
        15,
        16,
        -1,
        Json(15u),
        std::numeric_limits<std::int64_t>::min(),
        std::numeric_limits<std::int64_t>::max(),
        Json(std::numeric_limits<std::uint64_t>::max()),
        Json(1u),
        1.0,
        -0.0,
        0.1,
        "",
        "paragraph",
        "Paragraph",
        std::string("a\0b", 3),
        std::string(63, 'x'),
        std::string(64, 'x'),
        std::string(300, 'x'),
        "\u00e9t\u00e9 \U0001F600",
        // Ids: only the canonical spelling has a form of its own.
        "0651597f-4a48-4eff-a45d-14b421051efa",
        "0651597F-4A48-4EFF-A45D-14B421051EFA",
        "0651597f-4a48-4eff-a45d-14b421051ef",
        "0651597f4a48-4eff-a45d-14b421051efa-",
        "0651597f-4a48-4eff-a45d-14b421051efg",
        Json{{"0651597f-4a48-4eff-a45d-14b421051efa", "ffffffff-ffff-ffff-ffff-ffffffffffff"}},
        Json::array(),
        Json::object(),
        Json(std::vector<int>(15, 1)),
        Json(std::vector<int>(16, 1)),
        // The shapes with forms of their own, and shapes next to them that must keep theirs.
        Json::parse(R"({"type": "text", "text": "x"})"),
        Json::parse(
            R"({"type": "text", "text": "", "marks": [{"type": "bold"}, {"type": "link", "attrs": {}}]})"),
        Json::parse(R"({"type": "text"})"),
        Json::parse(R"({"type": "hardBreak"})"),
        Json::parse(R"({"type": "a type of its own"})"),
        Json::parse(R"({"type": 3})"),
        Json::parse(R"({"type": "text", "text": 5})"),
        Json::parse(R"({"type": "text", "marks": [], "text": "a"})"),
        Json::parse(R"({"text": "a", "type": "text"})"),
        Json::parse(R"({"type": "paragraph", "text": "a"})"),
        Json::parse(R"({"type": "text", "text": "a", "content": []})"),
        Json::parse(R"({"type": "paragraph", "content": []})"),
        Json::parse(R"({"type": "text", "content": [1]})"),
        Json::parse(
            R"({"type": "paragraph", "attrs": {"indent": 0}, "content": [{"type": "text", "text": "a"}]})"),
        Json::parse(R"({"type": "p", "attrs": 1, "content": 2})"),
        Json::parse(R"({"type": "p", "content": [], "attrs": {}})"),
        Json::parse(R"({"type": "p", "marks": [], "content": []})"),
        Json::parse(R"({"type": 1, "content": []})"),
        Json::parse(R"({"zeta": 1, "alpha": {"type": "text", "text": "type"}, "type": [1, 2.5, null]})"),
        Json{{"type", "doc"},
             {"content",
              {{{"type", "heading"},
                {"attrs", {{"level", 2}}},
                {"content", {{{"type", "text"}, {"text", "T"}}}}},
               {{"type", "text"},
                {"text", "link"},
                {"marks", {{{"type", "link"}, {"attrs", {{"href", "https://example.com"}}}}}}}}}},
    };
    for (const Json& value : cases) {
        const Json back = unpackJson(packJson(value));
        EXPECT_EQ(back.dump(), value.dump());
        EXPECT_EQ(back.type(), value.type()) << value.dump();
    }
}

TEST(PackedJson, names_take_one_byte_and_other_strings_about_their_length) {
    EXPECT_EQ(packJson("paragraph").size(), 1u);
    EXPECT_EQ(packJson("paragraphs").size(), 1u + 10u);
    EXPECT_EQ(packJson(std::string(64, 'x')).size(), 2u + 64u);
    EXPECT_EQ(packJson("0651597f-4a48-4eff-a45d-14b421051efa").size(), 1u + 16u);
    // A block is its type, attributes and content without their keys.
    const Json paragraph{{"type", "paragraph"},
                         {"attrs", {{"indent", 0}}},
                         {"content", Json::array({Json{{"type", "text"}, {"text", "hello"}}})}};
    EXPECT_EQ(packJson(paragraph).size(), 2u + 3u + 1u + 2u + 5u);
    // A text node is its text and two bytes; a mark of a type alone two bytes.
    EXPECT_EQ(packJson(Json{{"type", "text"}, {"text", "hello"}}).size(), 2u + 5u);
    EXPECT_EQ(
        packJson(Json::parse(R"({"type": "text", "text": "hello", "marks": [{"type": "bold"}]})")).size(),
        2u + 5u + 1u + 2u);
}

TEST(PackedJson, bytes_that_are_no_packed_json_are_refused) {
    const std::string good = packJson(Json{{"title", "a"}, {"list", {1, 2}}});
    const std::string cases[] = {
        "",
        std::string(1, '\x0f'),          // no such tag
        std::string(1, '\x7f'),          // a short string cut short
        std::string("\x09\x00", 2),      // a text node whose text is no string
        std::string("\x0c\x01\x02", 3),  // an id cut short
        std::string(1, '\xff'),          // no such name
        good.substr(0, good.size() - 1), // cut short
        good + '\0',                     // bytes after the value
        std::string("\x06\x05"
                    "abc",
                    5),                         // a string longer than what is left
        std::string("\x07\xff\xff\xff\x0f", 5), // more items than bytes
        std::string("\x08\x01\x00\x00", 4),     // a key that is no string
        std::string("\x03\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\x01", 12), // a number too long
    };
    for (const std::string& bytes : cases) {
        EXPECT_THROW(unpackJson(bytes), std::invalid_argument) << testing::PrintToString(bytes);
    }
}

} // namespace
} // namespace tamble::base
