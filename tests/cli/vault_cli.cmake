# Checks `tamble-cli vault scan` and `vault check` on a copy of a fixture vault: the scan writes
# the missing ids and reports them, a second scan writes none, and a check changes no file.
# Run as: cmake -DCLI=<path to tamble-cli> -P vault_cli.cmake

if(NOT CLI)
  message(FATAL_ERROR "pass -DCLI=<path to tamble-cli>")
endif()

set(work "${CMAKE_CURRENT_BINARY_DIR}/vault_cli_work")
file(REMOVE_RECURSE "${work}")
file(COPY "${CMAKE_CURRENT_LIST_DIR}/../fixtures/vaults/folder_notes/" DESTINATION "${work}")

execute_process(COMMAND "${CLI}" vault scan "${work}" OUTPUT_VARIABLE first RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT first MATCHES "notes: 6\n" OR NOT first MATCHES "ids written: 2\n")
  message(FATAL_ERROR "first scan (exit ${rc}) printed:\n${first}")
endif()
execute_process(COMMAND "${CLI}" vault scan "${work}" OUTPUT_VARIABLE second RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT second MATCHES "ids written: 0\n")
  message(FATAL_ERROR "second scan (exit ${rc}) printed:\n${second}")
endif()

execute_process(COMMAND "${CLI}" vault scan "${work}" --json OUTPUT_VARIABLE json RESULT_VARIABLE rc)
string(JSON first_title ERROR_VARIABLE json_error GET "${json}" notes 0 children 0 title)
if(NOT rc EQUAL 0 OR json_error OR NOT first_title STREQUAL "Inbox")
  message(FATAL_ERROR "scan --json (exit ${rc}) gave '${first_title}' ${json_error}")
endif()

# A file the writer would change (a picture link climbing out of the vault, which the writer
# mends) is reported with a diff, and the check leaves it as it was; the rest stay unchanged.
file(WRITE "${work}/assets/pic.png" "png")
file(WRITE "${work}/Loose.md" "---\nid: note-loose\n---\n* one\n* two\n\n\n\n![pic](../assets/pic.png)\n")
file(READ "${work}/Loose.md" before)
execute_process(COMMAND "${CLI}" vault check "${work}" OUTPUT_VARIABLE report RESULT_VARIABLE rc)
file(READ "${work}/Loose.md" after)
if(NOT rc EQUAL 0 OR NOT report MATCHES "would change: Loose.md\n--- a/Loose.md\n\\+\\+\\+ b/Loose.md\n@@"
   OR NOT report MATCHES "unchanged: Trip/Day 1.md" OR NOT report MATCHES "\n1 of [0-9]+ note file\\(s\\) would change")
  message(FATAL_ERROR "check (exit ${rc}) printed:\n${report}")
endif()
if(NOT before STREQUAL after)
  message(FATAL_ERROR "check changed Loose.md")
endif()

execute_process(COMMAND "${CLI}" vault scan "${work}/missing" RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 1 OR NOT err MATCHES "not a folder")
  message(FATAL_ERROR "a missing folder should fail with exit 1, got ${rc}: ${err}")
endif()
