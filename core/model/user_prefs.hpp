#pragma once

#include "core/base/json.hpp"

#include <string>

namespace tamble::model {

/// The user's synced preferences. Each field starts at its default; stored values override the
/// defaults field by field, so a preference added later gets its default for existing users.
struct UserPrefs {
    double noteTextSize = 18;
    double notePanelWidth = 820;
    bool sortCheckedTasks = true;
    std::string editorStyle = "panel";
    /// "spectrum", "custom" or "neutral".
    std::string dateColorMode = "spectrum";
    std::string dateColorCustom = "#7800F0";
    /// {order, hidden}: the keyboard bar's buttons.
    base::Json keyboardBar = {{"order", base::Json::array()}, {"hidden", base::Json::array()}};
    std::string notePull = "commands";
    /// {slots, recentColors}: the drawing tool tray.
    base::Json toolTray = {{"slots", base::Json::array()}, {"recentColors", base::Json::array()}};
    base::Json drawingRails = base::Json::object();
    base::Json drawing = base::Json::object();

    /// The defaults with every stored field of the right type laid over them.
    static UserPrefs fromJson(const base::Json& stored);
    /// Every preference, defaults included.
    base::Json toJson() const;

    friend bool operator==(const UserPrefs&, const UserPrefs&) = default;
};

} // namespace tamble::model
