// The answers kept for client-made idempotency keys, shared by every method that
// saves something once: a repeated call with the same key gets the first call's
// answer instead of saving again.
#pragma once

namespace korvena::server::store {
}  // namespace korvena::server::store
