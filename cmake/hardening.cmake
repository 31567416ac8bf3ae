# The hardening Debian builds its packages with, for every target: a stack
# protector, fortified libc calls (glibc checks them only when optimising),
# position-independent executables, relocations made read-only after they are
# resolved at start. GCC and Clang take the same spelling. Sanitizer builds
# (-fsanitize in CMAKE_CXX_FLAGS) leave out the fortified calls, whose checks
# bypass the sanitizer's own; -DKORVENA_HARDENING=OFF leaves out everything.
option(KORVENA_HARDENING "Build with the distribution's hardening flags" ON)
if(NOT KORVENA_HARDENING)
  return()
endif()

include(CheckPIESupported)
check_pie_supported(LANGUAGES CXX)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

add_compile_options(-fstack-protector-strong)
if(NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize")
  set(optimised "$<CONFIG:Release,RelWithDebInfo,MinSizeRel>")
  add_compile_options("$<${optimised}:-U_FORTIFY_SOURCE>" "$<${optimised}:-D_FORTIFY_SOURCE=2>")
endif()
if(WIN32)
  # MinGW: the stack protector's run-time comes with the link flag; ASLR (also
  # above 4 GiB) and DEP instead of ELF's read-only relocations.
  add_link_options(-fstack-protector-strong LINKER:--dynamicbase LINKER:--nxcompat LINKER:--high-entropy-va)
else()
  add_link_options(LINKER:-z,relro LINKER:-z,now)
endif()
