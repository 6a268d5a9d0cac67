/*
 * Packs a JSON tree into a compact byte string and unpacks it again. Each value starts with a tag
 * byte that gives its kind and often its size or content too; nested values follow their parent's
 * head directly, with no end marks. PackedWriter recurses over the tree, trying short forms for
 * common names, UUIDs and node shapes, and Reader follows the same tags back. Tag numbers and the
 * order of kNames are part of the format, so changing either changes what already packed bytes
 * mean. Malformed bytes end in std::invalid_argument.
 */
#include "core/base/packed_json.hpp"

#include <array>
#include <cstring>
#include <iterator>
#include <stdexcept>
#include <vector>

namespace tamble::base {

namespace {

// Plain tags run from 0 to 14; from 0x10 upwards the high bits choose a range and the low bits
// carry the count, length, number or index. The range bases have those low bits clear, so or-ing a
// value in acts as adding it.
enum Tag : unsigned char {
    kNull = 0,
    kFalse,
    kTrue,
    kInteger,  // zigzag variable-length
    kUnsigned, // variable-length
    kDouble,   // eight bytes as they lie in memory
    kString,   // length, bytes
    kArray,    // count, values
    kObject,   // count, (key, value) pairs
    // The shapes most of a document tree is made of, without their keys.
    kText,            // {"type": "text", "text": <string>}: the string
    kMarkedText,      // {"type": "text", "text": <string>, "marks": <value>}: the string, the value
    kTyped,           // {"type": <string>}: the string
    kUuid,            // a UUID in its canonical lowercase spelling: its sixteen bytes
    kParent,          // {"type": <string>, "content": <value>}: the string, the value
    kParentWithAttrs, // {"type": <string>, "attrs": <value>, "content": <value>}: the three
    // Small counts, lengths and numbers held in the tag itself.
    kSmallObject = 0x10,  // | members (below 16), then the pairs
    kSmallArray = 0x20,   // | items (below 16), then the values
    kSmallInteger = 0x30, // | a signed integer from 0 to 15
    kShortString = 0x40,  // | length (below 64), then the bytes
    kNamed = 0x80,        // | index into kNames
};
// These limits are the widths of the ranges above: 16 keeps a count in four bits, and 64 keeps a
// short string's tag below kNamed.
constexpr unsigned kSmallCount = 16;
constexpr unsigned kShortLength = 64;

// Ids are UUIDs: 8-4-4-4-12 lowercase hex digits. Those spelt so are kept as their 16 bytes.
constexpr std::size_t kUuidLength = 36;

// Positions in the 36-character text, not in the sixteen bytes.
bool isDash(std::size_t at) {
    return at == 8 || at == 13 || at == 18 || at == 23;
}

// Upper case gives -1 on purpose: the bytes do not record case, so such an id would come back
// changed.
int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

bool isCanonicalUuid(std::string_view text) {
    if (text.size() != kUuidLength) {
        return false;
    }
    for (std::size_t at = 0; at < kUuidLength; ++at) {
        if (isDash(at) ? text[at] != '-' : hexValue(text[at]) < 0) {
            return false;
        }
    }
    return true;
}

std::string uuidText(std::string_view bytes) {
    constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(kUuidLength);
    for (const char byte : bytes) {
        // The length so far is the position of the next character. After four bytes it is 8, so a
        // dash goes in before the fifth.
        if (isDash(text.size())) {
            text.push_back('-');
        }
        text.push_back(kDigits[(static_cast<unsigned char>(byte) >> 4) & 0xf]);
        text.push_back(kDigits[static_cast<unsigned char>(byte) & 0xf]);
    }
    return text;
}

// An object's members as the list they are kept in: read in order, or appended to without
// looking each key up (packed members were unique when packed).
using Members = std::vector<std::pair<const std::string, Json>>;
// The cast works because nlohmann's ordered_map derives from a vector of such pairs. Appending
// through it skips the check for duplicates, so the caller must supply distinct keys.
Members& members(Json& object) {
    return static_cast<Members&>(object.get_ref<Json::object_t&>());
}
const Members& members(const Json& object) {
    return static_cast<const Members&>(object.get_ref<const Json::object_t&>());
}

// The names document trees repeat in every node: keys, node and mark types. At most 127.
constexpr std::string_view kNames[] = {
    "type",      "content",     "attrs",       "text",       "marks",          "indent",
    "level",     "language",    "start",       "checked",    "vtId",           "backgroundColor",
    "src",       "alt",         "title",       "storageKey", "mediaId",        "width",
    "href",      "drawingData", "pageCount",   "tagId",      "tagName",        "color",
    "noteId",    "anchor",      "userId",      "name",       "threadId",       "doc",
    "paragraph", "heading",     "hardBreak",   "bulletList", "orderedList",    "listItem",
    "taskList",  "taskItem",    "codeBlock",   "blockquote", "horizontalRule", "table",
    "tableRow",  "tableCell",   "tableHeader", "image",      "drawing",        "sheet",
    "pdf",       "file",        "hashtag",     "noteLink",   "userMention",    "bold",
    "italic",    "strike",      "underline",   "highlight",  "code",           "link",
    "comment",   "align",
};
// An index shares its byte with the kNamed bit, which leaves seven bits for it.
static_assert(std::size(kNames) < 128);

// Names share a bucket by length and end letters; a bucket holds one or two.
std::size_t nameBucket(std::string_view value) {
    // Reads the first and last characters, so the value must not be empty; nameIndex rules that
    // out beforehand.
    return (value.size() * 7 + static_cast<unsigned char>(value.front()) * 3 +
            static_cast<unsigned char>(value.back())) &
           0xff;
}

int nameIndex(std::string_view value) {
    // The longest name, "backgroundColor", has 15 letters. A longer one added to the table would
    // not be found unless this bound grows with it.
    if (value.empty() || value.size() > 15) {
        return -1;
    }
    // Built once, on the first call, from the table itself, so a new name needs no second entry
    // here.
    static const auto kBuckets = [] {
        std::array<std::vector<unsigned char>, 256> buckets;
        for (std::size_t idx = 0; idx < std::size(kNames); ++idx) {
            buckets[nameBucket(kNames[idx])].push_back(static_cast<unsigned char>(idx));
        }
        return buckets;
    }();
    for (const unsigned char idx : kBuckets[nameBucket(value)]) {
        // A bucket only narrows the search; other strings can land in it, so the full text
        // decides.
        if (kNames[idx] == value) {
            return idx;
        }
    }
    return -1;
}

std::string_view nameAt(std::size_t index) {
    // Seven bits can hold indices past the end of the table, so a damaged tag is caught here.
    if (index < std::size(kNames)) {
        return kNames[index];
    }
    throw std::invalid_argument("packed JSON: unknown name");
}

// Walks once through bytes it does not own, which must outlive it. Bytes are consumed through
// next() and take(), which check the bounds before moving pos_, so pos_ stays at or below the
// size.
class Reader {
  public:
    explicit Reader(std::string_view bytes) : bytes_(bytes) {}

