// What every fuzz target shares: a check that stays on in every build and
// ends the run (libFuzzer keeps the input as a crash artifact), and a private
// scratch folder for readers that take a file path.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#define FUZZ_CHECK(cond)                                                                  \
  do {                                                                                    \
    if (!(cond)) {                                                                        \
      std::fprintf(stderr, "%s:%d: invariant broken: %s\n", __FILE__, __LINE__, #cond);  \
      std::abort();                                                                       \
    }                                                                                     \
  } while (0)

namespace korvena::fuzz {

// A folder of this process under $TMPDIR (or /tmp), made on first use and
// removed at exit; ends with '/'.
const std::string& scratchFolder();

}  // namespace korvena::fuzz
