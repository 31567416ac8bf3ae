/*
 * Prices stock items for one customer in whole kuruş and builds the stock lists from those prices.
 * priceFor gives the unit, net and VAT-inclusive prices, either from a campaign price or from the
 * list price less up to four discounts, and lineAmounts scales them by a quantity. For each list
 * the customer's price conditions are read once, and conditionFor picks one per row by brand and
 * main group. emitStockRow writes a row's cells in the order of kStockColumns into either an
 * in-memory Table (stockList) or a JSON writer (writeStockList), so the two forms carry the same
 * columns. priceStock and pricedBasketLine price a single item into a basket line.
 */
#include "orderserver/methods/pricing.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>

#include "orderserver/search/stock_rows.h"
#include "orderserver/storage/database.h"
#include "orderserver/store/catalogue_store.h"
#include "protocol/money.h"

namespace korvena::server {

// Delegates to the money module's kuruş rounding, so prices, lines and order totals all round the
// same way.
std::int64_t roundDiv(__int128 num, std::int64_t den) { return roundDivKurus(num, den); }

namespace {

// Percent to hundredths of a percent, halves away from zero: 12.5 gives 1250.
std::int64_t basisPoints(double rate) { return std::llround(rate * 100.0); }

// Two decimals, then trailing zeros and a bare point are dropped, and the point becomes a comma:
// 2.5 gives "2.50", then "2.5", then "2,5"; 10 gives "10".
std::string formatRate(double rate) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", rate);
  std::string s = buf;
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  for (char& c : s) {
    if (c == '.') c = ',';
  }
  return s;
}

// The drop from `from` to `to` as a percent with two decimals, rounded on hundredths: 10000 to
// 8550 gives 1450 hundredths, so 14.5. A zero or negative `from` answers 0 instead of dividing by
// it.
double percentOff(std::int64_t from, std::int64_t to) {
  if (from <= 0) return 0;
  return static_cast<double>(roundDiv(static_cast<__int128>(from - to) * 10000, from)) / 100.0;
}

}  // namespace

std::string discountText(const std::array<double, 4>& rates) {
  std::string out;
  for (double r : rates) {
    // A rate that rounds to zero hundredths is left out of the text.
    if (basisPoints(r) == 0) continue;
    if (!out.empty()) out += '+';
    out += formatRate(r);
  }
  return out.empty() ? "0" : out;
}

StockPrice priceFor(std::int64_t listKurus, std::int64_t campaignKurus, bool onCampaign, int kdv,
                    const std::array<double, 4>& rates, const std::string* rateText) {
  StockPrice p;
  p.listKurus = listKurus;
  p.kdv = kdv;
  // A campaign needs a positive campaign price. K = 1 with a zero campaign price takes the
  // discount path. Campaign rows keep all-zero rates, and their effective rate comes from the list
  // and campaign prices.
  if (onCampaign && campaignKurus > 0) {
    p.campaignKurus = campaignKurus;
    p.unitKurus = campaignKurus;
    p.netKurus = campaignKurus;
    p.effectiveRate = percentOff(listKurus, campaignKurus);
    p.rateText = p.effectiveRate > 0 ? "%" + formatRate(p.effectiveRate) : "0";
  } else {
    p.unitKurus = listKurus;
    p.rates = rates;
    __int128 num = listKurus;
    __int128 den = 1;
    // All four rates are applied, and a zero rate multiplies by 10000/10000. Each rate is clamped
    // to 0..100 %. For list 10000 with 10 and 5: num = 10000·9000·9500·10000·10000 ≈ 8.55e19,
    // which exceeds int64 and is why __int128 is used; divided by 10^16 that gives 8550.
    for (double r : rates) {
      std::int64_t bp = basisPoints(r);
      if (bp < 0) bp = 0;
      if (bp > 10000) bp = 10000;
      num *= 10000 - bp;
      den *= 10000;
    }
    // den is at most 10^16 and fits the divisor.
    p.netKurus = roundDiv(num, static_cast<std::int64_t>(den));
    // The caller's precomputed text is trusted to match `rates`.
    p.rateText = rateText ? *rateText : discountText(rates);
    p.effectiveRate = percentOff(listKurus, p.netKurus);
  }
  // The net price plus VAT, rounded once: 8550 at KDV 20 gives 10260.
  p.grossKurus = roundDiv(static_cast<__int128>(p.netKurus) * (100 + kdv), 100);
  return p;
}

