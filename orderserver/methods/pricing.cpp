#include "orderserver/methods/pricing.h"

#include <cmath>
#include <cstdio>

#include "orderserver/storage/database.h"

namespace korvena::server {

std::int64_t roundDiv(__int128 num, std::int64_t den) {
  const bool negative = num < 0;
  __int128 a = negative ? -num : num;
  __int128 q = (a * 2 + den) / (static_cast<__int128>(den) * 2);
  return static_cast<std::int64_t>(negative ? -q : q);
}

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
                    const std::array<double, 4>& rates) {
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
    p.rateText = discountText(rates);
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

// ?1 = customer; the rest depends on the kind. The most specific condition of
// the customer wins: brand and group, then brand, then group, then general.
constexpr const char* kStockSelect =
    "SELECT s.STOKNO, s.FINISHKOD, s.OEM1, s.OEM2, s.OEM3, s.OEM4, s.OEMNO, s.BARKOD, s.BARKODNO,"
    " s.URETICIKODU, s.ADI, s.DIGERADI, s.MARKA, s.MODEL, s.ANAGRUP, s.OZELKOD, s.PKOD, s.DPKOD, s.BIRIM,"
    " s.KDV, s.LISTEFIYAT_KURUS, s.KAMPFIYAT_KURUS, s.KALAN, s.ALINANSIPARIS, s.VERILENSIPARIS,"
    " s.DURUM, s.Y, s.K, s.RESIMVAR, c.IND1, c.IND2, c.IND3, c.IND4";
constexpr const char* kConditionJoin =
    " LEFT JOIN cari_kosul c ON c.ID = (SELECT k.ID FROM cari_kosul k WHERE k.CARINO = ?1"
    " AND k.MARKA IN ('', s.MARKA) AND k.ANAGRUP IN ('', s.ANAGRUP)"
    " ORDER BY (k.MARKA <> '') * 2 + (k.ANAGRUP <> '') DESC LIMIT 1)";

enum Col {
  cStokNo, cFinish, cOem1, cOem2, cOem3, cOem4, cOemNo, cBarkod, cBarkodNo, cUretici, cAdi, cDigerAdi,
  cMarka, cModel, cAnaGrup, cOzelKod, cPKod, cDpKod, cBirim, cKdv, cListe, cKamp, cKalan, cAlinan,
  cVerilen, cDurum, cY, cK, cResim, cInd1
};

std::string stockSql(const std::string& from, const std::string& where, const std::string& order) {
  return std::string(kStockSelect) + from + kConditionJoin + " WHERE s.AKTIF = 1" + where + order;
}

StockPrice priceOfRow(const Statement& st) {
  std::array<double, 4> rates{};
  for (int i = 0; i < 4; ++i) rates[i] = st.isNull(cInd1 + i) ? 0.0 : st.getDouble(cInd1 + i);
  return priceFor(st.getInt(cListe), st.getInt(cKamp), st.getInt(cK) == 1, static_cast<int>(st.getInt(cKdv)),
                  rates);
}

}  // namespace

Table stockList(Database& db, int carino, StockListKind kind, bool staff, const std::vector<int>& ids) {
  std::string sql;
  std::string idsJson;
  switch (kind) {
    case StockListKind::Search:
      idsJson = "[";
      for (std::size_t i = 0; i < ids.size(); ++i) idsJson += (i ? "," : "") + std::to_string(ids[i]);
      idsJson += "]";
      // CROSS JOIN keeps the found numbers as the outer loop: one key look-up
      // per result instead of a scan of the stock.
      sql = stockSql(" FROM json_each(?2) j CROSS JOIN stok s ON s.STOKNO = j.value", "", " ORDER BY j.key");
      break;
    case StockListKind::New:
      sql = stockSql(" FROM stok s", " AND s.Y = 1", " ORDER BY s.ADI, s.STOKNO");
      break;
    case StockListKind::Campaign:
      sql = stockSql(" FROM stok s", " AND s.K = 1", " ORDER BY s.ADI, s.STOKNO");
      break;
  }
  Statement st = db.prepare(sql);
  st.bind(1, carino);
  if (kind == StockListKind::Search) st.bind(2, idsJson);

  Table t;
  struct Out {
    const char* name;
    FieldType type;
  };
  static const Out columns[] = {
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
  for (const Out& c : columns) t.addColumn(c.name, c.type);
  const bool campaign = kind == StockListKind::Campaign;
  if (campaign) t.addColumn("ESKIFIYAT", FieldType::Double);
  t.open();
  t.disableNotifications();
  while (st.step()) {
    const StockPrice p = priceOfRow(st);
    auto text = [&](int c) -> Value { return st.getText(c); };
    auto quantity = [&](int c) -> Value { return staff ? st.getDouble(c) : 0.0; };
    std::vector<Value> row = {
        st.getInt(cDurum),          text(cFinish),          text(cOem1),
        text(cOem2),                text(cOem3),            text(cBarkod),
        text(cAdi),                 text(cOem4),            st.getInt(cStokNo),
        text(cUretici),             st.getInt(cResim),      st.getInt(cBarkodNo),
        text(cDigerAdi),            text(cDpKod),           text(cOemNo),
        text(cBirim),               text(cMarka),           text(cModel),
        text(cAnaGrup),             text(cOzelKod),         quantity(cKalan),
        text(cPKod),                static_cast<std::int64_t>(p.kdv), quantity(cAlinan),
        quantity(cVerilen),         toLira(p.listKurus),    toLira(p.campaignKurus),
        toLira(p.unitKurus),        st.getInt(cY),          st.getInt(cK),
        p.rateText,                 toLira(p.netKurus),     toLira(p.grossKurus),
        p.rates[0],                 p.rates[1],             p.rates[2],
        p.rates[3],                 p.effectiveRate,
    };
    if (campaign) row.emplace_back(toLira(p.listKurus));
    t.appendRow(std::move(row));
  }
  t.enableNotifications();
  t.first();
  return t;
}

std::optional<PricedStock> priceStock(Database& db, int carino, int stokNo) {
  Statement st = db.prepare(stockSql(" FROM stok s", " AND s.STOKNO = ?2", ""));
  st.bind(1, carino).bind(2, stokNo);
  if (!st.step()) return std::nullopt;
  PricedStock out;
  out.stokNo = static_cast<int>(st.getInt(cStokNo));
  out.barkod = st.getText(cBarkod);
  out.adi = st.getText(cAdi);
  out.onCampaign = st.getInt(cK) == 1 && st.getInt(cKamp) > 0;
  out.price = priceOfRow(st);
  st.reset();
  return out;
}

}  // namespace korvena::server
