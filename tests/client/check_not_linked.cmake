# The program links no Qt WebEngine library (the request page's web view is a
# plugin loaded when the page opens), so none is mapped at its start.
#   cmake -DPROGRAM=<korvena> -P check_not_linked.cmake
execute_process(COMMAND objdump -p ${PROGRAM} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "objdump -p ${PROGRAM}: ${err}")
endif()
string(REGEX MATCHALL "NEEDED[ ]+[^\n]+" needed "${out}")
if(NOT needed)
  message(FATAL_ERROR "${PROGRAM}: no NEEDED entries read")
endif()
foreach(entry ${needed})
  if(entry MATCHES "WebEngine|QtQuick|Qt6Quick|Qt6Qml")
    message(FATAL_ERROR "${PROGRAM} links ${entry}")
  endif()
endforeach()
list(LENGTH needed count)
message(STATUS "${count} libraries linked, none of Qt WebEngine")
