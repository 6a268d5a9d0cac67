# Checks `tamble-cli db DIR "Note title"` on a small vault whose note keeps its view in its
# frontmatter: the rows the filter leaves, sorted by a property with the empty cell last and in
# natural order where the titles decide, under the done-state groups in their order, with the
# view's columns; and the same view as JSON with --json.
# Run as: cmake -DCLI=<path to tamble-cli> -P db_cli.cmake

if(NOT CLI)
  message(FATAL_ERROR "pass -DCLI=<path to tamble-cli>")
endif()

set(work "${CMAKE_CURRENT_BINARY_DIR}/db_cli_work")
file(REMOVE_RECURSE "${work}")
file(WRITE "${work}/.tamble/properties.json"
  "{\"version\": 1, \"properties\": [{\"id\": \"p-pages\", \"name\": \"Pages\", \"type\": \"number\", \"sortOrder\": 0}]}\n")
file(WRITE "${work}/Reading.md" "---
view:
  v: 1
  layout: table
  columns:
    - id: p-pages
    - id: native:done
  sort:
    - by: p-pages
      dir: desc
    - by: native:title
      dir: asc
  group:
    by: native:done
  filter:
    - by: native:title
      op: isNot
      value: Skip
---

Books.

---

**undated · Ubik**

Pages:: 202

---

**undated · Dune**

Pages:: 412

---

**undated · Skip**

Pages:: 999

---

**undated · Émile**

---

**[ ] undated · item 10**

---

**[ ] undated · Item 9**
")

function(run_db out_var)
  execute_process(COMMAND "${CLI}" db ${ARGN} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "tamble-cli db ${ARGN} exited with ${rc}: ${err}")
  endif()
  set(${out_var} "${out}" PARENT_SCOPE)
endfunction()

run_db(table "${work}" "Reading")
if(NOT table MATCHES "^Title +Pages +Done\n-+\n")
  message(FATAL_ERROR "db printed no header of the view's columns:\n${table}")
endif()
if(NOT table MATCHES "\nTask \\(2\\)\nItem 9 +No\nitem 10 +No\n\nCompleted task \\(0\\)\n\nNot a task \\(3\\)\nDune +412\nUbik +202\nÉmile\n")
  message(FATAL_ERROR "db printed the groups or their rows out of order:\n${table}")
endif()
if(table MATCHES "Skip")
  message(FATAL_ERROR "db printed a row the filter leaves out:\n${table}")
endif()

run_db(json "${work}" "reading" --json)
string(JSON count ERROR_VARIABLE json_error GET "${json}" rowCount)
string(JSON first ERROR_VARIABLE json_error GET "${json}" rows 0 title)
string(JSON pages ERROR_VARIABLE json_error GET "${json}" rows 0 cells p-pages)
string(JSON group ERROR_VARIABLE json_error GET "${json}" groups 2 label)
string(JSON column ERROR_VARIABLE json_error GET "${json}" columns 0 name)
if(json_error OR NOT count EQUAL 5 OR NOT first STREQUAL "Dune" OR NOT pages EQUAL 412 OR NOT group STREQUAL "Not a task"
   OR NOT column STREQUAL "Pages")
  message(FATAL_ERROR "db --json gave ${json_error}:\n${json}")
endif()

execute_process(COMMAND "${CLI}" db "${work}" "Nothing here" ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 1 OR NOT err MATCHES "no note titled Nothing here")
  message(FATAL_ERROR "an unknown title should exit 1 with a reason, got ${rc}: ${err}")
endif()
