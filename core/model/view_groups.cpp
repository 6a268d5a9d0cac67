/*
 * Sorts the rows of a view into labelled groups by the value of one column. groupKeys turns a cell
 * into zero or more text keys, and groupRows gathers row positions under them, puts the groups in
 * order and drops the ones not to be shown. Keys double as sort keys for dates and as the
 * identifiers kept in a stored order or hidden list, so changing their form would detach saved
 * settings from their groups. Labels are made from a key and the same date bucket that produced
 * it.
 */
#include "core/model/view_groups.hpp"

#include "core/base/date_names.hpp"
#include "core/base/unicode.hpp"
#include "core/model/clock.hpp"
#include "core/model/natural_order.hpp"
#include "core/model/property_rules.hpp"

#include <algorithm>
#include <ctime>
#include <map>
#include <unordered_map>

namespace tamble::model {

namespace {

// 2024-03-15 becomes "2024-03" by month and "2024" by year, and a week is named by its first day,
// "2024-03-10" when weeks start on Sunday. Every form runs from the largest unit to the smallest,
// so sorting the keys as text sorts them by date.
std::string bucketOf(const base::CalendarDate& day, DateBucket bucket, WeekStart weekStart) {
    switch (bucket) {
    case DateBucket::Day:
        return day.toString();
    case DateBucket::Week:
        return startOfWeek(day, weekStart).toString();
    case DateBucket::Month:
        return day.toString().substr(0, 7);
    case DateBucket::Year:
        break;
    }
    return day.toString().substr(0, 4);
}

bool isCheckbox(const ViewColumn& column) {
    return column.type == ColumnType::Checkbox;
}

} // namespace

std::optional<std::string> localDateOf(std::string_view value) {
    // A span covers several days and has no single date to group by.
    if (value.size() < 10 || value.find('/') != std::string_view::npos) {
        return std::nullopt;
    }
    if (!base::CalendarDate::parse(value.substr(0, 10))) {
        return std::nullopt;
    }
    if (value.size() == 10) {
        return std::string(value);
    }
    // A moment written with its zone ("…Z", "…+02:00") falls on the local day it is in here; one
    // without a zone is already local.
    const std::string_view time = value.substr(10);
    // Only the part after the date is searched, because the date itself contains hyphens.
    const bool zoned = time.ends_with('Z') || time.find('+') != std::string_view::npos ||
                       time.find('-') != std::string_view::npos;
    if (!zoned) {
        return std::string(value.substr(0, 10));
    }
    const auto ms = parseIsoTimestamp(value);
    if (!ms) {
        return std::nullopt;
    }
    // Integer division rounds toward zero, so moments before 1970 with a fraction need one second
    // less: -1500 ms must give -2, not -1.
    const std::time_t seconds = static_cast<std::time_t>(*ms / 1000 - (*ms % 1000 < 0 ? 1 : 0));
    std::tm local{};
    localtime_r(&seconds, &local);
    // std::tm counts years from 1900 and months from 0.
    return base::CalendarDate{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday}.toString();
}

std::vector<std::string> groupKeys(const ViewColumn& column, const CellValue& cell, DateBucket bucket,
                                   WeekStart weekStart) {
    // An unchecked box may hold nothing, so this comes before the empty check; otherwise such rows
    // would land in the group of empty cells instead of "false".
    if (isCheckbox(column) && column.source == ColumnSource::Property) {
        const auto* flag = cell.flag();
        return {flag != nullptr && *flag ? "true" : "false"};
    }
    if (cell.isNone()) {
        return {};
    }
    if (const auto* items = cell.list()) {
        // A row appears once under each of its items, so group sizes can add up to more than the
        // number of rows.
        return *items;
    }
    if (const auto* flag = cell.flag()) {
        return {*flag ? "true" : "false"};
    }
    if (const auto* number = cell.number()) {
        return {numberText(*number)};
    }
    // What is left is taken to be text and is dereferenced unchecked, so a new kind of cell value
    // needs its own branch above.
    const std::string& text = *cell.text();
    if (column.isDateType()) {
        const auto day = localDateOf(text);
        if (!day) {
            return {};
        }
        return {bucketOf(*base::CalendarDate::parse(*day), bucket, weekStart)};
    }
    return {text};
}

std::string groupLabel(const CellReader& reader, const ViewColumn& column,
                       const std::optional<std::string>& key, DateBucket bucket) {
    // The done state has three groups: no key for rows that are no tasks, "true" for completed
    // ones and any other key for open ones.
    if (column.source == ColumnSource::Done) {
        return !key ? "Not a task" : *key == "true" ? "Completed task" : "Task";
    }
    if (!key) {
        return "No " + base::toLower(column.name);
    }
    if (isCheckbox(column)) {
        return *key == "true" ? "Checked" : "Unchecked";
    }
    if (column.isDateType()) {
        switch (bucket) {
        case DateBucket::Year:
            return *key;
        case DateBucket::Month: {
            // Characters 5 and 6 hold the month, so "2024-03" reads as 3. This needs a key made
            // with the Month bucket.
            const int month = std::stoi(key->substr(5, 2));
            return std::string(base::monthName(month)) + " " + key->substr(0, 4);
        }
        case DateBucket::Week:
            return "Week of " + base::defaultEntryLabel(*key);
        case DateBucket::Day:
            break;
        }
        return base::defaultEntryLabel(*key);
    }
    return reader.itemName(column, *key);
}

std::vector<ViewGroup> groupRows(const CellReader& reader, const ViewColumn& column,
                                 const ViewGrouping& grouping, const std::vector<CellValue>& cells,
                                 const std::vector<std::size_t>& order, bool filtered, WeekStart weekStart) {
    const DateBucket bucket = grouping.bucketOrDefault();
    std::unordered_map<std::string, std::vector<std::size_t>> byKey;
    std::vector<std::string> keysMet;
    std::vector<std::size_t> noneRows;
    for (std::size_t position = 0; position < order.size(); ++position) {
        // `order` holds indexes into `cells`, while the groups store positions in `order`. Mixing
        // up the two would show the wrong rows once the view is sorted.
        const std::vector<std::string> keys = groupKeys(column, cells[order[position]], bucket, weekStart);
        if (keys.empty()) {
            noneRows.push_back(position);
        }
        for (const std::string& key : keys) {
            auto& rows = byKey[key];
            // An empty list means the key is new, so keysMet records each key once, in the order
            // of first appearance.
            if (rows.empty()) {
                keysMet.push_back(key);
            }
            // A list holding a key twice still puts its row in the group once.
            if (rows.empty() || rows.back() != position) {
                rows.push_back(position);
            }
        }
    }

    // The definition's choices come first, then the other keys.
    std::vector<std::string> keys;
    if (isCheckbox(column)) {
        // Both states are listed even when no row has them, unchecked first.
        keys = {"false", "true"};
    } else {
        for (const PropertyChoice& choice : column.choices()) {
            keys.push_back(choice.id);
        }
    }
    std::vector<std::string> others;
    for (const std::string& key : keysMet) {
        if (std::find(keys.begin(), keys.end(), key) == keys.end()) {
            others.push_back(key);
        }
    }
    if (column.isDateType()) {
        const bool ascending = grouping.dir == SortDir::Asc;
        std::sort(others.begin(), others.end(), [&](const std::string& left, const std::string& right) {
            return ascending ? left < right : right < left;
        });
    } else {
        // Other keys are sorted by the label the reader sees, not by the raw key. The natural sort
        // key is worked out once per label instead of in every comparison.
        std::vector<std::pair<std::string, std::string>> named;
        for (const std::string& key : others) {
            named.emplace_back(naturalKey(groupLabel(reader, column, key, bucket)), key);
        }
        std::stable_sort(named.begin(), named.end(), [](const auto& left, const auto& right) {
            return compareNaturalKeys(left.first, right.first) < 0;
        });
        others.clear();
        for (auto& [name, key] : named) {
            others.push_back(std::move(key));
        }
    }
    keys.insert(keys.end(), others.begin(), others.end());

    std::vector<ViewGroup> groups;
    for (const std::string& key : keys) {
        ViewGroup group{key, groupLabel(reader, column, key, bucket), {}};
        if (const auto found = byKey.find(key); found != byKey.end()) {
            // The rows are moved out, so a key may stand in `keys` only once; a repeat would find
            // them gone.
            group.rows = std::move(found->second);
        }
        groups.push_back(std::move(group));
    }
    // A user's own column shows the group of empty cells even without rows, which leaves it as a
    // place to move rows to. Native columns and checkboxes show it only when some row needs it.
    const bool showsNone = (!column.native() && !isCheckbox(column)) || !noneRows.empty();
    if (showsNone) {
        groups.push_back(
            {std::nullopt, groupLabel(reader, column, std::nullopt, bucket), std::move(noneRows)});
    }

    // A stored order puts its keys first, in its order.
    if (!grouping.order.empty()) {
        std::stable_sort(groups.begin(), groups.end(), [&](const ViewGroup& left, const ViewGroup& right) {
            const auto rank = [&](const ViewGroup& group) {
                const auto at = std::find(grouping.order.begin(), grouping.order.end(), group.storedKey());
                // A key missing from the stored order ranks after all listed ones, and the stable
                // sort keeps such groups as they were: with "b", "a" stored, the groups a, b, c
                // become b, a, c.
                return static_cast<std::size_t>(at - grouping.order.begin());
            };
            return rank(left) < rank(right);
        });
    }
    std::erase_if(groups, [&](const ViewGroup& group) {
        const bool hidden = std::find(grouping.hidden.begin(), grouping.hidden.end(), group.storedKey()) !=
                            grouping.hidden.end();
        // A hidden group goes even when it has rows; the other test removes only groups without
        // any.
        const bool dropEmpty = grouping.hideEmpty.value_or(false) || filtered;
        return hidden || (dropEmpty && group.rows.empty());
    });
    return groups;
}

} // namespace tamble::model
