# Checks `tamble-cli parse-event`: the line of the issue read at a fixed moment (its date, time,
# repeat, place, spans and title in the JSON), a line read relative to the machine's clock (checked
# against the system's `date`), a line of bytes that are not UTF-8, and the exit codes of a line
# missing or a moment that is none.
# Run as: cmake -DCLI=<path to tamble-cli> -P event_cli.cmake

if(NOT CLI)
  message(FATAL_ERROR "pass -DCLI=<path to tamble-cli>")
endif()

function(parse_event out_var)
  execute_process(COMMAND "${CLI}" parse-event ${ARGN} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "tamble-cli parse-event ${ARGN} exited with ${rc}: ${err}")
  endif()
  set(${out_var} "${out}" PARENT_SCOPE)
endfunction()

# A Wednesday: "friday" is two days on, and "until march" names no day, so it ends nothing.
parse_event(json "lunch with Sam friday 1pm at Luigi's every week until march" --now 2025-03-12T10:00)
string(JSON date ERROR_VARIABLE json_error GET "${json}" date)
string(JSON time ERROR_VARIABLE json_error GET "${json}" timeStart)
string(JSON freq ERROR_VARIABLE json_error GET "${json}" repeat freq)
string(JSON location ERROR_VARIABLE json_error GET "${json}" location)
string(JSON title ERROR_VARIABLE json_error GET "${json}" title)
string(JSON spans ERROR_VARIABLE json_error LENGTH "${json}" spans)
string(JSON first_start ERROR_VARIABLE json_error GET "${json}" spans 0 start)
string(JSON first_gives ERROR_VARIABLE json_error GET "${json}" spans 0 gives)
string(JSON start_date ERROR_VARIABLE start_error GET "${json}" repeat startDate)
if(json_error OR NOT date STREQUAL "2025-03-14" OR NOT time STREQUAL "13:00" OR NOT freq STREQUAL "weekly"
   OR NOT location STREQUAL "Luigi's" OR NOT title STREQUAL "lunch with Sam until march" OR NOT spans EQUAL 4
   OR NOT first_start EQUAL 15 OR NOT first_gives MATCHES "\"date\".*\"time\"" OR NOT start_error)
  message(FATAL_ERROR "parse-event read the line as (${json_error}):\n${json}")
endif()

# Without --now the line is read relative to the machine's clock. Around midnight the day may
# turn between the two readings of the clock, so either day passes.
execute_process(COMMAND date -d tomorrow +%F OUTPUT_VARIABLE before OUTPUT_STRIP_TRAILING_WHITESPACE)
parse_event(json "Call the bank tomorrow")
execute_process(COMMAND date -d tomorrow +%F OUTPUT_VARIABLE after OUTPUT_STRIP_TRAILING_WHITESPACE)
string(JSON date ERROR_VARIABLE json_error GET "${json}" date)
string(JSON title ERROR_VARIABLE json_error GET "${json}" title)
if(json_error OR NOT (date STREQUAL before OR date STREQUAL after) OR NOT title STREQUAL "Call the bank")
  message(FATAL_ERROR "parse-event by the clock read (${json_error}), tomorrow is ${before}:\n${json}")
endif()

# A stray byte is printed as U+FFFD, not thrown on.
execute_process(COMMAND sh -c "\"$1\" parse-event \"$(printf 'tea \\377 tomorrow')\" --now 2025-03-12T10:00" sh "${CLI}"
  OUTPUT_VARIABLE json ERROR_VARIABLE err RESULT_VARIABLE rc)
string(JSON date ERROR_VARIABLE json_error GET "${json}" date)
if(NOT rc EQUAL 0 OR json_error OR NOT date STREQUAL "2025-03-13")
  message(FATAL_ERROR "parse-event on a byte that is not UTF-8 exited with ${rc} (${err}):\n${json}")
endif()

execute_process(COMMAND "${CLI}" parse-event ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 2 OR NOT err MATCHES "usage")
  message(FATAL_ERROR "parse-event without a line should exit 2 with the usage, got ${rc}: ${err}")
endif()
execute_process(COMMAND "${CLI}" parse-event "tea" --now 2025-13-01T10:00 ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 2 OR NOT err MATCHES "not a local time")
  message(FATAL_ERROR "a moment that is none should exit 2 with a reason, got ${rc}: ${err}")
endif()
