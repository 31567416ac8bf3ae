// The one way the sign-in, the customer selection, the update and the exit
// question end the program: with an exit code, nothing saved or sent. The end
// goes through the event loop, so every window and object is destroyed
// normally; a caller returns from its window as if the program had ended.
// Tests replace the ending with a recorder so that "the program ended" can be
// observed.
#pragma once

#include <functional>

namespace korvena {

// Ends the program with `code`: the running event loop returns it, and a
// program that has not entered its loop yet sees programEnded() and
// returns programExitCode() from main(). Without an application object the
// process exits. Only the first call counts.
void endProgram(int code);

// True once endProgram has been called.
bool programEnded();
int programExitCode();

// Installs a replacement (empty restores the normal ending) and clears the
// "ended" state.
void setProgramEnder(std::function<void(int code)> ending);

}  // namespace korvena
