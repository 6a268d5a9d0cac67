/*
 * Keeps the calendar's preferences in memory and mirrors them as small JSON texts in the device's
 * storage, one key per preference. The first call that needs a value fills the fields through
 * load(); later calls answer from those fields without reading storage again. A write goes to
 * storage first and reaches its field only when no error comes back. Stored text that is missing
 * or malformed turns into a default, while update() answers malformed input with an error text.
 */
#include "core/model/calendar_settings.hpp"

#include <algorithm>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace tamble::model {

namespace {

// Where the device's storage keeps each preference; the hidden list's key is the one it has always
// had, so a device keeps the notes it hid.
constexpr std::string_view kHiddenKey = "notes-hidden";
// Renaming a key makes load() find nothing under the new name, so the preference falls back to its
// default.
constexpr std::string_view kPicksKey = "mobile-cal-solo";
constexpr std::string_view kModeKey = "mobile-cal-solo-mode";
constexpr std::string_view kWeekStartKey = "cal-week-start-day";
constexpr std::string_view kPenKey = "cal-pen-active";
constexpr std::string_view kPinnedKey = "day-panel-pinned";
constexpr std::string_view kScrollKey = "cal-scroll-pref";

// Lenient on purpose of reading: a value that is no array gives an empty set, elements that are no
// strings are skipped, and duplicates collapse.
std::set<std::string> idsIn(const base::Json& list) {
    std::set<std::string> ids;
    if (list.is_array()) {
        for (const base::Json& id : list) {
            if (id.is_string()) {
                ids.insert(id.get<std::string>());
            }
        }
    }
    return ids;
}

base::Json openingJson(const GridOpening& opening) {
    return {{"mode", opening.mode == GridOpening::Mode::CurrentTime ? "current-time" : "range"},
            {"rangeStart", opening.rangeStart},
            {"rangeEnd", opening.rangeEnd}};
}

// The opening a JSON value gives, or nothing unless it is one: a mode, and hours 0-23 of a range
// whose start comes before its end (either missing keeps the default).
std::optional<GridOpening> openingOf(const base::Json& json) {
    if (!json.is_object()) {
        return std::nullopt;
    }
    GridOpening opening;
    const auto mode = json.find("mode");
    if (mode == json.end() || !mode->is_string() || (*mode != "range" && *mode != "current-time")) {
        return std::nullopt;
    }
    opening.mode = *mode == "current-time" ? GridOpening::Mode::CurrentTime : GridOpening::Mode::Range;
    // The pairs point into `opening`, so each hour found overwrites its default there.
    for (const auto& [key, hour] :
         {std::pair{"rangeStart", &opening.rangeStart}, std::pair{"rangeEnd", &opening.rangeEnd}}) {
        if (const auto found = json.find(key); found != json.end()) {
            if (!found->is_number_integer() || found->get<int>() < 0 || found->get<int>() > 23) {
                return std::nullopt;
            }
            *hour = found->get<int>();
        }
    }
    // Checked after the defaults are filled in, and in both modes: {"mode": "range", "rangeStart":
    // 21} keeps the default end of 20, and 21 >= 20 gives nothing.
    if (opening.rangeStart >= opening.rangeEnd) {
        return std::nullopt;
    }
    return opening;
}

// The set's sorted order makes equal sets give the same text.
std::string idList(const std::set<std::string>& ids) {
    return base::Json(std::vector<std::string>(ids.begin(), ids.end())).dump();
}

base::Json storedJson(const LocalStorage& storage, std::string_view key) {
    const auto stored = storage.get(key);
    // With exceptions turned off, broken text parses to a discarded value. That value, like the
    // null of an absent key, fails the type checks in load() and so leads to the defaults.
    return stored ? base::Json::parse(*stored, nullptr, false) : base::Json();
}

} // namespace

void CalendarSettings::load() {
    if (loaded_) {
        return;
    }
    loaded_ = true;
    hidden_ = idsIn(storedJson(storage_, kHiddenKey));
    picks_ = idsIn(storedJson(storage_, kPicksKey));
    // The mode is kept as a JSON string ("out"); anything else is the default.
    const base::Json mode = storedJson(storage_, kModeKey);
    mode_ = mode.is_string() && mode.get<std::string>() == "out" ? SoloMode::Out : SoloMode::In;
    const base::Json day = storedJson(storage_, kWeekStartKey);
    weekStart_ = day.is_number_integer() ? weekStartFromDay(day.get<long long>()) : WeekStart::Sunday;
    // Only the JSON boolean true turns a flag on; null, a number or a quoted "true" leaves it off.
    penActive_ = storedJson(storage_, kPenKey) == true;
    dayPanelPinned_ = storedJson(storage_, kPinnedKey) == true;
    gridOpening_ = openingOf(storedJson(storage_, kScrollKey)).value_or(GridOpening{});
}

// The reference is to the field itself, so it shows the new list after a later storeHidden().
const std::set<std::string>& CalendarSettings::hidden() {
    load();
    return hidden_;
}

