// Helpers every method implementation uses: typed access to the decoded
// in-parameters and the access rule for customer accounts.
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "orderserver/service.h"
#include "orderserver/storage/database.h"
#include "protocol/wire.h"

namespace korvena::server {

// In-parameters arrive already checked against their kinds by the dispatcher.
inline int argInt(const std::vector<nlohmann::json>& in, std::size_t i) { return in.at(i).get<int>(); }
inline double argDouble(const std::vector<nlohmann::json>& in, std::size_t i) { return in.at(i).get<double>(); }
inline std::string argText(const std::vector<nlohmann::json>& in, std::size_t i) {
  return in.at(i).get<std::string>();
}

// The session of a call that needs one (the dispatcher refuses calls without).
inline const Session& sessionOf(const CallContext& ctx) {
  if (!ctx.session) throw MethodError("Oturum açılmamış.", 401);
  return *ctx.session;
}

// Seller staff (types 1 and 2) may act for any customer account; a dealer only
// for its own. Throws MethodError 403 otherwise.
inline void requireAccount(const CallContext& ctx, int carino) {
  const Session& s = sessionOf(ctx);
  if (s.isStaff()) return;
  if (carino != s.carino) throw MethodError("Bu cari hesaba erişim yetkiniz yok.", 403);
}

// Result helpers.
inline CallResult tableResult(const Table& t) {
  CallResult r;
  r.result = tableToJson(t);
  return r;
}
// A result already written as JSON text (a table streamed by JsonTableWriter).
inline CallResult textResult(std::string json) {
  CallResult r;
  r.resultText = std::move(json);
  return r;
}
inline CallResult valueResult(nlohmann::json v) {
  CallResult r;
  r.result = std::move(v);
  return r;
}

// A stream result served from memory in blocks.
inline StreamResult bytesStream(std::shared_ptr<const std::string> data) {
  StreamResult s;
  s.size = static_cast<std::int64_t>(data->size());
  s.read = [data](std::int64_t offset, char* out, std::size_t length) -> std::size_t {
    if (offset < 0 || static_cast<std::size_t>(offset) >= data->size()) return 0;
    std::size_t n = std::min(length, data->size() - static_cast<std::size_t>(offset));
    std::copy_n(data->data() + offset, n, out);
    return n;
  };
  return s;
}

}  // namespace korvena::server
