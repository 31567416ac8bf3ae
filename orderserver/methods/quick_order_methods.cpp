// Quick order: a list of part numbers matched against the stock's codes, and
// the chosen items added to the basket in one call.
//
// Matching takes each code as the stock search normalises it (blanks, '-', '.'
// and '/' dropped, Turkish letters folded) and finds the active items one of
// whose code fields (finish code, OEM numbers, barcode, maker's code) is equal
// to it. The rows carry the stock list's columns, priced for the account as
// every stock list is. Adding prices every line again on the server, like a
// single add: the client sends stock numbers and quantities only.
#include <algorithm>
#include <charconv>
#include <map>

#include "orderserver/methods/catalogue_internal.h"
#include "orderserver/methods/pricing.h"
#include "orderserver/methods/registry.h"
#include "orderserver/search/stock_references.h"
#include "orderserver/search/stock_search.h"
#include "orderserver/store/idempotency.h"
#include "protocol/limits.h"

namespace korvena::server {

namespace {

constexpr const char* kAddMethod = "HizliSiparisEkle";

// Lines of a text joined by '\n' (a '\r' before it is dropped); none for "".
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  if (text.empty()) return lines;
  std::size_t start = 0;
  while (true) {
    std::size_t end = text.find('\n', start);
    std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

void checkLineCount(std::size_t count) {
  if (count > static_cast<std::size_t>(kMaxQuickOrderLines)) {
    throw MethodError("Bir listede en fazla " + std::to_string(kMaxQuickOrderLines) + " satır olabilir.");
  }
}

// HizliSiparisEslestir(bilgi, carino, kodlar): one code per line of `kodlar`.
// Every line gives at least one row: SIRA (the line's position from 0), KOD (the
// code as sent) and SONUC (0 not found, 1 found, 2 several); a found line has
// its item's identification and prices as the stock lists give them (kColumns),
// a line with several items one row per candidate
// (at most kMaxQuickOrderCandidates), a line not found nulls there. A
// replaced item is offered as the end of its successor chain, YERINEGECEN
// saying so ("KRV100003 yerine KRV100005"; empty otherwise); an old item out
// of sale that names a successor is found by its own codes (KOD or a code
// field) as the search finds it, and offered so.
CallResult hizliSiparisEslestir(CallContext& ctx, const std::vector<nlohmann::json>& in) {
  recordArg(in, 0);
  const int carino = argInt(in, 1);
  requireExistingAccount(ctx, carino);
  const std::vector<std::string> codes = linesOf(argText(in, 2));
  checkLineCount(codes.size());
  for (std::size_t i = 0; i < codes.size(); ++i) {
    if (searchTextTooLong(codes[i])) throw MethodError(std::to_string(i + 1) + ". satırdaki kod çok uzun.");
  }

  std::vector<std::vector<int>> found = searchStock([&] {
    return search::openStockSearch(ctx.db)->findCodes(codes, static_cast<std::size_t>(kMaxQuickOrderCandidates));
  });
  // An old item out of sale is not in the index: found by its own codes when it
  // names a successor (first, as the search places it), to be offered as that.
  for (std::size_t i = 0; i < found.size(); ++i) search::placeReplacedOutOfSale(ctx.db, codes[i], found[i]);
  // A replaced item gives way to the end of its successor chain; its line says so.
  std::vector<std::map<int, std::string>> replacedOn(found.size());
  {
    std::vector<int> all;
    for (const auto& f : found) all.insert(all.end(), f.begin(), f.end());
    const auto successors = search::successorsOf(ctx.db, all);
    for (std::size_t i = 0; i < found.size() && !successors.empty(); ++i) {
      std::vector<int> mapped;
      for (int id : found[i]) {
        int to = id;
        if (auto s = successors.find(id); s != successors.end()) {
          to = s->second.stokNo;
          replacedOn[i].emplace(to, s->second.chain.front() + " yerine " + s->second.kod);
        }
        if (std::find(mapped.begin(), mapped.end(), to) == mapped.end()) mapped.push_back(to);
      }
      if (mapped.size() > static_cast<std::size_t>(kMaxQuickOrderCandidates))
        mapped.resize(static_cast<std::size_t>(kMaxQuickOrderCandidates));
      found[i] = std::move(mapped);
    }
  }
  std::vector<int> ids;
  for (const auto& f : found) ids.insert(ids.end(), f.begin(), f.end());
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  const Table stock = stockList(ctx.db, carino, StockListKind::Search, sessionOf(ctx).isStaff(), ids);
  std::map<int, int> rowOf;
  const int stokNoColumn = stock.columnIndex("STOK_STOKNO");
  for (int r = 0; r < stock.rowCount(); ++r) rowOf[static_cast<int>(toInt(stock.value(r, stokNoColumn)))] = r;

  // The stock list's columns a review row shows or chooses by: the rest of a
  // stock row would only make the answer of a long list slower.
  static const char* const kColumns[] = {"STOK_STOKNO", "FINISHKOD",   "BARKOD",  "OEM1",     "ADI",
                                         "MARKA",       "MODEL",       "BIRIM",   "DURUM",    "RESIM",
                                         "KDV",         "LISTEFIYAT1", "KAMPFIYAT", "FIYAT",  "K",
                                         "INDIRIMYAZI", "NETFIYAT",    "KDVDAHIL"};
  std::vector<int> from;
  Table t;
  t.addColumn("SIRA", FieldType::Integer);
  t.addColumn("KOD", FieldType::Text);
  t.addColumn("SONUC", FieldType::Integer);
  for (const char* name : kColumns) {
    const int c = stock.columnIndex(name);
    from.push_back(c);
    t.addColumn(name, stock.column(c).type);
  }
  t.addColumn("YERINEGECEN", FieldType::Text);
  t.open();
  t.disableNotifications();
  for (std::size_t i = 0; i < codes.size(); ++i) {
    std::vector<int> rows;
    for (int id : found[i]) {
      auto it = rowOf.find(id);
      if (it != rowOf.end()) rows.push_back(it->second);
    }
    const std::int64_t sonuc = rows.empty() ? 0 : rows.size() == 1 ? 1 : 2;
    if (rows.empty()) {
      t.appendRow({static_cast<std::int64_t>(i), codes[i], sonuc});
      continue;
    }
    for (int r : rows) {
      std::vector<Value> cells{static_cast<std::int64_t>(i), codes[i], sonuc};
      for (int c : from) cells.push_back(stock.value(r, c));
      const auto note = replacedOn[i].find(static_cast<int>(toInt(stock.value(r, stokNoColumn))));
      cells.push_back(note != replacedOn[i].end() ? note->second : std::string());
      t.appendRow(std::move(cells));
    }
  }
  t.enableNotifications();
  t.first();
  return tableResult(t);
}

struct AddLine {
  int stokNo = 0;
  std::int64_t quantity = 0;
};

// "stokno;miktar" per line, whole numbers; anything else is refused.
std::vector<AddLine> addLinesOf(const std::string& text) {
  std::vector<AddLine> out;
  const std::vector<std::string> lines = linesOf(text);
  checkLineCount(lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& l = lines[i];
    const std::size_t sep = l.find(';');
    AddLine a;
    bool ok = sep != std::string::npos;
    if (ok) {
      auto r1 = std::from_chars(l.data(), l.data() + sep, a.stokNo);
      auto r2 = std::from_chars(l.data() + sep + 1, l.data() + l.size(), a.quantity);
      ok = r1.ec == std::errc() && r1.ptr == l.data() + sep && r2.ec == std::errc() &&
           r2.ptr == l.data() + l.size() && a.stokNo > 0;
    }
    if (!ok) throw MethodError("Geçersiz satır bilgisi (" + std::to_string(i + 1) + ". satır).");
    if (a.quantity < kMinLineQuantity || a.quantity > kMaxLineQuantity) {
      throw MethodError(std::to_string(i + 1) + ". satırın miktarı " + std::to_string(kMinLineQuantity) + " ile " +
                        std::to_string(kMaxLineQuantity) + " arasında bir tam sayı olmalıdır.");
    }
    out.push_back(a);
  }
  return out;
}

// HizliSiparisEkle(bilgi, carino, satirlar): adds every "stokno;miktar" line to
// the account's basket in one transaction, priced by the server; an item
// already in the basket (or twice in the list) gets the quantities added, as
// single adds do. Answers the number of lines sent. Nothing is written when one
// line is refused (an item no longer sold, more than the most a line may
// hold). With an idempotency key a repeated call answers the first answer and
// adds nothing.
CallResult hizliSiparisEkle(CallContext& ctx, const std::vector<nlohmann::json>& in) {
  const Session& s = sessionOf(ctx);
  recordArg(in, 0);
  const int carino = argInt(in, 1);
  requireExistingAccount(ctx, carino);
  const std::vector<AddLine> lines = addLinesOf(argText(in, 2));
  const std::string& key = ctx.idempotencyKey;
  store::checkIdempotencyKey(key);
  if (lines.empty()) throw MethodError("Sepete eklenecek satır yok.");

  const store::KeyedCall call{s.userId, key, kAddMethod, nlohmann::json(in).dump(),
                              "Bu ekleme isteği daha önce farklı bilgilerle gönderilmiş."};
  nlohmann::json answer;
  ctx.db.transaction([&] {
    answer = store::answerOnce(ctx.db, call, [&]() -> nlohmann::json {
      for (const AddLine& l : lines) {
        if (!addToBasket(ctx.db, carino, l.stokNo, l.quantity, s.userId)) {
          const std::optional<PricedStock> stock = priceStock(ctx.db, carino, l.stokNo);
          if (!stock) throw MethodError("Listedeki bir ürün artık satışta değil. Lütfen listeyi yeniden eşleştiriniz.");
          throw MethodError(stock->barkod + " için sepetteki miktarla birlikte " + std::to_string(kMaxLineQuantity) +
                            " adetten fazla olamaz.");
        }
      }
      return static_cast<int>(lines.size());
    });
  });
  return valueResult(answer);
}

}  // namespace

KORVENA_METHOD(HizliSiparisEslestir, hizliSiparisEslestir);
KORVENA_METHOD(HizliSiparisEkle, hizliSiparisEkle);

}  // namespace korvena::server
