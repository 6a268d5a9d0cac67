# Drives `tamble-cli vault watch` with operations on standard input: each line is answered, and
# the edits are in the files once the input ends.
# Run as: cmake -DCLI=<path to tamble-cli> -P vault_watch.cmake

if(NOT CLI)
  message(FATAL_ERROR "pass -DCLI=<path to tamble-cli>")
endif()

set(work "${CMAKE_CURRENT_BINARY_DIR}/vault_watch_work")
file(REMOVE_RECURSE "${work}")
file(COPY "${CMAKE_CURRENT_LIST_DIR}/../fixtures/vaults/folder_notes/" DESTINATION "${work}/vault")
file(WRITE "${work}/ops.jsonl"
  "{\"op\":\"updateNoteContent\",\"noteId\":\"note-launch\",\"content\":\"Launch is on Friday.\"}\n"
  "{\"op\":\"createNote\",\"title\":\"Groceries\"}\n"
  "{\"op\":\"updateNoteTitle\",\"noteId\":\"note-day-1\"}\n"
  "not json\n"
  "{\"op\":\"updateEntryContent\",\"entryId\":\"entry-gone\",\"content\":\"Nowhere.\"}\n")

execute_process(COMMAND "${CLI}" vault watch "${work}/vault" --data "${work}/data"
  INPUT_FILE "${work}/ops.jsonl" OUTPUT_VARIABLE answers ERROR_VARIABLE log RESULT_VARIABLE rc TIMEOUT 60)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "vault watch exited with ${rc}:\n${log}")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${answers}")
list(LENGTH lines count)
list(GET lines 0 first)
list(GET lines 1 second)
list(GET lines 2 third)
list(GET lines 4 fifth)
if(NOT count EQUAL 5 OR NOT fifth MATCHES "^{\"error\":\"no entry entry-gone" OR NOT first STREQUAL "{\"ok\":{}}" OR NOT second MATCHES "^{\"ok\":{\"noteId\":"
   OR NOT third STREQUAL "{\"error\":\"missing or invalid argument: title\"}")
  message(FATAL_ERROR "unexpected answers:\n${answers}")
endif()

file(READ "${work}/vault/Projects/Launch.md" launch)
if(NOT launch MATCHES "Launch is on Friday.\n$" OR NOT log MATCHES "wrote Projects/Launch.md")
  message(FATAL_ERROR "the edit was not written before the end:\n${launch}\n${log}")
endif()
if(NOT EXISTS "${work}/vault/Groceries.md")
  message(FATAL_ERROR "the new note has no file:\n${log}")
endif()
