// The one way the sign-in, the customer selection and the update end the
// program: at once, with an exit code, nothing saved or sent. Tests replace
// the ending with a recorder so that "the program ended" can be observed.
#pragma once

#include <functional>

namespace korvena {

// Ends the process with `code` (std::_Exit after flushing the C streams).
// With a replacement installed, calls it the first time only and returns;
// the caller then leaves its window as if the process had ended.
void ProgramiSonlandir(int code);

// True once ProgramiSonlandir has been called (only observable with a
// replacement installed).
bool ProgramSonlandirildi();

// Installs a replacement (empty restores the process exit) and clears the
// "ended" state.
void ProgramSonlandiriciAyarla(std::function<void(int code)> ending);

}  // namespace korvena