    // Reads one whole value, nested ones included. The ranges are tested from the highest base
    // down, so each test needs just a lower bound: 0x83 is the name at index 3, "text", and 0x25
    // is an array of five items.
    Json value() {
        const unsigned char tag = next();
        if (tag & kNamed) {
            return Json(nameAt(tag & 0x7f));
        }
        if (tag >= kShortString) {
            return Json(std::string(take(tag - kShortString)));
        }
        if (tag >= kSmallInteger) {
            return Json(static_cast<std::int64_t>(tag - kSmallInteger));
        }
        if (tag >= kSmallArray) {
            return arrayOf(tag - kSmallArray);
        }
        if (tag >= kSmallObject) {
            return objectOf(tag - kSmallObject);
        }
        switch (tag) {
        case kNull:
            return Json(nullptr);
        case kFalse:
            return Json(false);
        case kTrue:
            return Json(true);
        case kInteger: {
            const std::uint64_t zigzag = count();
            // Undoes the zigzag: the lowest bit is the sign, and its negation is all zeros or all
            // ones. A stored 3 gives 1 with all bits flipped, which is -2.
            return Json(static_cast<std::int64_t>((zigzag >> 1) ^ (~(zigzag & 1) + 1)));
        }
        case kUnsigned:
            return Json(count());
        case kDouble: {
            double number = 0;
            // Copied rather than cast, since the bytes may lie at an address not aligned for a
            // double.
            std::memcpy(&number, take(sizeof number).data(), sizeof number);
            return Json(number);
        }
        case kString:
            return Json(std::string(take(count())));
        case kUuid:
            return Json(uuidText(take(16)));
        case kArray:
            return arrayOf(count());
        case kObject:
            return objectOf(count());
        case kParent:
        case kParentWithAttrs: {
            Json object = Json::object();
            auto& list = members(object);
            list.reserve(tag == kParent ? 2 : 3);
            list.emplace_back("type", typeName());
            // Members are appended in the order writeShape emits them, which also restores the
            // object's key order.
            if (tag == kParentWithAttrs) {
                list.emplace_back("attrs", value());
            }
            list.emplace_back("content", value());
            return object;
        }
        case kText:
        case kMarkedText:
        case kTyped: {
            const bool text = tag != kTyped;
            Json object = Json::object();
            auto& list = members(object);
            list.reserve(1 + text + (tag == kMarkedText));
            // In these three shapes the string comes first in the bytes, so it is read before it
            // is known under which key it goes.
            Json shown = typeName();
            if (text) {
                list.emplace_back("type", Json("text"));
                list.emplace_back("text", std::move(shown));
            } else {
                list.emplace_back("type", std::move(shown));
            }
            if (tag == kMarkedText) {
                list.emplace_back("marks", value());
            }
            return object;
        }
        default:
            throw std::invalid_argument("packed JSON: unknown tag");
        }
    }

