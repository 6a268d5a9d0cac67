# Checks `tamble-cli vault sweep`, `vault trash` and `vault empty-trash` on a small vault: the sweep
# moves only the unused picture, the trash then holds it, and emptying leaves an empty `.trash/`.
# Run as: cmake -DCLI=<path to tamble-cli> -P trash_cli.cmake

if(NOT CLI)
  message(FATAL_ERROR "pass -DCLI=<path to tamble-cli>")
endif()

set(work "${CMAKE_CURRENT_BINARY_DIR}/trash_cli_work")
file(REMOVE_RECURSE "${work}")
file(WRITE "${work}/Trip.md" "---\nid: 6f1c2a4e-8d3b-4c5a-9e7f-0a1b2c3d4e5f\n---\n\n![](assets/used.png)\n")
file(WRITE "${work}/assets/used.png" "used")
file(WRITE "${work}/assets/unused.png" "unused")

# Runs `tamble-cli vault <command> <work>` and stops unless it succeeds printing exactly `expected`.
function(expect_printed command expected)
  execute_process(COMMAND "${CLI}" vault ${command} "${work}" OUTPUT_VARIABLE printed RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0 OR NOT printed STREQUAL "${expected}")
    message(FATAL_ERROR "vault ${command} (exit ${rc}) printed:\n${printed}")
  endif()
endfunction()

expect_printed(sweep "Moved 1 unused file(s) to .trash/\n")
if(NOT EXISTS "${work}/.trash/assets/unused.png" OR NOT EXISTS "${work}/assets/used.png")
  message(FATAL_ERROR "the sweep moved the wrong file")
endif()
expect_printed(trash "{\"bytes\":6,\"files\":1}\n")
expect_printed(empty-trash "removed 1 file(s) from .trash/\n")
if(NOT IS_DIRECTORY "${work}/.trash")
  message(FATAL_ERROR "emptying removed .trash/ itself")
endif()
expect_printed(trash "{\"bytes\":0,\"files\":0}\n")
expect_printed(sweep "Nothing unused in assets/\n")
file(REMOVE_RECURSE "${work}")
