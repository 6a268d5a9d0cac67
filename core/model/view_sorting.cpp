/*
 * Sorts the rows of a view by one or more rules without reading cells during the sort. For each
 * rule, a SortColumn turns each cell into a small SortKey through add, called once per row in row
 * order, so that a key's slot is the row's place. sortPositions then sorts the slots by comparing
 * keys rule by rule and maps them back to row positions. What does not fit a key, long texts and
 * lists, stays in side vectors that the key's more field indexes.
 */
#include "core/model/view_sorting.hpp"

#include "core/model/natural_order.hpp"
#include "core/model/property_rules.hpp"

#include <algorithm>
#include <bit>
#include <numeric>

namespace tamble::model {

namespace {

// The two 64-bit words of a SortKey, eight bytes each.
constexpr std::size_t kPackedBytes = 16;

// Needs only the less-than operator. For vectors that compares item by item and then by length, so
// [0] comes before [0, 2], and [0, 2] before [1].
template <class T> int threeWay(const T& left, const T& right) {
    return left < right ? -1 : right < left ? 1 : 0;
}

// An id that is no longer among the choices gets the number of choices: with three choices, at 0
// to 2, it sorts as 3, after them all.
double choicePosition(const ViewColumn& column, const std::string& id) {
    const auto& choices = column.choices();
    for (std::size_t choiceIdx = 0; choiceIdx < choices.size(); ++choiceIdx) {
        if (choices[choiceIdx].id == id) {
            return static_cast<double>(choiceIdx);
        }
    }
    return static_cast<double>(choices.size());
}

// The bits of a number turned so that comparing them as unsigned integers orders the numbers:
// negative numbers have every bit flipped, the others only their sign. Cells hold no NaN.
std::uint64_t orderedBits(double number) {
    // Zero and negative zero are the same number.
    const auto bits = std::bit_cast<std::uint64_t>(number == 0 ? 0.0 : number);
    constexpr std::uint64_t kSign = std::uint64_t{1} << 63;
    // Flipping all bits of a negative number reverses the order of magnitudes, as -2 must come
    // before -1. The results start 0x3FFF for -2, 0x400F for -1, 0x8000 for 0 and 0xBFF0 for 1,
    // which rise as the numbers do.
    return (bits & kSign) != 0 ? ~bits : bits | kSign;
}

std::uint64_t wordAt(std::string_view bytes, std::size_t from) {
    std::uint64_t word = 0;
    for (std::size_t byteIdx = 0; byteIdx < 8; ++byteIdx) {
        const std::size_t at = from + byteIdx;
        // The first byte lands in the highest bits, so comparing words as integers compares the
        // bytes from left to right: "ab" gives 0x6162000000000000. The cast to unsigned char keeps
        // bytes above 0x7F from being widened as negative numbers.
        word = (word << 8) | (at < bytes.size() ? static_cast<unsigned char>(bytes[at]) : 0u);
    }
    return word;
}

} // namespace

void SortColumn::addText(std::string_view naturalKey) {
    const std::string bytes = naturalKeyBytes(naturalKey);
    SortKey key;
    key.kind = SortKey::Kind::Text;
    key.high = wordAt(bytes, 0);
    key.low = wordAt(bytes, 8);
    // Capped at 17 so that it fits one byte and still tells longer texts from those of exactly 16.
    // A key of 20 bytes fills both words, gets size 17 and leaves its last 4 bytes in longTexts_.
    key.size = static_cast<std::uint8_t>(std::min(bytes.size(), kPackedBytes + 1));
    if (bytes.size() > kPackedBytes) {
        key.more = static_cast<std::uint32_t>(longTexts_.size());
        longTexts_.push_back(bytes.substr(kPackedBytes));
    }
    keys_.push_back(key);
}

void SortColumn::add(const CellReader& reader, const CellValue& cell) {
    SortKey key;
    if (cell.isNone()) {
        // An empty cell still takes a slot; skipping it would shift the keys of all later rows
        // onto the wrong ones.
        keys_.push_back(key);
        return;
    }
    const ViewColumn& column = *column_;
    const auto addNumber = [&](double number) {
        key.kind = SortKey::Kind::Number;
        key.high = orderedBits(number);
        keys_.push_back(key);
    };
    if (const auto* number = cell.number()) {
        return addNumber(*number);
    }
    if (const auto* flag = cell.flag()) {
        return addNumber(*flag ? 1 : 0);
    }
    if (const auto* items = cell.list()) {
        // Files sort by how many there are, so the names play no part.
        if (column.type == ColumnType::Files) {
            return addNumber(static_cast<double>(items->size()));
        }
        SortList list;
        if (column.type == ColumnType::MultiSelect) {
            key.kind = SortKey::Kind::Numbers;
            for (const std::string& item : *items) {
                list.numbers.push_back(choicePosition(column, item));
            }
            // Sorting makes the order of picking irrelevant: with choices A, B, C, a cell holding
            // C and A gives [0, 2], the same as A and C.
            std::sort(list.numbers.begin(), list.numbers.end());
        } else {
            key.kind = SortKey::Kind::Texts;
            for (const std::string& item : *items) {
                list.texts.push_back(naturalKeyBytes(naturalKey(reader.itemName(column, item))));
            }
            std::sort(list.texts.begin(), list.texts.end());
        }
        // The index is taken before the push, so it is the place the list is about to get.
        key.more = static_cast<std::uint32_t>(lists_.size());
        lists_.push_back(std::move(list));
        keys_.push_back(key);
        return;
    }
    // Empty cells, numbers, flags and lists have all returned by now, so what remains must hold
    // text.
    const std::string& text = *cell.text();
    if (column.type == ColumnType::Select) {
        return addNumber(choicePosition(column, text));
    }
    addText(naturalKey(column.type == ColumnType::Kind ? reader.itemName(column, text) : text));
}

int SortColumn::compare(std::size_t leftSlot, std::size_t rightSlot) const {
    const SortKey& left = keys_[leftSlot];
    const SortKey& right = keys_[rightSlot];
    if (left.kind != right.kind) {
        // A column holding values of two kinds (a text property with a number read in) keeps
        // each kind together.
        return threeWay(static_cast<int>(left.kind), static_cast<int>(right.kind));
    }
    switch (left.kind) {
    case SortKey::Kind::None:
        return 0;
    case SortKey::Kind::Number:
        // The bits are already in order-keeping form, so an unsigned comparison is enough.
        return threeWay(left.high, right.high);
    case SortKey::Kind::Text: {
        if (left.high != right.high) {
            return threeWay(left.high, right.high);
        }
        if (left.low != right.low) {
            return threeWay(left.low, right.low);
        }
        // The packed bytes are alike: what comes after them decides, and of two keys that agree
        // as far as the shorter goes (padded with zeros) the shorter comes first.
        const std::string_view leftRest =
            left.size > kPackedBytes ? std::string_view(longTexts_[left.more]) : std::string_view();
        const std::string_view rightRest =
            right.size > kPackedBytes ? std::string_view(longTexts_[right.more]) : std::string_view();
        // string_view compares bytes as unsigned, in line with how wordAt packs them, so the order
        // does not change at the seventeenth byte. A text that fits the two words has an empty
        // rest and comes before a longer one.
        if (const int order = leftRest.compare(rightRest); order != 0) {
            return order < 0 ? -1 : 1;
        }
        // Tells a short key from one that continues with zero bytes, which pack to the same words.
        // Two long texts both have size 17 and are equal here, as their rests were alike.
        return threeWay(left.size, right.size);
    }
    case SortKey::Kind::Numbers:
        return threeWay(lists_[left.more].numbers, lists_[right.more].numbers);
    case SortKey::Kind::Texts:
        break;
    }
    return threeWay(lists_[left.more].texts, lists_[right.more].texts);
}

void sortPositions(std::vector<std::size_t>& positions, const std::vector<SortColumn>& rules) {
    if (rules.empty()) {
        return;
    }
    // Slots are sorted instead of the positions themselves because the rules' keys are stored by
    // place in the given order, not by row position.
    std::vector<std::uint32_t> slots(positions.size());
    std::iota(slots.begin(), slots.end(), std::uint32_t{0});
    // Rows of equal keys keep their order by their slots, which lets the faster unstable sort
    // give the stable order.
    std::sort(slots.begin(), slots.end(), [&](std::uint32_t left, std::uint32_t right) {
        for (const SortColumn& rule : rules) {
            const bool leftNone = rule.emptyAt(left);
            const bool rightNone = rule.emptyAt(right);
            if (leftNone || rightNone) {
                // Nothing goes last whichever way the rule runs.
                if (leftNone != rightNone) {
                    return rightNone;
                }
                // Both are empty, so this rule cannot part them and the next one is asked.
                continue;
            }
            int order = rule.compare(left, right);
            if (rule.dir() == SortDir::Desc) {
                // Only the comparison of two present keys is turned round; the handling of empty
                // cells above and the tie-break by slot below stay the same in both directions.
                order = -order;
            }
            if (order != 0) {
                return order < 0;
            }
        }
        return left < right;
    });
    std::vector<std::size_t> sorted;
    sorted.reserve(positions.size());
    for (const std::uint32_t slot : slots) {
        // Translates slots back: positions 7, 3, 9 with slots sorted as 2, 0, 1 become 9, 7, 3.
        sorted.push_back(positions[slot]);
    }
    positions = std::move(sorted);
}

} // namespace tamble::model
