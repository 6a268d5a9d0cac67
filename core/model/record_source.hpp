#pragma once

#include <array>
#include <string_view>

namespace tamble::model {

/// Where a mirrored record comes from; records made here carry no source.
enum class RecordSource { Gcal };
inline constexpr std::array<std::string_view, 1> kRecordSourceNames = {"gcal"};

} // namespace tamble::model
