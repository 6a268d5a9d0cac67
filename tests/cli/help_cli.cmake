# `tamble-cli help` documents every command the program runs: each is listed, `help COMMAND`
# prints its usage, details and an example, a wrong call prints the same usage lines, and each
# example runs as shown in a folder holding a small vault `Notes`.
# Run as: cmake -DCLI=<path to tamble-cli> -P help_cli.cmake

cmake_policy(VERSION 3.25)

if(NOT CLI)
  message(FATAL_ERROR "pass -DCLI=<path to tamble-cli>")
endif()

# The commands the program has; a command added to the program without its help fails here.
set(commands help guide --version hash md note vault cal db export parse-event sheet)

set(work "${CMAKE_CURRENT_BINARY_DIR}/help_cli_work")
file(REMOVE_RECURSE "${work}")
file(WRITE "${work}/Notes/Trip to Lisbon.md"
  "---\ntags:\n  - trip\n---\n\nTen days.\n\n---\n\n**2026-11-03 · Alfama** #walk\n\nlocation:: Lisbon\n\nUp the hill.\n")
file(WRITE "${work}/Notes/assets/Budget.csv" "Item,Cost\nTram,3\nLunch,14.5\nTotal,=SUM(B2:B3)\n")

execute_process(COMMAND "${CLI}" help OUTPUT_VARIABLE listing RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "help exited ${rc}")
endif()
string(REGEX MATCHALL "\n  [^ \n][^ \n]*" listed "${listing}")
string(REPLACE "\n  " "" listed "${listed}")
if(NOT listed STREQUAL "${commands}")
  message(FATAL_ERROR "help lists '${listed}', the program has '${commands}':\n${listing}")
endif()

foreach(command ${commands})
  execute_process(COMMAND "${CLI}" help ${command} OUTPUT_VARIABLE page RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0 OR NOT page MATCHES "^usage: tamble-cli ${command}[ \n]")
    message(FATAL_ERROR "help ${command} exited ${rc}:\n${page}")
  endif()
  if(NOT page MATCHES "\nExample:\n  tamble-cli (${command}[^\n]*)\n$")
    message(FATAL_ERROR "help ${command} gives no example of it:\n${page}")
  endif()
  set(example "${CMAKE_MATCH_1}")
  string(FIND "${listing}" "e.g. tamble-cli ${example}\n" in_listing)
  if(in_listing EQUAL -1)
    message(FATAL_ERROR "the listing does not show the example of ${command}: ${example}")
  endif()

  # A wrong call prints the usage lines help gives.
  string(FIND "${page}" "\n\n" usage_end)
  string(SUBSTRING "${page}" 0 ${usage_end} usage)
  execute_process(COMMAND "${CLI}" ${command} --no-such-option x y z
    OUTPUT_QUIET ERROR_VARIABLE err RESULT_VARIABLE rc)
  if(NOT rc EQUAL 2 OR NOT err STREQUAL "${usage}\n")
    message(FATAL_ERROR "${command} called wrongly exited ${rc} with:\n${err}\nhelp says:\n${usage}")
  endif()

  separate_arguments(arguments UNIX_COMMAND "${example}")
  execute_process(COMMAND "${CLI}" ${arguments} WORKING_DIRECTORY "${work}"
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0 OR out STREQUAL "")
    message(FATAL_ERROR "the example 'tamble-cli ${example}' exited ${rc}: ${err}")
  endif()
endforeach()

execute_process(COMMAND "${CLI}" frobnicate OUTPUT_QUIET ERROR_VARIABLE err RESULT_VARIABLE rc)
foreach(command ${commands})
  if(NOT err MATCHES "tamble-cli ${command}")
    message(FATAL_ERROR "the program's usage leaves out ${command}:\n${err}")
  endif()
endforeach()
