#pragma once

#include "core/base/json.hpp"
#include "core/model/calendar_days.hpp"
#include "core/model/local_storage.hpp"

#include <optional>
#include <set>
#include <string>

namespace tamble::model {

/// Where the time grid opens: at the hour a range starts, or at the present hour.
struct GridOpening {
    enum class Mode { Range, CurrentTime };
    Mode mode = Mode::Range;
    int rangeStart = 8;
    int rangeEnd = 20;
};

/// The calendar's preferences this device keeps in its storage: the notes hidden from the
/// calendar, the filter's picks and mode, the day weeks start on, and whether the pen is on (new
/// calendar entries going into the open note). Each is read once and kept;
/// a change is stored before it is kept, so a refused write changes nothing.
class CalendarSettings {
  public:
    explicit CalendarSettings(LocalStorage& storage) : storage_(storage) {}

    /// The notes this device hides from the calendar.
    const std::set<std::string>& hidden();
    /// Stores a new hidden list; an error text when the storage refuses it.
    std::optional<std::string> storeHidden(std::set<std::string> hidden);

    /// The hidden list with the filter's picks and mode.
    CalendarFilter filter();
    WeekStart weekStart();

    /// {weekStartDay, picks, filterMode ("in" or "out"), penActive, dayPanelPinned, scrollPreference:
    /// {mode ("range" or "current-time"), rangeStart, rangeEnd}}.
    base::Json toJson();
    /// Takes any of weekStartDay (a whole number), picks (note ids), filterMode ("in" or "out"),
    /// penActive and dayPanelPinned (true or false) and scrollPreference (its mode and the hours
    /// 0-23 of its range, the start before the end); a value of another kind refuses the whole
    /// change. An error text when refused.
    std::optional<std::string> update(const base::Json& change);

  private:
    void load();

    LocalStorage& storage_;
    bool loaded_ = false;
    std::set<std::string> hidden_;
    std::set<std::string> picks_;
    SoloMode mode_ = SoloMode::In;
    WeekStart weekStart_ = WeekStart::Sunday;
    bool penActive_ = false;
    bool dayPanelPinned_ = false;
    GridOpening gridOpening_;
};

} // namespace tamble::model