std::optional<std::string> CalendarSettings::storeHidden(std::set<std::string> hidden) {
    load();
    if (auto error = storage_.set(kHiddenKey, idList(hidden))) {
        return error;
    }
    // Moved only after the write succeeded, so a failed one leaves the previous list in force.
    hidden_ = std::move(hidden);
    return std::nullopt;
}

CalendarFilter CalendarSettings::filter() {
    load();
    return {.hidden = hidden_, .picks = picks_, .mode = mode_};
}

WeekStart CalendarSettings::weekStart() {
    load();
    return weekStart_;
}

base::Json CalendarSettings::toJson() {
    load();
    return {{"weekStartDay", weekStartDay(weekStart_)},
            {"picks", std::vector<std::string>(picks_.begin(), picks_.end())},
            {"filterMode", mode_ == SoloMode::Out ? "out" : "in"},
            {"penActive", penActive_},
            {"dayPanelPinned", dayPanelPinned_},
            {"scrollPreference", openingJson(gridOpening_)}};
}

std::optional<std::string> CalendarSettings::update(const base::Json& change) {
    load();
    if (!change.is_object()) {
        return "the calendar's settings must be a JSON object";
    }
    // Each value is parsed into its own optional before anything is written, so a bad value late
    // in the change leaves storage and fields untouched. An empty optional means the change did
    // not name that preference.
    std::optional<WeekStart> weekStart;
    std::optional<std::set<std::string>> picks;
    std::optional<SoloMode> mode;
    std::optional<bool> pen;
    std::optional<bool> pinned;
    std::optional<GridOpening> opening;
    if (const auto found = change.find("weekStartDay"); found != change.end()) {
        if (!found->is_number_integer()) {
            return "weekStartDay must be 0 (Sunday), 1 (Monday) or 6 (Saturday)";
        }
        weekStart = weekStartFromDay(found->get<long long>());
    }
    if (const auto found = change.find("picks"); found != change.end()) {
        // The elements are checked here because idsIn() would silently drop one that is no string.
        // An empty list passes and clears the picks.
        if (!found->is_array() ||
            !std::all_of(found->begin(), found->end(), [](const base::Json& id) { return id.is_string(); })) {
            return "picks must be a list of note ids";
        }
        picks = idsIn(*found);
    }
    if (const auto found = change.find("filterMode"); found != change.end()) {
        if (!found->is_string() || (*found != "in" && *found != "out")) {
            return "filterMode must be \"in\" or \"out\"";
        }
        mode = *found == "out" ? SoloMode::Out : SoloMode::In;
    }
    for (const auto& [key, flag] : {std::pair{"penActive", &pen}, std::pair{"dayPanelPinned", &pinned}}) {
        if (const auto found = change.find(key); found != change.end()) {
            if (!found->is_boolean()) {
                return std::string(key) + " must be true or false";
            }
            *flag = found->get<bool>();
        }
    }
    if (const auto found = change.find("scrollPreference"); found != change.end()) {
        // A change replaces the whole opening: an hour it omits takes the default, not the hour
        // kept so far. With 9 to 18 kept, a range giving only rangeEnd 12 becomes 8 to 12.
        opening = openingOf(*found);
        if (!opening) {
            return "scrollPreference takes a mode (\"range\" or \"current-time\") and the hours 0-23 of a "
                   "range";
        }
    }
    // Stored one by one; what is kept follows only what the storage took.
    if (weekStart) {
        if (auto error = storage_.set(kWeekStartKey, std::to_string(weekStartDay(*weekStart)))) {
            return error;
        }
        weekStart_ = *weekStart;
    }
    // An error here returns at once: a week start written just before stays changed, and the
    // preferences after this one are not attempted.
    if (picks) {
        if (auto error = storage_.set(kPicksKey, idList(*picks))) {
            return error;
        }
        picks_ = std::move(*picks);
    }
    if (mode) {
        // dump() adds the quotes that make the word valid JSON; a bare out would not parse in
        // load(), and the mode would come back as In.
        if (auto error = storage_.set(kModeKey, base::Json(*mode == SoloMode::Out ? "out" : "in").dump())) {
            return error;
        }
        mode_ = *mode;
    }
    if (opening) {
        if (auto error = storage_.set(kScrollKey, openingJson(*opening).dump())) {
            return error;
        }
        gridOpening_ = *opening;
    }
    // Each tuple copies the parsed flag but points at the field, so the field changes only through
    // `kept`, after its write. The bare words true and false are already the JSON that load()
    // compares with.
    for (const auto& [key, flag, kept] :
         {std::tuple{kPenKey, pen, &penActive_}, std::tuple{kPinnedKey, pinned, &dayPanelPinned_}}) {
        if (flag) {
            if (auto error = storage_.set(key, *flag ? "true" : "false")) {
                return error;
            }
            *kept = *flag;
        }
    }
    return std::nullopt;
}

} // namespace tamble::model