// TUTAR uses the unit price (the list or campaign price), so a campaign line has no discount
// amount. VAT is rounded once on the line's net total, not per item.
LineAmounts lineAmounts(const StockPrice& price, std::int64_t quantity) {
  LineAmounts a;
  a.tutar = price.unitKurus * quantity;
  a.netBirim = price.netKurus;
  a.netTutar = price.netKurus * quantity;
  a.indirim = a.tutar - a.netTutar;
  a.vergi = roundDiv(static_cast<__int128>(a.netTutar) * price.kdv, 100);
  return a;
}

namespace {

using store::StockRow;

// The price conditions of one customer, read once per list: a handful of rows.
struct Condition {
  store::PriceCondition c;
  std::string text;  // discountText(c.rates)
};

// Each condition's text is built once here, so pricing a row does not rebuild it.
std::vector<Condition> conditionsOf(Database& db, int carino) {
  std::vector<Condition> out;
  for (store::PriceCondition& c : store::priceConditions(db, carino)) {
    std::string text = discountText(c.rates);
    out.push_back(Condition{std::move(c), std::move(text)});
  }
  return out;
}

// The most specific condition that applies wins: brand and group, then brand,
// then group, then general (one of each at most: they are unique per customer).
// Null: none applies.
const Condition* conditionFor(const std::vector<Condition>& conditions, std::string_view marka,
                              std::string_view anagrup) {
  // An empty brand or group matches anything. A match scores 2 for a brand and 1 for a group. The
  // strict `>` keeps the first of equal scores.
  const Condition* best = nullptr;
  int bestScore = -1;
  for (const Condition& cond : conditions) {
    const store::PriceCondition& c = cond.c;
    if (!c.marka.empty() && c.marka != marka) continue;
    if (!c.anagrup.empty() && c.anagrup != anagrup) continue;
    const int score = (c.marka.empty() ? 0 : 2) + (c.anagrup.empty() ? 0 : 1);
    if (score > bestScore) {
      best = &cond;
      bestScore = score;
    }
  }
  return best;
}

StockPrice priceOfRow(const StockRow& row, const std::vector<Condition>& conditions) {
  // "0": the text of all-zero rates, built once for rows without a condition.
  static const std::string kNoDiscount = discountText({});
  const Condition* c = conditionFor(conditions, row.marka, row.anaGrup);
  return priceFor(row.listKurus, row.campaignKurus, row.k == 1, static_cast<int>(row.kdv),
                  c ? c->c.rates : std::array<double, 4>{}, c ? &c->text : &kNoDiscount);
}

// The return after the switch is reached only for a value outside the enum.
store::StockSet setOf(StockListKind kind) {
  switch (kind) {
    case StockListKind::Search: return store::StockSet::Found;
    case StockListKind::New: return store::StockSet::New;
    case StockListKind::Campaign: return store::StockSet::Campaign;
  }
  return store::StockSet::Found;
}

// Calls f(row, price) for each row of the list, in the list's order.
template <class F>
void forEachStockRowIn(Database& db, int carino, StockListKind kind, const std::vector<int>& ids, F&& f) {
  const std::vector<Condition> conditions = conditionsOf(db, carino);
  store::forEachActiveStock(db, setOf(kind), ids, [&](const StockRow& row) { f(row, priceOfRow(row, conditions)); });
}

// The same over one state of the database: prices and rows of one moment.
// A search's rows from memory when `rows` holds them (they are current as of
// the change log: only the customer's conditions are read).
template <class F>
void forEachStockRow(Database& db, int carino, StockListKind kind, const std::vector<int>& ids, F&& f,
                     const search::StockRows* rows = nullptr) {
  // The memory path serves only searches. Ids the memory rows do not hold are skipped. Other lists
  // run in one read snapshot, so the conditions and the rows come from the same state.
  if (rows && kind == StockListKind::Search) {
    rows->prefetch(ids);
    const std::vector<Condition> conditions = conditionsOf(db, carino);
    for (int id : ids)
      if (const std::optional<StockRow> row = rows->find(id)) f(*row, priceOfRow(*row, conditions));
    return;
  }
  db.readSnapshot([&] { forEachStockRowIn(db, carino, kind, ids, f); });
}

struct OutColumn {
  const char* name;
  FieldType type;
};
constexpr OutColumn kStockColumns[] = {
    {"DURUM", FieldType::Integer},     {"FINISHKOD", FieldType::Text},      {"OEM1", FieldType::Text},
    {"OEM2", FieldType::Text},         {"OEM3", FieldType::Text},           {"BARKOD", FieldType::Text},
    {"ADI", FieldType::Text},          {"OEM4", FieldType::Text},           {"STOK_STOKNO", FieldType::Integer},
    {"URETICIKODU", FieldType::Text},  {"RESIM", FieldType::Integer},       {"BARKOD_BARKODNO", FieldType::Integer},
    {"DIGERADI", FieldType::Text},     {"DPKOD", FieldType::Text},          {"OEMNO", FieldType::Text},
    {"BIRIM", FieldType::Text},        {"MARKA", FieldType::Text},          {"MODEL", FieldType::Text},
    {"ANAGRUP", FieldType::Text},      {"OZELKOD", FieldType::Text},        {"KALAN", FieldType::Double},
    {"PKOD", FieldType::Text},         {"KDV", FieldType::Integer},         {"ALINANSIPARIS", FieldType::Double},
    {"VERILENSIPARIS", FieldType::Double}, {"LISTEFIYAT1", FieldType::Double}, {"KAMPFIYAT", FieldType::Double},
    {"FIYAT", FieldType::Double},      {"Y", FieldType::Integer},           {"K", FieldType::Integer},
    {"INDIRIMYAZI", FieldType::Text},  {"NETFIYAT", FieldType::Double},     {"KDVDAHIL", FieldType::Double},
    {"IND1", FieldType::Double},       {"IND2", FieldType::Double},         {"IND3", FieldType::Double},
    {"IND4", FieldType::Double},       {"INDIRIM", FieldType::Double},
};
constexpr OutColumn kCampaignExtra = {"ESKIFIYAT", FieldType::Double};

// One row in the column order above, into any sink with integer/text/number.
template <class Sink>
void emitStockRow(Sink& out, const StockRow& r, const StockPrice& p, bool staff, bool campaign) {
  // Non-staff callers get 0 for KALAN, ALINANSIPARIS and VERILENSIPARIS.
  auto quantity = [&](double v) { out.number(staff ? v : 0.0); };
  // The cells must follow kStockColumns one for one. Adding or moving a column means changing both
  // places, or every later cell lands under the wrong name.
  out.integer(r.durum);
  out.text(r.finish);
  out.text(r.oem1);
  out.text(r.oem2);
  out.text(r.oem3);
  out.text(r.barkod);
  out.text(r.adi);
  out.text(r.oem4);
  out.integer(r.stokNo);
  out.text(r.uretici);
  out.integer(r.resimVar);
  out.integer(r.barkodNo);
  out.text(r.digerAdi);
  out.text(r.dpKod);
  out.text(r.oemNo);
  out.text(r.birim);
  out.text(r.marka);
  out.text(r.model);
  out.text(r.anaGrup);
  out.text(r.ozelKod);
  quantity(r.kalan);
  out.text(r.pKod);
  out.integer(p.kdv);
  quantity(r.alinan);
  quantity(r.verilen);
  out.kurus(p.listKurus);
  out.kurus(p.campaignKurus);
  out.kurus(p.unitKurus);
  out.integer(r.y);
  out.integer(r.k);
  out.text(p.rateText);
  out.kurus(p.netKurus);
  out.kurus(p.grossKurus);
  // IND1..IND4; campaign rows give zeros here.
  for (double rate : p.rates) out.number(rate);
  out.number(p.effectiveRate);
  // ESKIFIYAT, the list price, is the last cell and only on campaign lists.
  if (campaign) out.kurus(p.listKurus);
}

// Collects a row's cells for the in-memory table.
struct ValueRow {
  std::vector<Value> cells;
  void integer(std::int64_t v) { cells.emplace_back(v); }
  void text(std::string_view v) { cells.emplace_back(std::string(v)); }
  void number(double v) { cells.emplace_back(v); }
  // Table cells hold lira as doubles.
  void kurus(std::int64_t v) { cells.emplace_back(toLira(v)); }
};

}  // namespace

