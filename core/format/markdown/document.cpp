/*
 * Builds, converts and compares the document tree that the notebook's bodies are held in. Nodes
 * start from a per-type list of default attributes, and `Attrs` copies that list only when a value
 * really changes, so most nodes own no attribute storage. A tree goes out through two routes, the
 * recursive `toJson` and the packed writer behind `packTree`, which must agree on keys and their
 * order; `nodeFromJson` is the way back in. Comparison first brings both trees to a normal form
 * and then compares their JSON.
 */
#include "core/format/markdown/document.hpp"

#include "core/base/packed_json.hpp"
#include "core/base/unicode.hpp"

#include <algorithm>
#include <array>
#include <unordered_map>

namespace tamble::format::markdown {

namespace {

// The position in this array is the rank that `markRank` returns and `sortMarks` sorts by, so
// moving an entry changes the normal form.
constexpr std::array<std::string_view, 8> kMarkOrder = {"bold",      "italic", "strike", "underline",
                                                        "highlight", "code",   "link",   "comment"};

// Attribute defaults per node type, in the order the editor writes them; types without
// attributes have none. Every node of a type shares its list until it changes a value.
const std::vector<Attr>* defaultAttrs(std::string_view type) {
    // Built once, on the first call, and not changed afterwards: nodes keep raw pointers to these
    // lists, so an entry must never be edited or removed.
    static const auto kDefaults = [] {
        const std::vector<Attr> indent{{"indent", 0}};
        // `align` is the column's alignment as the table's delimiter row gives it.
        const std::vector<Attr> cell{{"backgroundColor", nullptr}, {"align", nullptr}};
        const std::vector<Attr> media{{"mediaId", nullptr}};
        return std::unordered_map<std::string_view, std::vector<Attr>>{
            {"paragraph", indent},
            {"bulletList", indent},
            {"taskList", indent},
            {"heading", {{"level", 1}}},
            {"codeBlock", {{"language", nullptr}}},
            {"orderedList", {{"start", 1}, {"indent", 0}}},
            {"taskItem", {{"checked", false}, {"vtId", nullptr}}},
            {"tableHeader", cell},
            {"tableCell", cell},
            {"image",
             {{"src", nullptr},
              {"alt", nullptr},
              {"title", nullptr},
              {"storageKey", nullptr},
              {"mediaId", nullptr},
              {"indent", 0},
              {"width", nullptr},
              {"href", nullptr}}},
            {"drawing", {{"mediaId", nullptr}, {"drawingData", nullptr}}},
            {"sheet", media},
            {"file", media},
            {"pdf", {{"mediaId", nullptr}, {"pageCount", nullptr}}},
            {"hashtag", {{"tagId", ""}, {"tagName", ""}, {"color", ""}}},
            {"noteLink", {{"noteId", ""}, {"title", ""}, {"anchor", ""}}},
            {"userMention", {{"userId", ""}, {"name", ""}}},
            // Marks.
            {"link", {{"href", nullptr}}},
            {"comment", {{"threadId", nullptr}}},
        };
    }();
    // A null result is a valid answer, which `Attrs` reads as an empty list; text nodes and
    // unknown types get it.
    const auto found = kDefaults.find(type);
    return found == kDefaults.end() ? nullptr : &found->second;
}

// Marks that lose the white space at their edges in the normal form. The others, such as
// underline, code and link, keep theirs.
bool expelsWhitespace(std::string_view markType) {
    return markType == "bold" || markType == "italic" || markType == "strike" || markType == "highlight";
}

// Stable because unknown mark types all share the last rank and must keep the order they came in.
void sortMarks(std::vector<Mark>& marks) {
    std::stable_sort(marks.begin(), marks.end(),
                     [](const Mark& a, const Mark& b) { return markRank(a.type) < markRank(b.type); });
}

// Tests single ASCII bytes, so trimming with it cannot cut a multi-byte UTF-8 character in two; a
// no-break space is not blank here.
bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// Appends `node` to `out`, joining it to a text neighbour with the same marks.
void appendInline(std::vector<Node>& out, Node node) {
    if (node.isText()) {
        if (node.text.empty())
            return;
        // Mark equality covers attributes too, so two neighbouring links with different `href`
        // values stay separate.
        if (!out.empty() && out.back().isText() && out.back().marks == node.marks) {
            out.back().text += node.text;
            return;
        }
    }
    out.push_back(std::move(node));
}

// Works bottom-up: children are normalized, joined, split at their blank edges and joined again.
// Bold "hi " followed by plain "there" becomes bold "hi" and plain " there". Splitting is done by
// the parent, so a text node passed in as the root only gets its marks sorted.
Node normalizeNode(const Node& node) {
    Node result;
    result.type = node.type;
    result.attrs = node.attrs;
    result.attrs.erase("vtId");
    result.text = node.text;
    result.marks = node.marks;
    sortMarks(result.marks);
    // Join first, so white space inside a run of equally marked text is not taken for an edge.
    std::vector<Node> joined;
    // Each child comes back with its marks already sorted, so text marked bold then italic joins
    // with text marked italic then bold.
    for (const Node& child : node.content)
        appendInline(joined, normalizeNode(child));
    for (Node& child : joined) {
        const bool expelling =
            child.isText() && std::any_of(child.marks.begin(), child.marks.end(),
                                          [](const Mark& m) { return expelsWhitespace(m.type); });
        if (!expelling) {
            appendInline(result.content, std::move(child));
            continue;
        }
        // What the split-off white space still carries: a bold link's trailing space loses the
        // bold but stays in the link.
        std::vector<Mark> kept;
        for (const Mark& mark : child.marks) {
            if (!expelsWhitespace(mark.type))
                kept.push_back(mark);
        }
        const std::string& text = child.text;
        std::size_t start = 0;
        std::size_t end = text.size();
        while (start < end && isBlank(text[start]))
            ++start;
        // Stopping at `start` keeps all-blank text from being counted twice: for two spaces both
        // offsets end at 2, so only the leading piece is added, without the expelling marks.
        while (end > start && isBlank(text[end - 1]))
            --end;
        if (start > 0)
            appendInline(result.content, makeTextNode(text.substr(0, start), kept));
        if (end > start)
            appendInline(result.content, makeTextNode(text.substr(start, end - start), child.marks));
        if (end < text.size())
            appendInline(result.content, makeTextNode(text.substr(end), kept));
    }
    return result;
}

} // namespace

// The shared list is copied as a pointer, but an own list is duplicated, so changing one copy
// never shows in the other.
Attrs::Attrs(const Attrs& other)
    : shared_(other.shared_), own_(other.own_ ? std::make_unique<std::vector<Attr>>(*other.own_) : nullptr) {}

Attrs& Attrs::operator=(const Attrs& other) {
    if (this != &other) {
        shared_ = other.shared_;
        own_ = other.own_ ? std::make_unique<std::vector<Attr>>(*other.own_) : nullptr;
    }
    return *this;
}

// An own list hides the shared one completely, even when it is empty. References into the result
// do not outlive a later `set` or `erase` that changes the list.
const std::vector<Attr>& Attrs::list() const {
    static const std::vector<Attr> kNone;
    if (own_)
        return *own_;
    return shared_ ? *shared_ : kNone;
}

// The one way to a writable list. It starts as a copy of the defaults, because writing to the
// shared list would change every node of that type.
std::vector<Attr>& Attrs::own() {
    if (!own_)
        own_ = std::make_unique<std::vector<Attr>>(shared_ ? *shared_ : std::vector<Attr>());
    return *own_;
}

const Json* Attrs::find(std::string_view key) const {
    for (const Attr& attr : list()) {
        if (attr.key == key)
            return &attr.value;
    }
    return nullptr;
}

std::string Attrs::text(std::string_view key) const {
    const Json* value = find(key);
    return value && value->is_string() ? value->get<std::string>() : std::string();
}

// Compares before calling `own()`, so writing `level` 1 to a new heading allocates nothing, while
// `level` 2 gives it a list of its own.
void Attrs::set(std::string_view key, Json value) {
    if (const Json* current = find(key)) {
        // Setting a value a node already has leaves it on its type's shared list.
        if (*current == value)
            return;
        // The key is looked up again since `own()` may just have made the copy, and `current`
        // would still point into the shared list.
        for (Attr& attr : own()) {
            if (attr.key == key) {
                attr.value = std::move(value);
                return;
            }
        }
    }
    own().push_back(Attr{std::string(key), std::move(value)});
}

// The early return avoids a private copy when there is nothing to remove. Once the last key is
// erased the empty own list remains, so the defaults do not come back.
void Attrs::erase(std::string_view key) {
    if (!find(key))
        return;
    std::vector<Attr>& list = own();
    std::erase_if(list, [key](const Attr& attr) { return attr.key == key; });
}

Json Attrs::toJson() const {
    Json json = Json::object();
    for (const Attr& attr : list())
        json[attr.key] = attr.value;
    return json;
}

Node makeNode(std::string_view type) {
    Node node;
    node.type = std::string(type);
    node.attrs = Attrs(defaultAttrs(type));
    return node;
}

// Marks are kept in the order given; they are put in rank order only by normalization.
Node makeTextNode(std::string text, std::vector<Mark> marks) {
    Node node;
    node.type = "text";
    node.text = std::move(text);
    node.marks = std::move(marks);
    return node;
}

Mark makeMark(std::string_view type) {
    return Mark{std::string(type), Attrs(defaultAttrs(type))};
}

// An unknown type gets the array's size, 8, and so sorts after `comment` at 7.
int markRank(std::string_view type) {
    const auto found = std::find(kMarkOrder.begin(), kMarkOrder.end(), type);
    return static_cast<int>(found - kMarkOrder.begin());
}

// A link is not listed, so code text can still be one.
bool codeExcludes(std::string_view markType) {
    return markType == "bold" || markType == "italic" || markType == "strike" || markType == "underline" ||
           markType == "highlight" || markType == "comment";
}

bool isCardType(std::string_view type) {
    return type == "drawing" || type == "sheet" || type == "pdf" || type == "file";
}

// Keys go out as `type`, then `text` or `attrs`, then `content`, then `marks`, with empty parts
// left out. Text nodes write `text` even when it is empty and never write `attrs`. `packNode` has
// to follow any change made here.
Json toJson(const Node& node) {
    Json json = Json::object();
    json["type"] = node.type;
    if (node.isText()) {
        json["text"] = node.text;
    } else if (!node.attrs.empty()) {
        json["attrs"] = node.attrs.toJson();
    }
    if (!node.content.empty()) {
        Json content = Json::array();
        for (const Node& child : node.content)
            content.push_back(toJson(child));
        json["content"] = std::move(content);
    }
    if (!node.marks.empty()) {
        Json marks = Json::array();
        for (const Mark& mark : node.marks) {
            Json markJson = Json::object();
            markJson["type"] = mark.type;
            if (!mark.attrs.empty())
                markJson["attrs"] = mark.attrs.toJson();
            marks.push_back(std::move(markJson));
        }
        json["marks"] = std::move(marks);
    }
    return json;
}

Json toJson(Node&& node) {
    Json json = Json::object();
    // Read before `type` is moved from on the next line, since `isText()` looks at that string.
    const bool text = node.isText();
    json["type"] = std::move(node.type);
    if (text) {
        json["text"] = std::move(node.text);
    } else if (!node.attrs.empty()) {
        // Attribute values are copied even here, because the list may be the one all nodes of the
        // type share.
        json["attrs"] = node.attrs.toJson();
    }
    if (!node.content.empty()) {
        Json content = Json::array();
        content.get_ref<Json::array_t&>().reserve(node.content.size());
        for (Node& child : node.content)
            content.push_back(toJson(std::move(child)));
        json["content"] = std::move(content);
    }
    if (!node.marks.empty()) {
        Json marks = Json::array();
        for (Mark& mark : node.marks) {
            Json markJson = Json::object();
            markJson["type"] = std::move(mark.type);
            if (!mark.attrs.empty())
                markJson["attrs"] = mark.attrs.toJson();
            marks.push_back(std::move(markJson));
        }
        json["marks"] = std::move(marks);
    }
    return json;
}

namespace {

// The entry count is written ahead of the entries, so the two must match; `Attrs::set` helps by
// never adding a key twice.
void packAttrs(const Attrs& attrs, base::PackedWriter& out) {
    out.object(attrs.list().size());
    for (const Attr& attr : attrs.list()) {
        out.string(attr.key);
        out.value(attr.value);
    }
}

void packMarks(const std::vector<Mark>& marks, base::PackedWriter& out) {
    out.array(marks.size());
    for (const Mark& mark : marks) {
        if (mark.attrs.empty()) {
            out.typed(mark.type);
            continue;
        }
        out.object(2);
        out.string("type");
        out.string(mark.type);
        out.string("attrs");
        packAttrs(mark.attrs, out);
    }
}

// Writes what packJson writes for toJson(node).
void packNode(const Node& node, base::PackedWriter& out) {
    const bool text = node.isText();
    // The three shapes handled first have writer calls of their own: plain text, a node with
    // nothing but a type, and an unmarked parent. Whatever is left, such as an image with marks or
    // text with children, is written key by key below.
    if (text && node.content.empty()) {
        out.textNode(node.text, !node.marks.empty());
        if (!node.marks.empty()) {
            packMarks(node.marks, out);
        }
        return;
    }
    const bool attrs = !text && !node.attrs.empty();
    if (!text && !attrs && node.content.empty() && node.marks.empty()) {
        out.typed(node.type);
        return;
    }
    if (!text && !node.content.empty() && node.marks.empty()) {
        // `attrs` tells the writer whether an attribute object comes before the children, so it
        // must match the branch that follows.
        out.parent(node.type, attrs);
        if (attrs) {
            packAttrs(node.attrs, out);
        }
        out.array(node.content.size());
        for (const Node& child : node.content)
            packNode(child, out);
        return;
    }
    // The number of keys that will follow, each condition adding one: an image with attributes and
    // a mark but no children gives 1 + 1 + 0 + 1 = 3.
    out.object(1 + (text || attrs) + !node.content.empty() + !node.marks.empty());
    out.string("type");
    out.string(node.type);
    if (text) {
        out.string("text");
        out.string(node.text);
    } else if (attrs) {
        out.string("attrs");
        packAttrs(node.attrs, out);
    }
    if (!node.content.empty()) {
        out.string("content");
        out.array(node.content.size());
        for (const Node& child : node.content)
            packNode(child, out);
    }
    if (!node.marks.empty()) {
        out.string("marks");
        packMarks(node.marks, out);
    }
}

} // namespace

std::string packTree(const Node& node) {
    base::PackedWriter out;
    packNode(node, out);
    return out.take();
}

// Searches depth-first and stops at the first hit. A hashtag counts by its type, as its name sits
// in an attribute and not in `text`; a picture or card alone does not count.
bool saysSomething(const Node& node) {
    if (node.type == "hashtag")
        return true;
    if (node.isText() && !base::isBlank(node.text))
        return true;
    return std::any_of(node.content.begin(), node.content.end(), saysSomething);
}

// Input that is not an object becomes an empty text node, which normalization drops when it is a
// child. Parts of the wrong kind, such as `content` that is not an array, are ignored.
Node nodeFromJson(const Json& json) {
    if (!json.is_object())
        return makeTextNode("");
    const std::string type = json.value("type", std::string());
    Node node = makeNode(type);
    if (node.isText()) {
        const auto text = json.find("text");
        if (text != json.end() && text->is_string())
            node.text = text->get<std::string>();
    }
    const auto attrs = json.find("attrs");
    if (attrs != json.end() && attrs->is_object()) {
        // Laid over the defaults from `makeNode`: known keys keep their default position whatever
        // the JSON's order, and unknown ones are appended.
        for (const auto& [key, value] : attrs->items())
            node.attrs.set(key, value);
    }
    const auto content = json.find("content");
    if (content != json.end() && content->is_array()) {
        for (const Json& child : *content)
            node.content.push_back(nodeFromJson(child));
    }
    const auto marks = json.find("marks");
    if (marks != json.end() && marks->is_array()) {
        for (const Json& markJson : *marks) {
            // Skipped outright, unlike a malformed child, which leaves an empty text node in its
            // place.
            if (!markJson.is_object())
                continue;
            Mark mark = makeMark(markJson.value("type", std::string()));
            const auto markAttrs = markJson.find("attrs");
            if (markAttrs != markJson.end() && markAttrs->is_object()) {
                for (const auto& [key, value] : markAttrs->items())
                    mark.attrs.set(key, value);
            }
            node.marks.push_back(std::move(mark));
        }
    }
    return node;
}

Node normalizedDocument(const Node& node) {
    return normalizeNode(node);
}

// Compares through JSON, so what `toJson` leaves out, such as attributes on a text node, makes no
// difference. The key order of `ordered_json` counts, so unknown attributes in a different order
// make two documents differ.
bool sameDocument(const Node& left, const Node& right) {
    return toJson(normalizedDocument(left)) == toJson(normalizedDocument(right));
}

} // namespace tamble::format::markdown
