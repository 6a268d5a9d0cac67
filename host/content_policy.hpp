#pragma once

#include <QString>

namespace tamble::host {

/// The content security policy every HTML document of the bundle carries, with the
/// deployment's origins filled in from the build settings.
QString contentSecurityPolicy();

} // namespace tamble::host