Table stockList(Database& db, int carino, StockListKind kind, bool staff, const std::vector<int>& ids) {
  Table t;
  for (const OutColumn& c : kStockColumns) t.addColumn(c.name, c.type);
  const bool campaign = kind == StockListKind::Campaign;
  if (campaign) t.addColumn(kCampaignExtra.name, kCampaignExtra.type);
  t.open();
  // Notifications are off during the bulk append. first() then leaves the cursor on the first row.
  t.disableNotifications();
  forEachStockRow(db, carino, kind, ids, [&](const StockRow& r, const StockPrice& p) {
    ValueRow row;
    // The extra 1 is room for ESKIFIYAT.
    row.cells.reserve(std::size(kStockColumns) + 1);
    emitStockRow(row, r, p, staff, campaign);
    t.appendRow(std::move(row.cells));
  });
  t.enableNotifications();
  t.first();
  return t;
}

void writeStockList(JsonTableWriter& w, Database& db, int carino, StockListKind kind, bool staff,
                    const std::vector<int>& ids, bool withRows, const RowNotes* notes,
                    const search::StockRows* rows) {
  for (const OutColumn& c : kStockColumns) w.column(c.name, c.type);
  const bool campaign = kind == StockListKind::Campaign;
  if (campaign) w.column(kCampaignExtra.name, kCampaignExtra.type);
  // Note columns follow the stock columns, after ESKIFIYAT on a campaign list.
  if (notes)
    for (const char* c : notes->columns) w.column(c, FieldType::Text);
  // Without rows the answer is the columns alone, still closed by finish().
  if (withRows) {
    forEachStockRow(db, carino, kind, ids, [&](const StockRow& r, const StockPrice& p) {
      w.beginRow();
      emitStockRow(w, r, p, staff, campaign);
      if (notes) {
        auto it = notes->byStokNo.find(static_cast<int>(r.stokNo));
        // A row without notes, or with fewer texts than columns, gets empty texts, so every row
        // has the same cell count.
        for (std::size_t c = 0; c < notes->columns.size(); ++c)
          w.text(it != notes->byStokNo.end() && c < it->second.size() ? std::string_view(it->second[c])
                                                                       : std::string_view());
      }
      w.endRow();
    }, rows);
  }
  w.finish();
}

