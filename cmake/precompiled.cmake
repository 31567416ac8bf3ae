# Precompiled headers for the desktop program and its tests: the Qt and
# standard headers nearly every client file includes, parsed once per target
# instead of once per file. Only system headers: a change to our own headers
# never rebuilds a precompiled one.
#
# ccache caches compiles that use them when its sloppiness allows it
# (scripts/build.sh sets CCACHE_SLOPPINESS=pch_defines,time_macros).
option(KORVENA_PCH "Precompiled headers for the client and its tests" ON)

set(KORVENA_CLIENT_PCH_HEADERS
  <algorithm> <functional> <memory> <optional> <string> <vector>
  <QApplication> <QDialog> <QDir> <QFile> <QHBoxLayout> <QLabel> <QLineEdit>
  <QLocale> <QObject> <QPushButton> <QString> <QTimer> <QVBoxLayout> <QWidget>)

# korvena_precompile(target...): each target parses the headers once.
function(korvena_precompile)
  if(KORVENA_PCH)
    foreach(target ${ARGN})
      target_precompile_headers(${target} PRIVATE ${KORVENA_CLIENT_PCH_HEADERS})
    endforeach()
  endif()
endfunction()

# korvena_precompile_from(provider target...): targets built with the same
# flags as `provider` use its precompiled headers (one-file test programs).
function(korvena_precompile_from provider)
  if(KORVENA_PCH)
    foreach(target ${ARGN})
      target_precompile_headers(${target} REUSE_FROM ${provider})
    endforeach()
  endif()
endfunction()
