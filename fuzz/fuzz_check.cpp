/*
 * Makes one scratch folder per process on first call, keeps its path in a function-local static,
 * and registers an exit handler that deletes it with its contents.
 */
#include "fuzz_check.h"

#include <filesystem>
#include <system_error>

#include <stdlib.h>

namespace korvena::fuzz {

namespace {

std::string& folder() {
  static std::string path;
  return path;
}

void removeFolder() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing during exit.
  std::filesystem::remove_all(folder(), ec);
}

}  // namespace

const std::string& scratchFolder() {
  std::string& path = folder();
  if (path.empty()) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/korvena-fuzz.XXXXXX";
    // mkdtemp fills in the XXXXXX of pattern in place, so pattern becomes the new folder's path.
    FUZZ_CHECK(mkdtemp(pattern.data()) != nullptr);
    path = pattern + "/";
    std::atexit(removeFolder);
  }
  return path;
}

}  // namespace korvena::fuzz
