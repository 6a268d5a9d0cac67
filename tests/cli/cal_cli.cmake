# Checks `tamble-cli cal month`, `cal week` and `cal day` on a small vault: every day of the month
# in order under its weekday (checked against the system's `date`), an entry on each day it spans,
# a note that repeats daily on every day, the week starting on the asked day, and the JSON form.
# The month is the present one, as repeats are made from three months before today onwards.
# Run as: cmake -DCLI=<path to tamble-cli> -P cal_cli.cmake

if(NOT CLI)
  message(FATAL_ERROR "pass -DCLI=<path to tamble-cli>")
endif()

set(work "${CMAKE_CURRENT_BINARY_DIR}/cal_cli_work")
file(REMOVE_RECURSE "${work}")
string(TIMESTAMP month "%Y-%m")
file(WRITE "${work}/Life.md"
  "Plans.\n\n---\n\n**${month}-10 – ${month}-12 · Trip**\n\nAway.\n\n---\n\n**${month}-15 14:00–15:00 · Dentist**\n")
file(WRITE "${work}/Work/Standup.md"
  "---\nrecurrence:\n  freq: daily\n  startDate: 2020-01-01\n  timeStart: \"09:00\"\n  timeEnd: \"09:15\"\n---\n\nTen minutes.\n")

function(run_cal out_var)
  execute_process(COMMAND "${CLI}" cal ${ARGN} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "tamble-cli cal ${ARGN} exited with ${rc}: ${err}")
  endif()
  set(${out_var} "${out}" PARENT_SCOPE)
endfunction()

# The day lines of a listing, in order.
function(day_lines text out_var)
  string(REGEX MATCHALL "(^|\n)[A-Z][a-z][a-z] [0-9-]+" found "${text}")
  list(TRANSFORM found STRIP)
  set(${out_var} "${found}" PARENT_SCOPE)
endfunction()

run_cal(listing month "${work}" "${month}")
day_lines("${listing}" days)
execute_process(COMMAND date -d "${month}-01 +1 month -1 day" +%d OUTPUT_VARIABLE last OUTPUT_STRIP_TRAILING_WHITESPACE)
list(LENGTH days count)
if(NOT count EQUAL last)
  message(FATAL_ERROR "cal month listed ${count} days, the month has ${last}:\n${listing}")
endif()
set(expected_day 1)
foreach(line ${days})
  string(SUBSTRING "${line}" 4 -1 date)
  string(SUBSTRING "${line}" 0 3 weekday)
  execute_process(COMMAND env LC_ALL=C date -d "${date}" +%a OUTPUT_VARIABLE want OUTPUT_STRIP_TRAILING_WHITESPACE)
  string(SUBSTRING "${date}" 8 2 day)
  math(EXPR day "${day}")
  if(NOT weekday STREQUAL want OR NOT day EQUAL expected_day)
    message(FATAL_ERROR "cal month printed '${line}' as day ${expected_day}; date says ${want}")
  endif()
  math(EXPR expected_day "${expected_day} + 1")
endforeach()

string(REGEX MATCHALL "  09:00–09:15  [^\n]* · Standup \\(repeats\\)\n" repeats "${listing}")
list(LENGTH repeats repeat_count)
string(REGEX MATCHALL "  all day  Trip · Life" trip "${listing}")
list(LENGTH trip trip_days)
if(NOT repeat_count EQUAL last OR NOT trip_days EQUAL 3 OR NOT listing MATCHES
   "\n[A-Z][a-z][a-z] ${month}-15\n  09:00–09:15  [^\n]*\n  14:00–15:00  Dentist · Life\n")
  message(FATAL_ERROR "cal month: ${repeat_count} repeats, the trip on ${trip_days} days:\n${listing}")
endif()

run_cal(week week "${work}" "${month}-15" --week-start 1)
day_lines("${week}" week_days)
list(LENGTH week_days week_count)
list(GET week_days 0 first_day)
if(NOT week_count EQUAL 7 OR NOT first_day MATCHES "^Mon ")
  message(FATAL_ERROR "cal week --week-start 1 printed:\n${week}")
endif()

run_cal(json day "${work}" "${month}-15" --json)
string(JSON entries ERROR_VARIABLE json_error LENGTH "${json}" days 0 entries)
string(JSON last_label ERROR_VARIABLE json_error GET "${json}" days 0 entries 1 label)
string(JSON last_start ERROR_VARIABLE json_error GET "${json}" days 0 entries 1 timeStart)
# A repeat's label only says its date: the calendar calls it by its note's title.
string(JSON repeat_title ERROR_VARIABLE json_error GET "${json}" days 0 entries 0 title)
if(json_error OR NOT entries EQUAL 2 OR NOT last_label STREQUAL "Dentist" OR NOT last_start STREQUAL "14:00"
   OR NOT repeat_title STREQUAL "Standup")
  message(FATAL_ERROR "cal day --json gave ${json_error}:\n${json}")
endif()

execute_process(COMMAND "${CLI}" cal month "${work}" 2026-13 ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 2 OR NOT err MATCHES "not a month")
  message(FATAL_ERROR "a month that is none should exit 2 with a reason, got ${rc}: ${err}")
endif()