    bool done() const { return pos_ == bytes_.size(); }

  private:
    // A node's type or text, which a shape of its own holds as a string.
    Json typeName() {
        // Going through value() accepts the named, short, UUID and long forms, whichever the
        // writer chose for the string.
        Json name = value();
        if (!name.is_string()) {
            throw std::invalid_argument("packed JSON: a node's text or type that is no string");
        }
        return name;
    }

    Json arrayOf(std::uint64_t items) {
        Json array = Json::array();
        auto& list = array.get_ref<Json::array_t&>();
        // The count is checked before memory is reserved for it, so a false one throws instead of
        // asking for a huge block.
        list.reserve(bounded(items));
        for (std::uint64_t idx = 0; idx < items; ++idx) {
            list.push_back(value());
        }
        return array;
    }

    Json objectOf(std::uint64_t count) {
        Json object = Json::object();
        auto& list = members(object);
        list.reserve(bounded(count));
        for (std::uint64_t idx = 0; idx < count; ++idx) {
            // The key needs a statement of its own: C++ leaves the order of evaluating arguments
            // open, and the key's bytes precede the value's.
            std::string key = keyText();
            list.emplace_back(std::move(key), value());
        }
        return object;
    }

    unsigned char next() {
        if (pos_ >= bytes_.size()) {
            throw std::invalid_argument("packed JSON: cut short");
        }
        return static_cast<unsigned char>(bytes_[pos_++]);
    }

    std::string_view take(std::uint64_t length) {
        // Compared with what is left instead of adding to pos_, because a huge length could make
        // that sum wrap around.
        if (length > bytes_.size() - pos_) {
            throw std::invalid_argument("packed JSON: cut short");
        }
        const std::string_view part = bytes_.substr(pos_, length);
        pos_ += length;
        return part;
    }

    // Seven bits per byte, lowest group first, with the high bit set while more follow. The bytes
    // 0xAC 0x02 give 44 + 2 * 128 = 300.
    std::uint64_t count() {
        std::uint64_t result = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            const unsigned char byte = next();
            result |= static_cast<std::uint64_t>(byte & 0x7f) << shift;
            if (!(byte & 0x80)) {
                return result;
            }
        }
        // Reached when ten bytes have all announced another one, which is more than 64 bits need.
        throw std::invalid_argument("packed JSON: number too long");
    }

