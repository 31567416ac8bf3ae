# CPack pre-build script of a build with assertions on (KORVENA_ASSERTS): the
# release packages are built without them. The packaging test sets
# KORVENA_PACKAGE_FOR_TESTS for the throw-away package it installs.
if(NOT DEFINED ENV{KORVENA_PACKAGE_FOR_TESTS})
  message(FATAL_ERROR "Packages are made from a build with assertions off: "
                      "cmake -B build-release -DCMAKE_BUILD_TYPE=Release -DKORVENA_BUILD_TESTS=OFF "
                      "-DKORVENA_BUILD_BENCH=OFF && cmake --build build-release && (cd build-release && cpack)")
endif()
