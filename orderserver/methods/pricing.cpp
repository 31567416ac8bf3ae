#include "orderserver/methods/pricing.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>

#include "orderserver/storage/database.h"
#include "orderserver/storage/turkish_order_sql.h"
#include "protocol/money.h"

namespace korvena::server {

std::int64_t roundDiv(__int128 num, std::int64_t den) { return roundDivKurus(num, den); }

namespace {

std::int64_t basisPoints(double rate) { return std::llround(rate * 100.0); }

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

double percentOff(std::int64_t from, std::int64_t to) {
  if (from <= 0) return 0;
  return static_cast<double>(roundDiv(static_cast<__int128>(from - to) * 10000, from)) / 100.0;
}

}  // namespace

std::string discountText(const std::array<double, 4>& rates) {
  std::string out;
  for (double r : rates) {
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
    for (double r : rates) {
      std::int64_t bp = basisPoints(r);
      if (bp < 0) bp = 0;
      if (bp > 10000) bp = 10000;
      num *= 10000 - bp;
      den *= 10000;
    }
    // den is at most 10^16 and fits the divisor.
    p.netKurus = roundDiv(num, static_cast<std::int64_t>(den));
    p.rateText = rateText ? *rateText : discountText(rates);
    p.effectiveRate = percentOff(listKurus, p.netKurus);
  }
  p.grossKurus = roundDiv(static_cast<__int128>(p.netKurus) * (100 + kdv), 100);
  return p;
}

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

constexpr const char* kStockSelect =
    "SELECT s.STOKNO, s.FINISHKOD, s.OEM1, s.OEM2, s.OEM3, s.OEM4, s.OEMNO, s.BARKOD, s.BARKODNO,"
    " s.URETICIKODU, s.ADI, s.DIGERADI, s.MARKA, s.MODEL, s.ANAGRUP, s.OZELKOD, s.PKOD, s.DPKOD, s.BIRIM,"
    " s.KDV, s.LISTEFIYAT_KURUS, s.KAMPFIYAT_KURUS, s.KALAN, s.ALINANSIPARIS, s.VERILENSIPARIS,"
    " s.DURUM, s.Y, s.K, s.RESIMVAR FROM stok s WHERE s.AKTIF = 1";

enum Col {
  cStokNo, cFinish, cOem1, cOem2, cOem3, cOem4, cOemNo, cBarkod, cBarkodNo, cUretici, cAdi, cDigerAdi,
  cMarka, cModel, cAnaGrup, cOzelKod, cPKod, cDpKod, cBirim, cKdv, cListe, cKamp, cKalan, cAlinan,
  cVerilen, cDurum, cY, cK, cResim
};

// The price conditions of one customer, read once per list: a handful of rows.
struct Condition {
  std::string marka;  // '' = every brand
  std::string anagrup;  // '' = every group
  std::array<double, 4> rates{};
  std::string text;  // discountText(rates)
};

std::vector<Condition> conditionsOf(Database& db, int carino) {
  Statement st = db.prepare("SELECT MARKA, ANAGRUP, IND1, IND2, IND3, IND4 FROM cari_kosul WHERE CARINO = ?1");
  st.bind(1, carino);
  std::vector<Condition> out;
  while (st.step()) {
    Condition c{st.getText(0), st.getText(1), {}, {}};
    for (int i = 0; i < 4; ++i) c.rates[i] = st.getDouble(2 + i);
    c.text = discountText(c.rates);
    out.push_back(std::move(c));
  }
  return out;
}

// The most specific condition that applies wins: brand and group, then brand,
// then group, then general (one of each at most: they are unique per customer).
// Null: none applies.
const Condition* conditionFor(const std::vector<Condition>& conditions, std::string_view marka,
                              std::string_view anagrup) {
  const Condition* best = nullptr;
  int bestScore = -1;
  for (const Condition& c : conditions) {
    if (!c.marka.empty() && c.marka != marka) continue;
    if (!c.anagrup.empty() && c.anagrup != anagrup) continue;
    const int score = (c.marka.empty() ? 0 : 2) + (c.anagrup.empty() ? 0 : 1);
    if (score > bestScore) {
      best = &c;
      bestScore = score;
    }
  }
  return best;
}

StockPrice priceOfRow(const Statement& st, const std::vector<Condition>& conditions) {
  static const std::string kNoDiscount = discountText({});
  const Condition* c = conditionFor(conditions, st.getTextView(cMarka), st.getTextView(cAnaGrup));
  return priceFor(st.getInt(cListe), st.getInt(cKamp), st.getInt(cK) == 1, static_cast<int>(st.getInt(cKdv)),
                  c ? c->rates : std::array<double, 4>{}, c ? &c->text : &kNoDiscount);
}

// A search's rows: the active items, and the old items out of sale it found
// by their own codes to show them replaced (those that name a successor).
constexpr const char* kFoundRow = "(s.AKTIF = 1 OR s.YERINEKOD <> '')";

// The found items of a search on PostgreSQL, a chunk at a time: their
// numbers and places joined to the stock in one statement (one round trip a
// chunk), in the found order.
constexpr std::size_t kFoundChunk = 100;

const std::string& foundChunkSql() {
  static const std::string sql = [] {
    std::string s = "WITH bulunan(NO, SIRA) AS (VALUES ";
    for (std::size_t i = 1; i <= kFoundChunk; ++i) {
      s += (i > 1 ? ", (?" : "(?") + std::to_string(i) + ", " + std::to_string(i) + ")";
    }
    std::string select = kStockSelect;
    const std::string from = " FROM stok s WHERE s.AKTIF = 1";
    select.replace(select.find(from), from.size(),
                   " FROM bulunan b CROSS JOIN stok s WHERE s.STOKNO = b.NO AND " + std::string(kFoundRow) +
                       " ORDER BY b.SIRA");
    return s + ") " + select;
  }();
  return sql;
}

// Calls f(statement, price) for each row of the list, in the list's order.
template <class F>
void forEachStockRowIn(Database& db, int carino, StockListKind kind, const std::vector<int>& ids, F&& f) {
  const std::vector<Condition> conditions = conditionsOf(db, carino);
  if (kind == StockListKind::Search && db.dialect() == Dialect::Sqlite) {
    // In process, a key look-up per found item is cheapest: the chunk's
    // ORDER BY would sort every row through a temporary b-tree.
    std::string select = kStockSelect;
    select.replace(select.find("s.AKTIF = 1"), 11, kFoundRow);
    Statement st = db.prepare(select + " AND s.STOKNO = ?1");
    for (int id : ids) {
      st.reset();
      st.bind(1, id);
      if (st.step()) f(st, priceOfRow(st, conditions));
    }
    return;
  }
  if (kind == StockListKind::Search) {
    Statement st = db.prepare(foundChunkSql());
    for (std::size_t at = 0; at < ids.size(); at += kFoundChunk) {
      st.reset();
      const std::size_t n = std::min(kFoundChunk, ids.size() - at);
      // Places past the found items hold a number no item has.
      for (std::size_t i = 0; i < kFoundChunk; ++i) {
        st.bind(static_cast<int>(i + 1), static_cast<std::int64_t>(i < n ? ids[at + i] : -1));
      }
      while (st.step()) f(st, priceOfRow(st, conditions));
    }
    return;
  }
  Statement st = db.prepare(std::string(kStockSelect) + (kind == StockListKind::New ? " AND s.Y = 1" : " AND s.K = 1") +
                            " ORDER BY " + turkishOrder(db, "s.ADI") + ", s.STOKNO");
  while (st.step()) f(st, priceOfRow(st, conditions));
}

// The same over one state of the database: prices and rows of one moment.
template <class F>
void forEachStockRow(Database& db, int carino, StockListKind kind, const std::vector<int>& ids, F&& f) {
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
void emitStockRow(Sink& out, const Statement& st, const StockPrice& p, bool staff, bool campaign) {
  auto text = [&](int c) { out.text(st.getTextView(c)); };
  auto quantity = [&](int c) { out.number(staff ? st.getDouble(c) : 0.0); };
  out.integer(st.getInt(cDurum));
  text(cFinish);
  text(cOem1);
  text(cOem2);
  text(cOem3);
  text(cBarkod);
  text(cAdi);
  text(cOem4);
  out.integer(st.getInt(cStokNo));
  text(cUretici);
  out.integer(st.getInt(cResim));
  out.integer(st.getInt(cBarkodNo));
  text(cDigerAdi);
  text(cDpKod);
  text(cOemNo);
  text(cBirim);
  text(cMarka);
  text(cModel);
  text(cAnaGrup);
  text(cOzelKod);
  quantity(cKalan);
  text(cPKod);
  out.integer(p.kdv);
  quantity(cAlinan);
  quantity(cVerilen);
  out.kurus(p.listKurus);
  out.kurus(p.campaignKurus);
  out.kurus(p.unitKurus);
  out.integer(st.getInt(cY));
  out.integer(st.getInt(cK));
  out.text(p.rateText);
  out.kurus(p.netKurus);
  out.kurus(p.grossKurus);
  for (double r : p.rates) out.number(r);
  out.number(p.effectiveRate);
  if (campaign) out.kurus(p.listKurus);
}

// Collects a row's cells for the in-memory table.
struct ValueRow {
  std::vector<Value> cells;
  void integer(std::int64_t v) { cells.emplace_back(v); }
  void text(std::string_view v) { cells.emplace_back(std::string(v)); }
  void number(double v) { cells.emplace_back(v); }
  void kurus(std::int64_t v) { cells.emplace_back(toLira(v)); }
};

}  // namespace

Table stockList(Database& db, int carino, StockListKind kind, bool staff, const std::vector<int>& ids) {
  Table t;
  for (const OutColumn& c : kStockColumns) t.addColumn(c.name, c.type);
  const bool campaign = kind == StockListKind::Campaign;
  if (campaign) t.addColumn(kCampaignExtra.name, kCampaignExtra.type);
  t.open();
  t.disableNotifications();
  forEachStockRow(db, carino, kind, ids, [&](const Statement& st, const StockPrice& p) {
    ValueRow row;
    row.cells.reserve(std::size(kStockColumns) + 1);
    emitStockRow(row, st, p, staff, campaign);
    t.appendRow(std::move(row.cells));
  });
  t.enableNotifications();
  t.first();
  return t;
}

void writeStockList(JsonTableWriter& w, Database& db, int carino, StockListKind kind, bool staff,
                    const std::vector<int>& ids, bool withRows, const RowNotes* notes) {
  for (const OutColumn& c : kStockColumns) w.column(c.name, c.type);
  const bool campaign = kind == StockListKind::Campaign;
  if (campaign) w.column(kCampaignExtra.name, kCampaignExtra.type);
  if (notes)
    for (const char* c : notes->columns) w.column(c, FieldType::Text);
  if (withRows) {
    forEachStockRow(db, carino, kind, ids, [&](const Statement& st, const StockPrice& p) {
      w.beginRow();
      emitStockRow(w, st, p, staff, campaign);
      if (notes) {
        auto it = notes->byStokNo.find(static_cast<int>(st.getInt(cStokNo)));
        for (std::size_t c = 0; c < notes->columns.size(); ++c)
          w.text(it != notes->byStokNo.end() && c < it->second.size() ? std::string_view(it->second[c])
                                                                       : std::string_view());
      }
      w.endRow();
    });
  }
  w.finish();
}

std::optional<PricedStock> priceStock(Database& db, int carino, int stokNo) {
  Statement st = db.prepare(std::string(kStockSelect) + " AND s.STOKNO = ?1");
  st.bind(1, stokNo);
  if (!st.step()) return std::nullopt;
  PricedStock out;
  out.stokNo = static_cast<int>(st.getInt(cStokNo));
  out.barkod = st.getText(cBarkod);
  out.adi = st.getText(cAdi);
  out.onCampaign = st.getInt(cK) == 1 && st.getInt(cKamp) > 0;
  out.price = priceOfRow(st, conditionsOf(db, carino));
  st.reset();
  return out;
}

}  // namespace korvena::server
