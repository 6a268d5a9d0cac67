# Runs the built tamble-cli and checks its first commands; invoked by CTest with -DCLI=<path>.

if(NOT CLI)
  message(FATAL_ERROR "pass -DCLI=<path to tamble-cli>")
endif()

function(expect_output expected)
  execute_process(COMMAND ${CLI} ${ARGN}
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "tamble-cli ${ARGN} exited with ${rc}: ${err}")
  endif()
  if(NOT out STREQUAL "${expected}\n")
    message(FATAL_ERROR "tamble-cli ${ARGN} printed '${out}', expected '${expected}'")
  endif()
endfunction()

expect_output("tamble 0.2.16" --version)
# The expected hash was computed separately with the page's algorithm in JavaScript.
expect_output("4f9f2cabb30e6731" hash "hello")

execute_process(COMMAND ${CLI} frobnicate OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 2 OR NOT err MATCHES "usage")
  message(FATAL_ERROR "unknown usage should print a usage line and exit 2, got ${rc}: '${err}'")
endif()