    // Every value takes at least a byte: a count beyond the bytes left is no count.
    std::size_t bounded(std::uint64_t items) const {
        if (items > bytes_.size() - pos_) {
            throw std::invalid_argument("packed JSON: cut short");
        }
        return static_cast<std::size_t>(items);
    }

    // Takes the same string forms as value() but yields a plain string without a Json around it. A
    // new form added to PackedWriter::string must be handled here as well, since keys are written
    // through it.
    std::string keyText() {
        const unsigned char tag = next();
        if (tag & kNamed) {
            return std::string(nameAt(tag & 0x7f));
        }
        // Named tags are already gone at this point, so this leaves 0x40 to 0x7f.
        if (tag >= kShortString) {
            return std::string(take(tag - kShortString));
        }
        if (tag == kUuid) {
            return uuidText(take(16));
        }
        if (tag != kString) {
            throw std::invalid_argument("packed JSON: a key that is no string");
        }
        return std::string(take(count()));
    }

    std::string_view bytes_;
    std::size_t pos_ = 0;
};

} // namespace

// The counterpart of Reader::count: 300 goes out as 0xAC 0x02, and zero still takes one byte.
void PackedWriter::count(std::uint64_t value) {
    while (value >= 0x80) {
        out_.push_back(static_cast<char>((value & 0x7f) | 0x80));
        value >>= 7;
    }
    out_.push_back(static_cast<char>(value));
}

void PackedWriter::null() {
    out_.push_back(static_cast<char>(kNull));
}

void PackedWriter::boolean(bool value) {
    out_.push_back(static_cast<char>(value ? kTrue : kFalse));
}

void PackedWriter::integer(std::int64_t value) {
    // One byte holds tag and number together: 7 becomes 0x37.
    if (value >= 0 && value < static_cast<std::int64_t>(kSmallCount)) {
        out_.push_back(static_cast<char>(kSmallInteger | value));
        return;
    }
    out_.push_back(static_cast<char>(kInteger));
    // Zigzag keeps small numbers short whatever their sign: -1 becomes 1, -2 becomes 3 and 16
    // becomes 32. The right shift copies the sign bit, giving all ones for a negative value.
    count((static_cast<std::uint64_t>(value) << 1) ^ static_cast<std::uint64_t>(value >> 63));
}

// Has no one-byte form, because small integer tags read back as signed and the number would change
// its kind.
void PackedWriter::unsignedInteger(std::uint64_t value) {
    out_.push_back(static_cast<char>(kUnsigned));
    count(value);
}

void PackedWriter::number(double value) {
    // The bytes keep the machine's own order, so they must be read on a machine with the same one.
    out_.push_back(static_cast<char>(kDouble));
    char bytes[sizeof value];
    std::memcpy(bytes, &value, sizeof value);
    out_.append(bytes, sizeof value);
}

// Tries the shortest form first: one byte for a known name, 17 for a canonical UUID in place of
// 37, then the text behind its length.
void PackedWriter::string(std::string_view value) {
    if (const int index = nameIndex(value); index >= 0) {
        out_.push_back(static_cast<char>(kNamed | index));
        return;
    }
    if (isCanonicalUuid(value)) {
        out_.push_back(static_cast<char>(kUuid));
        // Steps over a dash alone and over digits in pairs; the groups have even lengths, so a
        // pair does not straddle a dash.
        for (std::size_t at = 0; at < kUuidLength; at += isDash(at) ? 1 : 2) {
            if (!isDash(at)) {
                out_.push_back(static_cast<char>(hexValue(value[at]) << 4 | hexValue(value[at + 1])));
            }
        }
        return;
    }
    if (value.size() < kShortLength) {
        out_.push_back(static_cast<char>(kShortString | value.size()));
    } else {
        out_.push_back(static_cast<char>(kString));
        count(value.size());
    }
    out_.append(value);
}

// Writes just the head. The caller must follow it with exactly this many values, as the format has
// no end mark to recover by.
void PackedWriter::array(std::size_t items) {
    if (items < kSmallCount) {
        out_.push_back(static_cast<char>(kSmallArray | items));
        return;
    }
    out_.push_back(static_cast<char>(kArray));
    count(items);
}

