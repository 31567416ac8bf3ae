# Cross-building for 64-bit Windows with Debian's MinGW-w64 (the posix thread
# model, which std::thread and Qt need). The libraries built for Windows by
# scripts/windows/toolchain.sh live in one prefix, KORVENA_WIN_PREFIX (default
# ~/.cache/korvena-win/prefix); Qt's host tools come from the Linux Qt of the
# same version (-DQT_HOST_PATH=/usr, given by the scripts).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(KORVENA_WIN_TRIPLET x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${KORVENA_WIN_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KORVENA_WIN_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${KORVENA_WIN_TRIPLET}-windres)
set(CMAKE_AR ${KORVENA_WIN_TRIPLET}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${KORVENA_WIN_TRIPLET}-gcc-ranlib-posix CACHE FILEPATH "")

if(NOT KORVENA_WIN_PREFIX)
  if(DEFINED ENV{KORVENA_WIN_PREFIX})
    set(KORVENA_WIN_PREFIX "$ENV{KORVENA_WIN_PREFIX}")
  elseif(DEFINED ENV{KORVENA_WIN_CACHE})
    set(KORVENA_WIN_PREFIX "$ENV{KORVENA_WIN_CACHE}/prefix")
  else()
    set(KORVENA_WIN_PREFIX "$ENV{HOME}/.cache/korvena-win/prefix")
  endif()
endif()
# Passed on to try_compile projects.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KORVENA_WIN_PREFIX)

set(CMAKE_FIND_ROOT_PATH /usr/${KORVENA_WIN_TRIPLET} ${KORVENA_WIN_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config looks only at the Windows prefix.
set(ENV{PKG_CONFIG_LIBDIR} "${KORVENA_WIN_PREFIX}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