std::optional<PricedStock> priceStock(Database& db, int carino, int stokNo) {
  std::optional<PricedStock> out;
  // The callback runs only for an active item; otherwise `out` stays empty. The conditions are
  // read on every call.
  store::withActiveStock(db, stokNo, [&](const StockRow& r) {
    out.emplace();
    out->stokNo = static_cast<int>(r.stokNo);
    out->barkod = std::string(r.barkod);
    out->adi = std::string(r.adi);
    // The same test as priceFor's campaign branch, so the flag matches the price used.
    out->onCampaign = r.k == 1 && r.campaignKurus > 0;
    out->price = priceOfRow(r, conditionsOf(db, carino));
  });
  return out;
}

store::BasketLine pricedBasketLine(int carino, const PricedStock& stock, std::int64_t quantity, int userId,
                                   const std::string& when) {
  const LineAmounts a = lineAmounts(stock.price, quantity);
  store::BasketLine l;
  l.carino = carino;
  l.stokNo = stock.stokNo;
  l.quantity = quantity;
  l.barkod = stock.barkod;
  l.stokAdi = stock.adi;
  // K comes from the campaign test, not the raw row flag, so a K = 1 item without a campaign price
  // is stored as 0.
  l.k = stock.onCampaign ? 1 : 0;
  l.kdv = stock.price.kdv;
  l.unit = stock.price.unitKurus;
  l.rates = stock.price.rates;
  l.rateText = stock.price.rateText;
  l.tutar = a.tutar;
  l.indirim = a.indirim;
  l.netBirim = a.netBirim;
  l.netTutar = a.netTutar;
  l.vergi = a.vergi;
  l.userId = userId;
  l.tarih = when;
  return l;
}

}  // namespace korvena::server
