/*
 * Builds, compares and converts note bodies that hold plain text, a JSON tree or a shared packed
 * tree. Plain text is split into paragraphs on demand, while packed trees are decoded either for
 * one call through withTree or once for good through tree(). Copies of a packed body share one
 * Packed object, so a tree kept through one copy serves them all. Whether a packed body says
 * anything is settled when it is made, so asking later decodes nothing.
 */
#include "core/model/body.hpp"

#include "core/base/packed_json.hpp"
#include "core/base/unicode.hpp"

namespace tamble::model {

using base::Json;

namespace {

Json emptyDocument() {
    return Json{{"type", "doc"}, {"content", Json::array({Json{{"type", "paragraph"}}})}};
}

// The views must stay valid during the call; the text is copied into the nodes. Breaks go between
// lines only, so two lines give text, hardBreak, text.
Json paragraphOf(const std::vector<std::string_view>& lines) {
    Json content = Json::array();
    for (std::size_t lineIdx = 0; lineIdx < lines.size(); ++lineIdx) {
        if (lineIdx > 0) {
            content.push_back(Json{{"type", "hardBreak"}});
        }
        if (!lines[lineIdx].empty()) {
            content.push_back(Json{{"type", "text"}, {"text", lines[lineIdx]}});
        }
    }
    return Json{{"type", "paragraph"}, {"content", std::move(content)}};
}

// Searches depth first and stops at the first hit. A hashtag node counts even without text, and a
// node that is not an object counts as nothing.
bool treeHasContent(const Json& node) {
    if (!node.is_object()) {
        return false;
    }
    if (base::readString(node, "type") == "hashtag") {
        return true;
    }
    const auto text = node.find("text");
    if (text != node.end() && text->is_string() && !base::isBlank(text->get_ref<const std::string&>())) {
        return true;
    }
    const auto content = node.find("content");
    if (content == node.end() || !content->is_array()) {
        return false;
    }
    for (const Json& child : *content) {
        if (treeHasContent(child)) {
            return true;
        }
    }
    return false;
}

} // namespace

Body Body::packed(const Json& tree) {
    Body body;
    body.value_ = std::make_shared<const Packed>(base::packJson(tree), treeHasContent(tree));
    return body;
}

// The flag is stored as given and not checked against the bytes, so the caller must pass the one
// that matches them.
Body Body::packed(std::string bytes, bool hasContent) {
    Body body;
    body.value_ = std::make_shared<const Packed>(std::move(bytes), hasContent);
    return body;
}

Json Body::Packed::unpack() const {
    return base::unpackJson(bytes_);
}

const Json& Body::Packed::tree() const {
    // Concurrent first callers wait here for one unpacking. If it throws, the flag stays unset and
    // the next call tries again.
    std::call_once(unpacked_, [&] {
        tree_ = unpack();
        // Must follow the assignment: the release store pairs with the acquire load in kept(), so
        // a reader that sees true also sees the finished tree.
        kept_.store(true, std::memory_order_release);
    });
    return tree_;
}

const Json* Body::Packed::kept() const {
    return kept_.load(std::memory_order_acquire) ? &tree_ : nullptr;
}

const Json& Body::tree() const {
    if (const auto* packed = std::get_if<std::shared_ptr<const Packed>>(&value_)) {
        return (*packed)->tree();
    }
    // Throws std::bad_variant_access for a text body, so check isText() first.
    return std::get<Json>(value_);
}

bool Body::hasContent() const {
    if (isText()) {
        return !base::isBlank(text());
    }
    if (const auto* packed = std::get_if<std::shared_ptr<const Packed>>(&value_)) {
        return (*packed)->hasContent();
    }
    return treeHasContent(std::get<Json>(value_));
}

bool operator==(const Body& left, const Body& right) {
    if (left.isText() || right.isText()) {
        return left.isText() && right.isText() && left.text() == right.text();
    }
    using PackedPtr = std::shared_ptr<const Body::Packed>;
    const auto* leftPacked = std::get_if<PackedPtr>(&left.value_);
    const auto* rightPacked = std::get_if<PackedPtr>(&right.value_);
    // Equal pointers or bytes settle it without unpacking; differing bytes prove nothing, so the
    // trees are then compared.
    if (leftPacked && rightPacked &&
        (*leftPacked == *rightPacked || (*leftPacked)->bytes() == (*rightPacked)->bytes())) {
        return true;
    }
    return left.withTree([&](const Json& leftTree) {
        return right.withTree([&](const Json& rightTree) { return leftTree == rightTree; });
    });
}

std::optional<Body> Body::fromJson(const Json& json) {
    if (json.is_string()) {
        return Body(json.get<std::string>());
    }
    if (json.is_object()) {
        return fromTree(json);
    }
    return std::nullopt;
}

Json Body::toJson() const {
    // The lambda returns a copy because a tree unpacked for the call is gone once withTree
    // returns.
    return isText() ? Json(text()) : withTree([](const Json& tree) { return tree; });
}

Json textToDocument(std::string_view text) {
    Json blocks = Json::array();
    std::vector<std::string_view> run;
    std::size_t lineStart = 0;
    // The bound includes text.size(), so empty text still gets one pass. For "a\nb\n\nc", the
    // blank line closes the run a, b, and c is left for the flush after the loop.
    while (lineStart <= text.size()) {
        std::size_t lineEnd = text.find('\n', lineStart);
        if (lineEnd == std::string_view::npos) {
            lineEnd = text.size();
        }
        std::string_view line = text.substr(lineStart, lineEnd - lineStart);
        // Text from files may carry CRLF line ends.
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        if (base::isBlank(line)) {
            if (!run.empty()) {
                blocks.push_back(paragraphOf(run));
                run.clear();
            }
        } else {
            run.push_back(line);
        }
        lineStart = lineEnd + 1;
    }
    if (!run.empty()) {
        blocks.push_back(paragraphOf(run));
    }
    return blocks.empty() ? emptyDocument() : Json{{"type", "doc"}, {"content", std::move(blocks)}};
}

Json toDocument(const Body& body) {
    if (body.isText()) {
        return textToDocument(body.text());
    }
    return body.withTree([](const Json& tree) {
        const auto content = tree.find("content");
        if (base::readString(tree, "type") != "doc" || content == tree.end() || !content->is_array() ||
            content->empty()) {
            return emptyDocument();
        }
        return tree;
    });
}

bool hasContent(const Body& body) {
    return body.hasContent();
}

} // namespace tamble::model
