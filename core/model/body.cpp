#include "core/model/body.hpp"

#include "core/base/unicode.hpp"

namespace tamble::model {

using base::Json;

namespace {

Json emptyDocument() {
    return Json{{"type", "doc"}, {"content", Json::array({Json{{"type", "paragraph"}}})}};
}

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
    return isText() ? Json(text()) : tree();
}

Json textToDocument(std::string_view text) {
    Json blocks = Json::array();
    std::vector<std::string_view> run;
    std::size_t lineStart = 0;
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
    const Json& tree = body.tree();
    const auto content = tree.find("content");
    if (base::readString(tree, "type") != "doc" || content == tree.end() || !content->is_array() ||
        content->empty()) {
        return emptyDocument();
    }
    return tree;
}

bool hasContent(const Body& body) {
    return body.isText() ? !base::isBlank(body.text()) : treeHasContent(body.tree());
}

} // namespace tamble::model
