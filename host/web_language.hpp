#pragma once

#include <optional>
#include <string>

namespace tamble::host {

/// The language the web view is to format dates and times in: the system's time locale (LC_ALL,
/// else LC_TIME, else LANG, as the C library chooses it) as a BCP 47 tag ("en_GB.UTF-8" gives
/// "en-GB"); nothing when that is the C or POSIX locale or unset.
std::optional<std::string> timeLocaleTag(const char* lcAll, const char* lcTime, const char* lang);

/// Asks the web view to format dates and times as the system's time locale does, unless its
/// language was set already (in QTWEBENGINE_CHROMIUM_FLAGS). Call before the web view starts.
void followTimeLocale();

} // namespace tamble::host
