# The client reaches the operating system only through client/platform/: no
# other client source includes or calls the system facilities the seams wrap.
#   cmake -DSOURCE_DIR=<project> -P check_seams.cmake
file(GLOB_RECURSE sources ${SOURCE_DIR}/client/*.cpp ${SOURCE_DIR}/client/*.h)
set(forbidden
  "#include <QStandardPaths>" "#include <QDesktopServices>" "#include <QSysInfo>" "keychain.h"
  "QApplication::beep" "QNetworkInterface::allInterfaces" "getpwuid" "startDetached"
  "\"/sys/" "\"/proc/" "\"/etc/" "#include <windows.h>")
set(found)
foreach(source ${sources})
  if(source MATCHES "/client/platform/")
    continue()
  endif()
  file(READ ${source} text)
  foreach(pattern ${forbidden})
    string(FIND "${text}" "${pattern}" at)
    if(NOT at EQUAL -1)
      file(RELATIVE_PATH name ${SOURCE_DIR} ${source})
      list(APPEND found "${name}: ${pattern}")
    endif()
  endforeach()
endforeach()
if(found)
  list(JOIN found "\n  " lines)
  message(FATAL_ERROR "System facilities used outside client/platform/:\n  ${lines}")
endif()
list(LENGTH sources count)
message(STATUS "${count} client sources use the system only through client/platform/")
