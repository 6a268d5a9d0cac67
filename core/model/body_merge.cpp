#include "core/model/body_merge.hpp"

#include <algorithm>
#include <string>
#include <vector>

namespace tamble::model {

namespace {

using base::Json;
// Keys compare as text, so they are built with sorted object keys: the same block written by the
// page and by the engine may list its fields in another order.
using KeyJson = nlohmann::json;

KeyJson sortedCopy(const Json& value) {
    return KeyJson::parse(value.dump());
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Whether an attribute holds its default, so that a block written with every attribute spelled
// out (as the editor and the Markdown reader do) matches one that leaves defaults out (as plain
// text turned into paragraphs does). A list starts at 1 and a heading is of level 1 by default;
// every other attribute's default is nothing, false, 0 or the empty string.
bool isDefaultAttr(const std::string& name, const Json& value) {
    if (name == "start" || name == "level") {
        return value.is_number() && value.get<double>() == 1;
    }
    return value.is_null() || (value.is_boolean() && !value.get<bool>()) ||
           (value.is_number() && value.get<double>() == 0) ||
           (value.is_string() && value.get<std::string>().empty());
}

KeyJson marksOf(const KeyJson& node) {
    const auto found = node.find("marks");
    return found != node.end() && found->is_array() ? *found : KeyJson::array();
}

bool isTextNode(const KeyJson& node) {
    return node.value("type", "") == "text" && node.contains("text") && node["text"].is_string();
}

KeyJson plainText(std::string text) {
    return KeyJson{{"type", "text"}, {"text", std::move(text)}};
}

KeyJson keyOf(const Json& node);

// One run of text per set of marks, and blanks at the edges of marked text counted as plain text:
// the editor and the Markdown reader cut the same words into runs differently.
KeyJson keyOfContent(const Json& content) {
    std::vector<KeyJson> split;
    for (const Json& child : content) {
        KeyJson key = keyOf(child);
        if (!isTextNode(key) || marksOf(key).empty()) {
            split.push_back(std::move(key));
            continue;
        }
        const std::string text = key["text"];
        std::size_t start = 0;
        std::size_t end = text.size();
        while (start < end && isBlank(text[start])) {
            ++start;
        }
        while (end > start && isBlank(text[end - 1])) {
            --end;
        }
        if (start > 0) {
            split.push_back(plainText(text.substr(0, start)));
        }
        if (end > start) {
            key["text"] = text.substr(start, end - start);
            split.push_back(std::move(key));
        }
        if (end < text.size()) {
            split.push_back(plainText(text.substr(end)));
        }
    }
    KeyJson joined = KeyJson::array();
    for (KeyJson& node : split) {
        if (!joined.empty() && isTextNode(joined.back()) && isTextNode(node) &&
            marksOf(joined.back()) == marksOf(node)) {
            joined.back()["text"] =
                joined.back()["text"].get<std::string>() + node["text"].get<std::string>();
        } else {
            joined.push_back(std::move(node));
        }
    }
    return joined;
}

KeyJson keyOf(const Json& node) {
    if (!node.is_object()) {
        return sortedCopy(node);
    }
    KeyJson key = KeyJson::object();
    for (const auto& [name, value] : node.items()) {
        if (name == "content" && value.is_array()) {
            key["content"] = keyOfContent(value);
        } else if (name == "attrs" && value.is_object()) {
            KeyJson attrs = KeyJson::object();
            for (const auto& [attr, attrValue] : value.items()) {
                // Task item ids are minted afresh by each reader; they say nothing about the text.
                if (attr != "vtId" && !isDefaultAttr(attr, attrValue)) {
                    attrs[attr] = sortedCopy(attrValue);
                }
            }
            if (!attrs.empty()) {
                key["attrs"] = std::move(attrs);
            }
        } else if (name == "marks" && value.is_array() && value.empty()) {
            continue;
        } else {
            key[name] = sortedCopy(value);
        }
    }
    return key;
}

bool isEmptyParagraph(const Json& block) {
    if (!block.is_object() || block.value("type", "") != "paragraph") {
        return false;
    }
    const auto content = block.find("content");
    if (content == block.end() || !content->is_array()) {
        return true;
    }
    return std::all_of(content->begin(), content->end(), [](const Json& child) {
        return child.is_object() && child.value("type", "") == "text" &&
               child.value("text", Json("")).is_string() && child.value("text", std::string()).empty();
    });
}

struct Blocks {
    std::vector<Json> nodes;
    std::vector<std::string> keys;
};

// The top-level blocks of a body in document form; a body of empty paragraphs has none.
Blocks blocksOf(const Body& body) {
    Blocks blocks;
    const Json doc = toDocument(body);
    const auto content = doc.find("content");
    if (content == doc.end() || !content->is_array() ||
        std::all_of(content->begin(), content->end(), isEmptyParagraph)) {
        return blocks;
    }
    for (const Json& block : *content) {
        blocks.keys.push_back(keyOf(block).dump());
        blocks.nodes.push_back(block);
    }
    return blocks;
}

Body asDocument(std::vector<Json> blocks) {
    if (blocks.empty()) {
        blocks.push_back(Json{{"type", "paragraph"}});
    }
    return Body::fromTree(Json{{"type", "doc"}, {"content", std::move(blocks)}});
}

// Pairs (base index, side index) of the blocks matched along a longest common subsequence.
std::vector<std::pair<std::size_t, std::size_t>> matchKeys(const std::vector<std::string>& base,
                                                           const std::vector<std::string>& side) {
    const std::size_t cols = side.size() + 1;
    std::vector<unsigned> table((base.size() + 1) * cols, 0);
    const auto at = [&](std::size_t baseIdx, std::size_t sideIdx) -> unsigned& {
        return table[baseIdx * cols + sideIdx];
    };
    for (std::size_t baseIdx = base.size(); baseIdx-- > 0;) {
        for (std::size_t sideIdx = side.size(); sideIdx-- > 0;) {
            at(baseIdx, sideIdx) = base[baseIdx] == side[sideIdx]
                                       ? at(baseIdx + 1, sideIdx + 1) + 1
                                       : std::max(at(baseIdx + 1, sideIdx), at(baseIdx, sideIdx + 1));
        }
    }
    std::vector<std::pair<std::size_t, std::size_t>> pairs;
    std::size_t baseIdx = 0;
    std::size_t sideIdx = 0;
    while (baseIdx < base.size() && sideIdx < side.size()) {
        if (base[baseIdx] == side[sideIdx]) {
            pairs.emplace_back(baseIdx++, sideIdx++);
        } else if (at(baseIdx + 1, sideIdx) >= at(baseIdx, sideIdx + 1)) {
            ++baseIdx;
        } else {
            ++sideIdx;
        }
    }
    return pairs;
}

enum class Side { Mine, Theirs };

// Base blocks [from, to) replaced on one side by that side's blocks [sideFrom, sideTo).
struct Hunk {
    Side side;
    std::size_t from;
    std::size_t to;
    std::size_t sideFrom;
    std::size_t sideTo;

    bool isInsertion() const { return from == to; }
    long gained() const { return static_cast<long>(sideTo - sideFrom) - static_cast<long>(to - from); }
};

void addHunks(std::vector<Hunk>& hunks, Side side, const std::vector<std::string>& base,
              const std::vector<std::string>& sideKeys) {
    auto pairs = matchKeys(base, sideKeys);
    pairs.emplace_back(base.size(), sideKeys.size());
    std::size_t baseAt = 0;
    std::size_t sideAt = 0;
    for (const auto& [baseIdx, sideIdx] : pairs) {
        if (baseIdx > baseAt || sideIdx > sideAt) {
            hunks.push_back({side, baseAt, baseIdx, sideAt, sideIdx});
        }
        baseAt = baseIdx + 1;
        sideAt = sideIdx + 1;
    }
}

// Hunks of both sides touching one stretch of base [start, end).
struct Group {
    std::size_t start;
    std::size_t end;
    std::vector<Hunk> hunks;
};

std::vector<Group> groupHunks(std::vector<Hunk> hunks) {
    std::sort(hunks.begin(), hunks.end(),
              [](const Hunk& a, const Hunk& b) { return a.from != b.from ? a.from < b.from : a.to < b.to; });
    std::vector<Group> groups;
    for (const Hunk& hunk : hunks) {
        bool joins = false;
        if (!groups.empty()) {
            const Group& group = groups.back();
            const Hunk* lastEndingHere = nullptr;
            for (const Hunk& member : group.hunks) {
                if (member.to == group.end) {
                    lastEndingHere = &member;
                }
            }
            // Two changes that only meet at one point stay apart, unless one of them inserts
            // there: then which comes first is not known, and both sides must be weighed together.
            joins = hunk.from < group.end ||
                    (hunk.from == group.end &&
                     (hunk.isInsertion() || (lastEndingHere && lastEndingHere->isInsertion())));
        }
        if (joins) {
            groups.back().hunks.push_back(hunk);
            groups.back().end = std::max(groups.back().end, hunk.to);
        } else {
            groups.push_back({hunk.from, hunk.to, {hunk}});
        }
    }
    return groups;
}

struct Slice {
    bool touched = false;
    long gained = 0;
    std::vector<std::size_t> indexes;
};

// The side's blocks standing for the group's stretch of base, given how many blocks the side
// gained or lost in earlier groups.
Slice sliceOf(Side side, const Group& group, long shift, std::size_t sideSize) {
    Slice slice;
    for (const Hunk& hunk : group.hunks) {
        if (hunk.side == side) {
            slice.touched = true;
            slice.gained += hunk.gained();
        }
    }
    const long from = static_cast<long>(group.start) + shift;
    const long to = from + static_cast<long>(group.end - group.start) + slice.gained;
    for (long idx = std::max(from, 0L); idx < to && idx < static_cast<long>(sideSize); ++idx) {
        slice.indexes.push_back(static_cast<std::size_t>(idx));
    }
    return slice;
}

} // namespace

BodyMerge mergeBodies(const Body& base, const Body& mine, const Body& theirs, ClashRule rule) {
    const Blocks baseBlocks = blocksOf(base);
    const Blocks mineBlocks = blocksOf(mine);
    const Blocks theirBlocks = blocksOf(theirs);

    BodyMerge result;
    result.theirsChanged = theirBlocks.keys != baseBlocks.keys;
    result.mineChanged = mineBlocks.keys != baseBlocks.keys;
    if (!result.theirsChanged) {
        result.doc = mine;
        return result;
    }
    if (!result.mineChanged || mineBlocks.keys == theirBlocks.keys) {
        result.doc = theirs;
        return result;
    }

    const std::size_t baseRows = baseBlocks.keys.size() + 1;
    if (baseRows * (mineBlocks.keys.size() + 1) > kMaxMergeCells ||
        baseRows * (theirBlocks.keys.size() + 1) > kMaxMergeCells) {
        result.clashes = 1;
        if (rule == ClashRule::TheirsWin) {
            result.doc = theirs;
            return result;
        }
        std::vector<Json> both = mineBlocks.nodes;
        both.insert(both.end(), theirBlocks.nodes.begin(), theirBlocks.nodes.end());
        result.doc = asDocument(std::move(both));
        return result;
    }

    std::vector<Hunk> hunks;
    addHunks(hunks, Side::Mine, baseBlocks.keys, mineBlocks.keys);
    addHunks(hunks, Side::Theirs, baseBlocks.keys, theirBlocks.keys);

    std::vector<Json> merged;
    const auto copyBase = [&](std::size_t from, std::size_t to) {
        merged.insert(merged.end(), baseBlocks.nodes.begin() + static_cast<long>(from),
                      baseBlocks.nodes.begin() + static_cast<long>(to));
    };
    const auto append = [&](const Blocks& side, const Slice& slice) {
        for (const std::size_t idx : slice.indexes) {
            merged.push_back(side.nodes[idx]);
        }
    };
    const auto keysOf = [](const Blocks& side, const Slice& slice) {
        std::vector<std::string> keys;
        for (const std::size_t idx : slice.indexes) {
            keys.push_back(side.keys[idx]);
        }
        return keys;
    };

    std::size_t baseAt = 0;
    long mineShift = 0;
    long theirShift = 0;
    for (const Group& group : groupHunks(std::move(hunks))) {
        copyBase(baseAt, group.start);
        const Slice mineSlice = sliceOf(Side::Mine, group, mineShift, mineBlocks.nodes.size());
        const Slice theirSlice = sliceOf(Side::Theirs, group, theirShift, theirBlocks.nodes.size());
        if (!theirSlice.touched) {
            append(mineBlocks, mineSlice);
        } else if (!mineSlice.touched || keysOf(mineBlocks, mineSlice) == keysOf(theirBlocks, theirSlice)) {
            append(theirBlocks, theirSlice);
        } else if (group.end > group.start) {
            // Both changed this stretch differently.
            ++result.clashes;
            if (rule == ClashRule::KeepBoth) {
                append(mineBlocks, mineSlice);
            }
            append(theirBlocks, theirSlice);
        } else {
            // Two insertions at one place are no clash: both stay, this side's first.
            append(mineBlocks, mineSlice);
            append(theirBlocks, theirSlice);
        }
        mineShift += mineSlice.gained;
        theirShift += theirSlice.gained;
        baseAt = group.end;
    }
    copyBase(baseAt, baseBlocks.nodes.size());
    result.doc = asDocument(std::move(merged));
    return result;
}

bool sameBlocks(const Body& a, const Body& b) {
    return blocksOf(a).keys == blocksOf(b).keys;
}

ContentToStore contentToStore(const std::optional<Json>& base, const Json& present, const Body& incoming) {
    if (!base || !base->is_object() || !base->contains("content")) {
        return {incoming, base.value_or(present)};
    }
    const Json& startedFrom = (*base)["content"];
    const Json current = present.value("content", Json(nullptr));
    if (startedFrom == current) {
        return {incoming, *base};
    }
    BodyMerge merge = mergeBodies(Body::fromJson(startedFrom).value_or(Body()), incoming,
                                  Body::fromJson(current).value_or(Body()));
    return {std::move(merge.doc), present, true};
}

} // namespace tamble::model
