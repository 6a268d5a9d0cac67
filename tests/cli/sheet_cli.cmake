# Checks `tamble-cli sheet eval FILE.csv`: a small sheet of prices with quoted cells, a formula
# reading formulas, a range, a circle, a division by zero and a formula left unclosed prints its
# computed grid as CSV; a missing file and a wrong call fail.
# Run as: cmake -DCLI=<path to tamble-cli> -P sheet_cli.cmake

if(NOT CLI)
  message(FATAL_ERROR "pass -DCLI=<path to tamble-cli>")
endif()

set(work "${CMAKE_CURRENT_BINARY_DIR}/sheet_cli_work")
file(REMOVE_RECURSE "${work}")
file(WRITE "${work}/prices.csv"
  "Item,Price,Qty,Total\r\n"
  "Tea,2.5,4,=B2*C2\r\n"
  "\"Cake, plain\",3.10,3,=B3*C3\r\n"
  "Jam,x,1,=B4*C4\r\n"
  ",,Sum,=SUM(D2:D4\r\n"
  ",,Mean,\"=ROUND(AVERAGE(D2:D4), 1)\"\r\n"
  ",,Circle,=D8+1\r\n"
  ",,Back,=D7\r\n"
  ",,Zero,=1/0\r\n"
  ",,Label,\"=CONCAT(A2, \"\" and \"\", A3)\"\r\n")
set(expected
  "Item,Price,Qty,Total\n"
  "Tea,2.5,4,10\n"
  "\"Cake, plain\",3.10,3,9.3\n"
  "Jam,x,1,#ERR\n"
  ",,Sum,19.3\n"
  ",,Mean,9.7\n"
  ",,Circle,#ERR\n"
  ",,Back,#ERR\n"
  ",,Zero,#ERR\n"
  ",,Label,\"Tea and Cake, plain\"\n")
string(CONCAT expected ${expected})

execute_process(COMMAND "${CLI}" sheet eval "${work}/prices.csv" OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT out STREQUAL expected)
  message(FATAL_ERROR "sheet eval exited with ${rc} (${err}) and printed:\n${out}\nexpected:\n${expected}")
endif()

execute_process(COMMAND "${CLI}" sheet eval "${work}/missing.csv" OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 1 OR NOT err MATCHES "cannot read")
  message(FATAL_ERROR "sheet eval of a missing file exited with ${rc}: ${err}")
endif()
execute_process(COMMAND "${CLI}" sheet show "${work}/prices.csv" OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 2)
  message(FATAL_ERROR "sheet show exited with ${rc}, not the usage error")
endif()
