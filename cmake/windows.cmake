# What the Windows build finds differently (included by the top CMakeLists
# under WIN32; the libraries come from scripts/windows/toolchain.sh's prefix).
# cpp-httplib is used header-only there, with OpenSSL (HTTPS) and zlib, under
# the same target name the Linux build gets from pkg-config.
find_package(OpenSSL REQUIRED)
find_package(ZLIB REQUIRED)
find_path(KORVENA_HTTPLIB_INCLUDE_DIR httplib.h REQUIRED)
add_library(PkgConfig::HTTPLIB INTERFACE IMPORTED)
target_include_directories(PkgConfig::HTTPLIB INTERFACE ${KORVENA_HTTPLIB_INCLUDE_DIR})
target_compile_definitions(PkgConfig::HTTPLIB INTERFACE CPPHTTPLIB_OPENSSL_SUPPORT CPPHTTPLIB_ZLIB_SUPPORT)
target_link_libraries(PkgConfig::HTTPLIB INTERFACE OpenSSL::SSL OpenSSL::Crypto ZLIB::ZLIB ws2_32 crypt32 cryptui)

# Windows 10 and later; the wide-character API; no min/max macros.
add_compile_definitions(_WIN32_WINNT=0x0A00 WINVER=0x0A00 UNICODE _UNICODE NOMINMAX)

# The Windows test programs (scripts/windows/test.sh), never installed.
option(KORVENA_WIN_SMOKE "Build the Windows smoke-test program" ON)

# The host's rcc (Linux Qt, built with zstd) would compress the resources with
# zstd, which the Windows Qt base is built without.
set(CMAKE_AUTORCC_OPTIONS --no-zstd)
