// The import's figures through a running `korvena-server serve` on 127.0.0.1,
// each over a fresh SQLite database of its own that the stock file filled first.
#pragma once

#include <string>

namespace korvena::bench {

// New prices and quantities of every item as POST /api/v1/batch/stock calls of
// 10,000 rows with an integration key; prints the rows a second.
void apiThroughHttp(const std::string& serverBinary, const std::string& dir, long items,
                    const std::string& stockFile);

// `dealers` dealers searching back to back (StokAraGetir through the client's
// method proxy) for `baselineSeconds` without an import, then while
// `korvena-server import` writes the price file; prints both latencies.
void searchDuringImport(const std::string& serverBinary, const std::string& dir, long items, int dealers,
                        const std::string& stockFile, const std::string& priceFile, double baselineSeconds);

}  // namespace korvena::bench
