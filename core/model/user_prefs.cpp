/*
 * Converts the user's preferences to and from their stored JSON. Reading starts from a
 * default-built object and replaces a field when the stored value passes that field's check, so
 * one bad value costs its own field and no other. Writing puts out the same keys that reading
 * looks up, and the two lists must stay in step for a preference to survive a round trip.
 */
#include "core/model/user_prefs.hpp"

#include "core/base/color.hpp"

namespace tamble::model {

using base::Json;

namespace {

template <class T> void overrideWith(T& field, const std::optional<T>& stored) {
    if (stored) {
        field = *stored;
    }
}

// The stored object replaces the default whole, without merging keys: a stored keyboardBar holding
// just "order" leaves the field without "hidden".
void overrideObject(Json& field, const Json& stored, std::string_view key) {
    if (const auto value = base::readAny(stored, key); value && value->is_object()) {
        field = *value;
    }
}

} // namespace

UserPrefs UserPrefs::fromJson(const Json& stored) {
    UserPrefs prefs;
    overrideWith(prefs.noteTextSize, base::readNumber(stored, "noteTextSize"));
    overrideWith(prefs.notePanelWidth, base::readNumber(stored, "notePanelWidth"));
    overrideWith(prefs.sortCheckedTasks, base::readBool(stored, "sortCheckedTasks"));
    overrideWith(prefs.editorStyle, base::readNonEmptyString(stored, "editorStyle"));
    // An absent value compares unequal to all three names, so the dereference below is reached
    // with a value present. An unknown mode keeps the default.
    if (const auto mode = base::readString(stored, "dateColorMode");
        mode == "spectrum" || mode == "custom" || mode == "neutral") {
        prefs.dateColorMode = *mode;
    }
    if (const auto custom = base::readString(stored, "dateColorCustom"); custom && base::isColor(*custom)) {
        prefs.dateColorCustom = *custom;
    }
    overrideObject(prefs.keyboardBar, stored, "keyboardBar");
    overrideWith(prefs.notePull, base::readNonEmptyString(stored, "notePull"));
    overrideObject(prefs.toolTray, stored, "toolTray");
    overrideObject(prefs.drawingRails, stored, "drawingRails");
    overrideObject(prefs.drawing, stored, "drawing");
    return prefs;
}

Json UserPrefs::toJson() const {
    return Json{
        {"noteTextSize", base::numberJson(noteTextSize)},
        {"notePanelWidth", base::numberJson(notePanelWidth)},
        {"sortCheckedTasks", sortCheckedTasks},
        {"editorStyle", editorStyle},
        {"dateColorMode", dateColorMode},
        {"dateColorCustom", dateColorCustom},
        {"keyboardBar", keyboardBar},
        {"notePull", notePull},
        {"toolTray", toolTray},
        {"drawingRails", drawingRails},
        {"drawing", drawing},
    };
}

} // namespace tamble::model