// As with array(), the head alone: each member must follow as its key through string(), then its
// value. Keys must be distinct, since the reader does not look for repeats.
void PackedWriter::object(std::size_t members) {
    if (members < kSmallCount) {
        out_.push_back(static_cast<char>(kSmallObject | members));
        return;
    }
    out_.push_back(static_cast<char>(kObject));
    count(members);
}

// When marked is set, the caller must write the marks value next.
void PackedWriter::textNode(std::string_view text, bool marked) {
    out_.push_back(static_cast<char>(marked ? kMarkedText : kText));
    string(text);
}

void PackedWriter::typed(std::string_view type) {
    out_.push_back(static_cast<char>(kTyped));
    string(type);
}

// The caller must go on with the attrs value, if announced, and then the content value.
void PackedWriter::parent(std::string_view type, bool withAttrs) {
    out_.push_back(static_cast<char>(withAttrs ? kParentWithAttrs : kParent));
    string(type);
}

void PackedWriter::value(const Json& value) {
    switch (value.type()) {
    case Json::value_t::boolean:
        boolean(value.get<bool>());
        return;
    case Json::value_t::number_integer:
        integer(value.get<std::int64_t>());
        return;
    // nlohmann's parser stores whole numbers without a minus sign as unsigned, so they come
    // through here, even small ones.
    case Json::value_t::number_unsigned:
        unsignedInteger(value.get<std::uint64_t>());
        return;
    case Json::value_t::number_float:
        number(value.get<double>());
        return;
    case Json::value_t::string:
        string(value.get_ref<const std::string&>());
        return;
    case Json::value_t::array:
        array(value.size());
        for (const Json& item : value) {
            // The parameter hides the method of the same name, hence the explicit this.
            this->value(item);
        }
        return;
    case Json::value_t::object: {
        // A refusal has written nothing yet, so the general form can still follow.
        if (writeShape(value)) {
            return;
        }
        object(value.size());
        for (const auto& [key, member] : value.items()) {
            string(key);
            this->value(member);
        }
        return;
    }
    default:
        // Null; and the kinds no parsed or built tree holds (binary, discarded) read back as null.
        null();
        return;
    }
}

// Recognises the node shapes whose keys need not be written. Members are matched by position and
// not just by key, because the reader restores one fixed order; {"text": "a", "type": "text"}
// therefore takes the general form. Every refusal comes before the first byte is written.
bool PackedWriter::writeShape(const Json& object) {
    const std::size_t size = object.size();
    if (size == 0 || size > 3) {
        return false;
    }
    const Members& list = members(object);
    if (list[0].first != "type" || !list[0].second.is_string()) {
        return false;
    }
    const std::string& type = list[0].second.get_ref<const std::string&>();
    if (size == 1) {
        typed(type);
        return true;
    }
    // With two members the last is also the second, so just three need the attrs check. {"type":
    // "paragraph", "content": []} packs into three bytes: 0x0D for the shape, 0x9E for the name
    // and 0x20 for the empty array.
    if (list.back().first == "content" && (size == 2 || list[1].first == "attrs")) {
        parent(type, size == 3);
        for (std::size_t idx = 1; idx < size; ++idx) {
            value(list[idx].second);
        }
        return true;
    }
    // The text must be a string, since the shape's tag promises one and typeName() throws on
    // anything else.
    if (type != "text" || list[1].first != "text" || !list[1].second.is_string() ||
        (size == 3 && list[2].first != "marks")) {
        return false;
    }
    textNode(list[1].second.get_ref<const std::string&>(), size == 3);
    if (size == 3) {
        value(list[2].second);
    }
    return true;
}

std::string packJson(const Json& value) {
    PackedWriter writer;
    writer.value(value);
    return writer.take();
}

Json unpackJson(std::string_view bytes) {
    Reader reader(bytes);
    Json value = reader.value();
    // A value ends where its own counts say, so leftover bytes mean the input is not one packed
    // value.
    if (!reader.done()) {
        throw std::invalid_argument("packed JSON: bytes after the value");
    }
    return value;
}

} // namespace tamble::base
