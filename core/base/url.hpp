#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tamble::base {

/// The host of an absolute URL as the page's URL parser reports it: lower case, international
/// names in their ASCII form, with the port unless it is the scheme's default. Nothing when the
/// text is no absolute URL with a host.
std::optional<std::string> urlHost(std::string_view url);

} // namespace tamble::base
