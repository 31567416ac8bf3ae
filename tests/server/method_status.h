// The HTTP status a method handler refuses with, for handler-level tests.
#pragma once

#include "orderserver/service.h"

namespace korvena::server::test {

// Runs fn and returns the status of the MethodError it throws (0 when none).
template <class Fn>
int statusOf(Fn&& fn) {
  try {
    fn();
  } catch (const MethodError& e) {
    return e.status;
  }
  return 0;
}

}  // namespace korvena::server::test
