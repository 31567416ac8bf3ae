// Pieces of the demo data generator shared by its files.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace korvena::server {

class Database;

namespace demo {

// Deterministic across platforms: only the engine's raw output is used (the
// standard distributions differ between library implementations).
class Rng {
 public:
  explicit Rng(std::uint32_t seed) : g_(seed) {}
  // Uniform in [lo, hi].
  std::int64_t range(std::int64_t lo, std::int64_t hi) {
    return lo + static_cast<std::int64_t>(g_() % static_cast<std::uint64_t>(hi - lo + 1));
  }
  bool chance(int percent) { return range(1, 100) <= percent; }
  template <class T>
  const T& pick(const std::vector<T>& v) {
    return v[static_cast<std::size_t>(range(0, static_cast<std::int64_t>(v.size()) - 1))];
  }
  std::string digits(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += static_cast<char>('0' + range(0, 9));
    return s;
  }

 private:
  std::mt19937 g_;
};

// Fixed "today" of the demo, so the same options always give the same data.
inline constexpr const char* kDemoToday = "2026-12-01";

// Stock items (with pictures, codes, prices, campaigns and new marks).
void generateStock(Database& db, int items, Rng& rng);

}  // namespace demo
}  // namespace korvena::server
