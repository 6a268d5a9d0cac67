# Smoke check of `tamble-cli note read` and `note write`: reading a note file prints its parts
# as JSON, and writing that JSON back gives the file the writer would write.
# Run as: cmake -DCLI=<path to tamble-cli> -P note_cli.cmake

if(NOT CLI)
  message(FATAL_ERROR "pass -DCLI=<path to tamble-cli>")
endif()

set(work "${CMAKE_CURRENT_BINARY_DIR}/note_cli_work")
file(MAKE_DIRECTORY "${work}")
file(WRITE "${work}/Trip.md" "---\nid: n1\ntags: \"Trip, #Work  work\"\nRating: 5\nmood: calm\n---\n\nIntro\n\n---\n\n**[x] 2026-11-01 to 2026-11-02 9:05:30-10:00 · Offsite** #work ^e1\n\nlocation:: Paris\n\nBody\n")

execute_process(COMMAND "${CLI}" note read "${work}/Trip.md" --properties Rating
  OUTPUT_FILE "${work}/Trip.json" RESULT_VARIABLE read_result)
if(NOT read_result EQUAL 0)
  message(FATAL_ERROR "note read failed: ${read_result}")
endif()
file(READ "${work}/Trip.json" json)
foreach(expected "\"id\": \"n1\"" "\"trip\"" "\"Rating\": 5" "\"timeStart\": \"09:05\"" "\"dateEnd\": \"2026-11-02\""
                 "\"location\": \"Paris\"" "\"label\": \"Offsite\"" "\"body\": \"Intro\"")
  string(FIND "${json}" "${expected}" found)
  if(found EQUAL -1)
    message(FATAL_ERROR "note read output lacks ${expected}:\n${json}")
  endif()
endforeach()
string(FIND "${json}" "mood" found)
if(NOT found EQUAL -1)
  message(FATAL_ERROR "an undeclared key was read as a property:\n${json}")
endif()

execute_process(COMMAND "${CLI}" note write INPUT_FILE "${work}/Trip.json"
  OUTPUT_VARIABLE written RESULT_VARIABLE write_result)
if(NOT write_result EQUAL 0)
  message(FATAL_ERROR "note write failed: ${write_result}")
endif()
set(expected_text "---\nid: n1\ntags:\n  - trip\n  - work\nRating: 5\n---\n\nIntro\n\n---\n\n**[x] 2026-11-01 – 2026-11-02 09:05–10:00 · Offsite** #work ^e1\n\nlocation:: Paris\n\nBody\n")
if(NOT written STREQUAL expected_text)
  message(FATAL_ERROR "note write gave:\n${written}\nexpected:\n${expected_text}")
endif()

execute_process(COMMAND "${CLI}" note frobnicate RESULT_VARIABLE usage_result ERROR_QUIET)
if(NOT usage_result EQUAL 2)
  message(FATAL_ERROR "an unknown note command should end with the usage code 2, got ${usage_result}")
endif()
