#include "core/model/view_sorting.hpp"

#include "core/model/natural_order.hpp"
#include "core/model/property_rules.hpp"

#include <algorithm>

namespace tamble::model {

namespace {

template <class T> int threeWay(const T& left, const T& right) {
    return left < right ? -1 : right < left ? 1 : 0;
}

double choicePosition(const ViewColumn& column, const std::string& id) {
    const auto& choices = column.choices();
    for (std::size_t choiceIdx = 0; choiceIdx < choices.size(); ++choiceIdx) {
        if (choices[choiceIdx].id == id) {
            return static_cast<double>(choiceIdx);
        }
    }
    return static_cast<double>(choices.size());
}

} // namespace

SortKey sortKey(const CellReader& reader, const ViewColumn& column, const CellValue& cell) {
    SortKey key;
    if (cell.isNone()) {
        return key;
    }
    if (const auto* number = cell.number()) {
        key.kind = SortKey::Kind::Number;
        key.number = *number;
        return key;
    }
    if (const auto* flag = cell.flag()) {
        key.kind = SortKey::Kind::Number;
        key.number = *flag ? 1 : 0;
        return key;
    }
    if (const auto* items = cell.list()) {
        if (column.type == ColumnType::Files) {
            key.kind = SortKey::Kind::Number;
            key.number = static_cast<double>(items->size());
        } else if (column.type == ColumnType::MultiSelect) {
            key.kind = SortKey::Kind::Numbers;
            for (const std::string& item : *items) {
                key.numbers.push_back(choicePosition(column, item));
            }
            std::sort(key.numbers.begin(), key.numbers.end());
        } else {
            key.kind = SortKey::Kind::Texts;
            for (const std::string& item : *items) {
                key.texts.push_back(naturalKey(reader.itemName(column, item)));
            }
            std::sort(key.texts.begin(), key.texts.end(),
                      [](const std::string& left, const std::string& right) {
                          return compareNaturalKeys(left, right) < 0;
                      });
        }
        return key;
    }
    const std::string& text = *cell.text();
    if (column.type == ColumnType::Select) {
        key.kind = SortKey::Kind::Number;
        key.number = choicePosition(column, text);
        return key;
    }
    key.kind = SortKey::Kind::Text;
    key.text = naturalKey(column.type == ColumnType::Kind ? reader.itemName(column, text) : text);
    return key;
}

int compareSortKeys(const SortKey& left, const SortKey& right) {
    if (left.kind != right.kind) {
        // A column holding values of two kinds (a text property with a number read in) keeps
        // each kind together.
        return threeWay(static_cast<int>(left.kind), static_cast<int>(right.kind));
    }
    switch (left.kind) {
    case SortKey::Kind::None:
        return 0;
    case SortKey::Kind::Number:
        return threeWay(left.number, right.number);
    case SortKey::Kind::Text:
        return compareNaturalKeys(left.text, right.text);
    case SortKey::Kind::Numbers: {
        const std::size_t shared = std::min(left.numbers.size(), right.numbers.size());
        for (std::size_t itemIdx = 0; itemIdx < shared; ++itemIdx) {
            if (const int order = threeWay(left.numbers[itemIdx], right.numbers[itemIdx]); order != 0) {
                return order;
            }
        }
        return threeWay(left.numbers.size(), right.numbers.size());
    }
    case SortKey::Kind::Texts:
        break;
    }
    const std::size_t shared = std::min(left.texts.size(), right.texts.size());
    for (std::size_t itemIdx = 0; itemIdx < shared; ++itemIdx) {
        if (const int order = compareNaturalKeys(left.texts[itemIdx], right.texts[itemIdx]); order != 0) {
            return order;
        }
    }
    return threeWay(left.texts.size(), right.texts.size());
}

void sortPositions(std::vector<std::size_t>& positions, const std::vector<SortColumn>& rules) {
    if (rules.empty()) {
        return;
    }
    std::stable_sort(positions.begin(), positions.end(), [&](std::size_t left, std::size_t right) {
        for (const SortColumn& rule : rules) {
            const SortKey& leftKey = rule.keys[left];
            const SortKey& rightKey = rule.keys[right];
            const bool leftNone = leftKey.kind == SortKey::Kind::None;
            const bool rightNone = rightKey.kind == SortKey::Kind::None;
            if (leftNone || rightNone) {
                // Nothing goes last whichever way the rule runs.
                if (leftNone != rightNone) {
                    return rightNone;
                }
                continue;
            }
            int order = compareSortKeys(leftKey, rightKey);
            if (rule.dir == SortDir::Desc) {
                order = -order;
            }
            if (order != 0) {
                return order < 0;
            }
        }
        return false;
    });
}

} // namespace tamble::model
