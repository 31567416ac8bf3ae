#include "orderserver/reports/history_reports.h"

#include <map>
#include <stdexcept>
#include <vector>

#include "orderserver/reports/pdf_document.h"
#include "orderserver/storage/database.h"
#include "orderserver/storage/settings.h"
#include "orderserver/storage/turkish_order_sql.h"

namespace korvena::server::reports {

namespace {

using pdf::Align;
using pdf::formatKurus;

// Accounts of one representative (by name, or by a staff user's name whose
// representative it is); every account for "" and ".". Binds ?1.
constexpr const char* kRepresentativeFilter =
    "(?1 IN ('', '.') OR c.SATICINO IN (SELECT SATICINO FROM satici WHERE ADI = ?1"
    " UNION SELECT SATICINO FROM kullanici WHERE ADI = ?1 AND SATICINO IS NOT NULL))";

// The seller's details printed on receipts; a setting that is missing or blank
// leaves its line out.
constexpr const char* kSellerAddress = "firma_adres";
constexpr const char* kSellerTaxOffice = "firma_vergi_dairesi";
constexpr const char* kSellerTaxNumber = "firma_vergi_no";

std::string trimmedSetting(Database& db, const char* name) {
  std::string v = setting(db, name, "");
  const auto first = v.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return v.substr(first, v.find_last_not_of(" \t\r\n") - first + 1);
}

std::string footerOf(Database& db, const std::string& preparedBy) {
  std::string f = sellerName(db);
  if (!preparedBy.empty()) f += " — Hazırlayan: " + preparedBy;
  return f;
}

std::string representativeCaption(const std::string& representative) {
  return representative.empty() || representative == "." ? "Tümü" : representative;
}

// Open debit of an account as of a day, split by due date (first in, first out:
// credits settle the oldest debits first).
struct Aging {
  std::int64_t balance = 0;
  std::int64_t overdue = 0;   // due before the day
  std::int64_t upTo30 = 0;    // due within 0..30 days
  std::int64_t upTo60 = 0;    // 31..60 days
  std::int64_t later = 0;     // beyond 60 days
};

std::map<int, Aging> agingAsOf(Database& db, const std::string& isoDay, int carino) {
  std::map<int, Aging> out;
  std::map<int, std::int64_t> credit;
  Statement c = db.prepare(
      "SELECT CARINO, SUM(ALACAK_KURUS), SUM(BORC_KURUS) - SUM(ALACAK_KURUS)"
      " FROM cari_hareket WHERE TARIH <= ?1 AND (?2 = 0 OR CARINO = ?2) GROUP BY CARINO");
  c.bind(1, isoDay).bind(2, carino);
  while (c.step()) {
    const int no = static_cast<int>(c.getInt(0));
    credit[no] = c.getInt(1);
    out[no].balance = c.getInt(2);
  }
  Statement d = db.prepare(
      "SELECT CARINO, BORC_KURUS, CAST(julianday(COALESCE(VADETARIHI, TARIH)) - julianday(?1) AS INTEGER)"
      " FROM cari_hareket WHERE TARIH <= ?1 AND BORC_KURUS > 0 AND (?2 = 0 OR CARINO = ?2)"
      " ORDER BY CARINO, TARIH, IDNO");
  d.bind(1, isoDay).bind(2, carino);
  while (d.step()) {
    const int no = static_cast<int>(d.getInt(0));
    std::int64_t open = d.getInt(1);
    std::int64_t& settle = credit[no];
    const std::int64_t used = std::min(open, settle);
    open -= used;
    settle -= used;
    if (open == 0) continue;
    const std::int64_t days = d.getInt(2);
    Aging& a = out[no];
    if (days < 0) a.overdue += open;
    else if (days <= 30) a.upTo30 += open;
    else if (days <= 60) a.upTo60 += open;
    else a.later += open;
  }
  return out;
}

}  // namespace

std::string turkishDate(const std::string& iso, bool withTime) {
  if (iso.size() < 10) return iso;
  std::string s = iso.substr(8, 2) + "." + iso.substr(5, 2) + "." + iso.substr(0, 4);
  if (withTime && iso.size() >= 16) s += " " + iso.substr(11, 5);
  return s;
}

std::string sellerName(Database& db) {
  Statement st = db.prepare("SELECT DEGER FROM ayar WHERE ADI = 'firma_adi'");
  if (st.step() && !st.getText(0).empty()) return st.getText(0);
  return "Korvena Oto Yedek Parça";
}

std::string virtualPosReceipt(Database& db, std::int64_t sirano) {
  Statement st = db.prepare(R"SQL(
SELECT p.TARIH, c.CARIKOD, c.CARIADI, p.KARTSAHIBI, p.KARTNO, p.BANKA, p.TAKSIT, p.TUTAR_KURUS,
  p.ONAYKODU, p.REFNO, h.EVRAK, h.ACIKLAMA
FROM sanalpos_odeme p
JOIN cari c ON c.CARINO = p.CARINO
JOIN cari_hareket h ON h.IDNO = p.IDNO
WHERE p.SIRANO = ?)SQL");
  st.bind(1, sirano);
  if (!st.step()) throw std::runtime_error("no virtual-POS payment " + std::to_string(sirano));
  const int taksit = static_cast<int>(st.getInt(6));
  pdf::Document doc("Sanal POS Ödeme Makbuzu", sellerName(db));
  doc.heading(sellerName(db));
  if (const std::string address = trimmedSetting(db, kSellerAddress); !address.empty()) doc.paragraph(address, 9);
  if (const std::string office = trimmedSetting(db, kSellerTaxOffice); !office.empty()) {
    doc.paragraph("Vergi Dairesi: " + office, 9);
  }
  if (const std::string number = trimmedSetting(db, kSellerTaxNumber); !number.empty()) {
    doc.paragraph("Vergi No: " + number, 9);
  }
  doc.subheading("Sanal POS Ödeme Makbuzu");
  doc.rule();
  doc.labelValues({
      {"Makbuz No:", std::to_string(sirano)},
      {"İşlem Tarihi:", turkishDate(st.getText(0), true)},
      {"Cari Kod:", st.getText(1)},
      {"Cari Adı:", st.getText(2)},
      {"Kart Sahibi:", st.getText(3)},
      {"Kart No:", st.getText(4)},
      {"Banka:", st.getText(5)},
      {"Taksit:", taksit <= 1 ? "Tek Çekim" : std::to_string(taksit) + " Taksit"},
      {"Tutar:", formatKurus(st.getInt(7)) + " TL"},
      {"Onay Kodu:", st.getText(8)},
      {"Referans No:", st.getText(9)},
      {"Evrak No:", st.getText(10)},
      {"Açıklama:", st.getText(11)},
  });
  doc.rule();
  doc.paragraph(
      "Bu makbuz, yukarıda bilgileri yazılı kredi kartı ödemesinin sanal POS üzerinden onaylandığını "
      "gösterir. Ödeme tutarı cari hesabınıza alacak olarak işlenmiştir.",
      9);
  return doc.finish();
}

std::string accountSummary(Database& db, int carino, const std::string& isoDay, const std::string& preparedBy) {
  Statement card = db.prepare(R"SQL(
SELECT c.CARIKOD, c.CARIADI, c.YETKILI, c.ADRES1, c.ADRES2, c.ILCE, c.IL, c.TEL1, c.GSM, c.VERGIDAIRESI,
  c.VERGINO, COALESCE(s.ADI, ''), c.VADE, c.INDIRIM
FROM cari c LEFT JOIN satici s ON s.SATICINO = c.SATICINO WHERE c.CARINO = ?)SQL");
  card.bind(1, carino);
  pdf::Document doc("Cari Özeti", footerOf(db, preparedBy));
  doc.heading("Cari Özeti");
  if (!card.step()) {
    doc.paragraph("Cari hesap bulunamadı.");
    return doc.finish();
  }
  doc.subheading(card.getText(0) + " — " + card.getText(1));
  std::string address = card.getText(3);
  if (!card.getText(4).empty()) address += ", " + card.getText(4);
  address += " " + card.getText(5) + "/" + card.getText(6);
  doc.labelValues({
      {"Rapor Tarihi:", turkishDate(isoDay)},
      {"Yetkili:", card.getText(2)},
      {"Adres:", address},
      {"Telefon:", card.getText(7) + (card.getText(8).empty() ? "" : "  GSM: " + card.getText(8))},
      {"Vergi D./No:", card.getText(9) + " / " + card.getText(10)},
      {"Satıcı:", card.getText(11)},
      {"Vade (Gün):", std::to_string(card.getInt(12))},
  });

  Statement totals = db.prepare(
      "SELECT COALESCE(SUM(BORC_KURUS), 0), COALESCE(SUM(ALACAK_KURUS), 0), COUNT(*) FROM cari_hareket"
      " WHERE CARINO = ? AND TARIH <= ?");
  totals.bind(1, carino).bind(2, isoDay);
  totals.step();
  const std::int64_t borc = totals.getInt(0), alacak = totals.getInt(1), movementCount = totals.getInt(2);
  const Aging aging = agingAsOf(db, isoDay, carino)[carino];
  Statement open = db.prepare(
      "SELECT COUNT(*), COALESCE(SUM(NETBIRIMFIYAT_KURUS * KALAN), 0) FROM siparis_satir"
      " WHERE CARINO = ? AND KALAN > 0");
  open.bind(1, carino);
  open.step();
  const std::int64_t balance = borc - alacak;
  doc.subheading("Bakiye");
  doc.labelValues({
      {"Toplam Borç:", formatKurus(borc) + " TL"},
      {"Toplam Alacak:", formatKurus(alacak) + " TL"},
      {"Bakiye:", formatKurus(balance < 0 ? -balance : balance) + " TL" +
                      (balance > 0 ? " (Borçlu)" : balance < 0 ? " (Alacaklı)" : "")},
      {"Vadesi Geçmiş:", formatKurus(aging.overdue) + " TL"},
      {"Vadesi Gelmemiş:", formatKurus(aging.upTo30 + aging.upTo60 + aging.later) + " TL"},
      {"Açık Sipariş Bakiyesi:",
       std::to_string(open.getInt(0)) + " satır, " + formatKurus(open.getInt(1)) + " TL (KDV hariç)"},
  });

  // The last movements up to the day, with the running balance over all of them;
  // a "Devir" row before them carries the earlier movements' totals.
  Statement moves = db.prepare(R"SQL(
SELECT TARIH, TURADI, EVRAK, VADETARIHI, BORC_KURUS, ALACAK_KURUS, BAKIYE FROM (
  SELECT TARIH, TURADI, EVRAK, VADETARIHI, BORC_KURUS, ALACAK_KURUS, IDNO,
    SUM(BORC_KURUS - ALACAK_KURUS) OVER (ORDER BY TARIH, IDNO ROWS UNBOUNDED PRECEDING) AS BAKIYE
  FROM cari_hareket WHERE CARINO = ? AND TARIH <= ?
  ORDER BY TARIH DESC, IDNO DESC LIMIT 30) AS son
ORDER BY TARIH, IDNO)SQL");
  moves.bind(1, carino).bind(2, isoDay);
  std::vector<std::vector<std::string>> rows;
  std::int64_t listedBorc = 0, listedAlacak = 0;
  while (moves.step()) {
    listedBorc += moves.getInt(4);
    listedAlacak += moves.getInt(5);
    rows.push_back({turkishDate(moves.getText(0)), moves.getText(1), moves.getText(2),
                    moves.isNull(3) ? "" : turkishDate(moves.getText(3)), formatKurus(moves.getInt(4)),
                    formatKurus(moves.getInt(5)), formatKurus(moves.getInt(6))});
  }
  if (!rows.empty() && movementCount > static_cast<std::int64_t>(rows.size())) {
    const std::int64_t earlierBorc = borc - listedBorc, earlierAlacak = alacak - listedAlacak;
    rows.insert(rows.begin(), {rows.front().front(), "Devir", "", "", formatKurus(earlierBorc),
                               formatKurus(earlierAlacak), formatKurus(earlierBorc - earlierAlacak)});
  }
  doc.subheading("Son Hareketler");
  if (rows.empty()) {
    doc.paragraph("Bu tarihe kadar hareket yok.");
  } else {
    doc.table({{"Tarih", 1}, {"Tür", 1.6}, {"Evrak No", 1.2}, {"Vade", 1}, {"Borç", 1.1, Align::Right},
               {"Alacak", 1.1, Align::Right}, {"Bakiye", 1.2, Align::Right}},
              rows);
  }
  return doc.finish();
}

std::string receivablesByDueDate(Database& db, const std::string& representative, const std::string& isoDay,
                                 const std::string& preparedBy) {
  const auto aging = agingAsOf(db, isoDay, 0);
  Statement accounts = db.prepare(std::string(
      "SELECT c.CARINO, c.CARIKOD, c.CARIADI, COALESCE(s.ADI, '') FROM cari c"
      " LEFT JOIN satici s ON s.SATICINO = c.SATICINO WHERE ") + kRepresentativeFilter +
      " ORDER BY " + turkishOrder(db, "COALESCE(s.ADI, '')") + ", c.CARIKOD");
  accounts.bind(1, representative);
  std::vector<std::vector<std::string>> rows;
  Aging total;
  while (accounts.step()) {
    const auto it = aging.find(static_cast<int>(accounts.getInt(0)));
    if (it == aging.end() || it->second.balance <= 0) continue;
    const Aging& a = it->second;
    rows.push_back({accounts.getText(1), accounts.getText(2), accounts.getText(3), formatKurus(a.balance),
                    formatKurus(a.overdue), formatKurus(a.upTo30), formatKurus(a.upTo60), formatKurus(a.later)});
    total.balance += a.balance;
    total.overdue += a.overdue;
    total.upTo30 += a.upTo30;
    total.upTo60 += a.upTo60;
    total.later += a.later;
  }
  pdf::Document doc("Cari Toplu Alacak Vadeleri", footerOf(db, preparedBy), pdf::Document::Orientation::Landscape);
  doc.heading("Cari Toplu Alacak Vadeleri");
  doc.labelValues({{"Rapor Tarihi:", turkishDate(isoDay)}, {"Satıcı:", representativeCaption(representative)},
                   {"Cari Sayısı:", std::to_string(rows.size())}});
  if (rows.empty()) {
    doc.paragraph("Bu tarihte borç bakiyesi olan cari yok.");
    return doc.finish();
  }
  // Amounts not yet due by the days left until their due date.
  doc.table({{"Cari Kod", 1}, {"Cari Adı", 2.1}, {"Satıcı", 1.2}, {"Bakiye", 1.1, Align::Right},
             {"Vadesi Geçmiş", 1.1, Align::Right}, {"Vadesine 0–30 Gün", 1.5, Align::Right},
             {"Vadesine 31–60 Gün", 1.5, Align::Right}, {"Vadesine 60+ Gün", 1.5, Align::Right}},
            rows,
            {"Toplam", "", "", formatKurus(total.balance), formatKurus(total.overdue), formatKurus(total.upTo30),
             formatKurus(total.upTo60), formatKurus(total.later)});
  return doc.finish();
}

std::string salesTable(Database& db, int carino, const std::string& representative, const std::string& fromDay,
                       const std::string& toDay, const std::string& preparedBy) {
  // Invoices are sales (debit) or returns (credit); collections are credits, payments debits.
  constexpr const char* kSums =
      "SUM(CASE WHEN UPPER(h.TURADI) LIKE '%FATURA%' THEN h.BORC_KURUS ELSE 0 END),"
      " SUM(CASE WHEN UPPER(h.TURADI) LIKE '%FATURA%' THEN h.ALACAK_KURUS ELSE 0 END),"
      " SUM(CASE WHEN h.TURADI = 'Tahsilat' THEN h.ALACAK_KURUS ELSE 0 END),"
      " SUM(CASE WHEN h.TURADI = 'Tediye' THEN h.BORC_KURUS ELSE 0 END)";
  // By account the table is wide: landscape.
  pdf::Document doc("Cari Alış Satış Tablosu", footerOf(db, preparedBy),
                    carino > 0 ? pdf::Document::Orientation::Portrait : pdf::Document::Orientation::Landscape);
  doc.heading("Cari Alış Satış Tablosu (Satıcılı)");
  std::int64_t t[4] = {0, 0, 0, 0};
  std::vector<std::vector<std::string>> rows;
  auto amounts = [&](Statement& st, int first, std::vector<std::string>& row) {
    std::int64_t v[4];
    for (int i = 0; i < 4; ++i) {
      v[i] = st.getInt(first + i);
      t[i] += v[i];
    }
    row.push_back(formatKurus(v[0]));
    row.push_back(formatKurus(v[1]));
    row.push_back(formatKurus(v[0] - v[1]));
    row.push_back(formatKurus(v[2]));
    row.push_back(formatKurus(v[3]));
  };

  if (carino > 0) {
    Statement card = db.prepare(
        "SELECT c.CARIKOD, c.CARIADI, COALESCE(s.ADI, '') FROM cari c LEFT JOIN satici s ON s.SATICINO = c.SATICINO"
        " WHERE c.CARINO = ?");
    card.bind(1, carino);
    const bool found = card.step();
    doc.labelValues({{"Cari:", found ? card.getText(0) + " — " + card.getText(1) : "bulunamadı"},
                     {"Satıcı:", found ? card.getText(2) : ""},
                     {"Dönem:", turkishDate(fromDay) + " – " + turkishDate(toDay)}});
    // The balance opens with every movement before the period ("Devir") and
    // closes each month with all of its movements; those that are neither
    // invoices, collections nor payments are shown as "Diğer" when there are any.
    Statement opening = db.prepare(
        "SELECT COUNT(*), COALESCE(SUM(BORC_KURUS - ALACAK_KURUS), 0) FROM cari_hareket"
        " WHERE CARINO = ? AND TARIH < ?");
    opening.bind(1, carino).bind(2, fromDay);
    opening.step();
    const bool carried = opening.getInt(0) > 0;
    const std::int64_t openingBalance = opening.getInt(1);
    std::int64_t balance = openingBalance;
    Statement st = db.prepare(std::string("SELECT strftime('%m.%Y', h.TARIH) AS AY, ") + kSums +
                              ", SUM(h.BORC_KURUS - h.ALACAK_KURUS)"
                              " FROM cari_hareket h WHERE h.CARINO = ?1 AND h.TARIH BETWEEN ?2 AND ?3"
                              " GROUP BY strftime('%Y-%m', h.TARIH), strftime('%m.%Y', h.TARIH)"
                              " ORDER BY strftime('%Y-%m', h.TARIH)");
    st.bind(1, carino).bind(2, fromDay).bind(3, toDay);
    std::vector<std::int64_t> others;
    std::int64_t otherTotal = 0;
    bool anyOther = false;
    while (st.step()) {
      std::vector<std::string> row{st.getText(0)};
      amounts(st, 1, row);
      const std::int64_t net = st.getInt(5);
      const std::int64_t other = net - (st.getInt(1) - st.getInt(2) - st.getInt(3) + st.getInt(4));
      anyOther = anyOther || other != 0;
      others.push_back(other);
      otherTotal += other;
      balance += net;
      row.push_back(formatKurus(balance));
      rows.push_back(std::move(row));
    }
    std::vector<pdf::TableColumn> columns = {{"Dönem", 1},
                                             {"Satış", 1.2, Align::Right},
                                             {"İade", 1.2, Align::Right},
                                             {"Net Satış", 1.2, Align::Right},
                                             {"Tahsilat", 1.2, Align::Right},
                                             {"Tediye", 1.2, Align::Right},
                                             {"Bakiye", 1.3, Align::Right}};
    std::vector<std::string> footer{"Toplam",          formatKurus(t[0]), formatKurus(t[1]), formatKurus(t[0] - t[1]),
                                    formatKurus(t[2]), formatKurus(t[3]), formatKurus(balance)};
    if (anyOther) {
      columns.insert(columns.end() - 1, {"Diğer", 1.1, Align::Right});
      for (std::size_t r = 0; r < rows.size(); ++r) rows[r].insert(rows[r].end() - 1, formatKurus(others[r]));
      footer.insert(footer.end() - 1, formatKurus(otherTotal));
    }
    if (carried) {
      std::vector<std::string> devir(columns.size());
      devir.front() = "Devir";
      devir.back() = formatKurus(openingBalance);
      rows.insert(rows.begin(), std::move(devir));
    }
    doc.table(columns, rows, footer);

    // The items bought most in the period, by net amount.
    Statement items = db.prepare(R"SQL(
SELECT l.BARKOD, l.STOKADI, l.MARKA, SUM(l.MIKTAR), SUM(l.NETTUTAR_KURUS)
FROM fatura_satir l JOIN cari_hareket h ON h.IDNO = l.IDNO
WHERE h.CARINO = ?1 AND h.TARIH BETWEEN ?2 AND ?3 AND h.BORC_KURUS > 0
GROUP BY l.BARKOD, l.STOKADI, l.MARKA ORDER BY SUM(l.NETTUTAR_KURUS) DESC LIMIT 15)SQL");
    items.bind(1, carino).bind(2, fromDay).bind(3, toDay);
    std::vector<std::vector<std::string>> itemRows;
    while (items.step()) {
      itemRows.push_back({items.getText(0), items.getText(1), items.getText(2),
                          pdf::formatAmount(items.getDouble(3), 0), formatKurus(items.getInt(4))});
    }
    if (!itemRows.empty()) {
      doc.subheading("Dönemde En Çok Alınan Stoklar");
      doc.table({{"Barkod", 1.3}, {"Stok Adı", 3}, {"Marka", 1.2}, {"Miktar", 0.8, Align::Right},
                 {"Net Tutar", 1.2, Align::Right}},
                itemRows);
    }
    return doc.finish();
  }

  doc.labelValues({{"Satıcı:", representativeCaption(representative)},
                   {"Dönem:", turkishDate(fromDay) + " – " + turkishDate(toDay)}});
  Statement st = db.prepare(std::string("SELECT c.CARIKOD, c.CARIADI, COALESCE(s.ADI, ''), ") + kSums +
                            " FROM cari_hareket h JOIN cari c ON c.CARINO = h.CARINO"
                            " LEFT JOIN satici s ON s.SATICINO = c.SATICINO"
                            " WHERE h.TARIH BETWEEN ?2 AND ?3 AND " + kRepresentativeFilter +
                            " GROUP BY c.CARINO, s.ADI ORDER BY " + turkishOrder(db, "COALESCE(s.ADI, '')") +
                            ", c.CARIKOD");
  st.bind(1, representative).bind(2, fromDay).bind(3, toDay);
  while (st.step()) {
    std::vector<std::string> row{st.getText(0), st.getText(1), st.getText(2)};
    amounts(st, 3, row);
    rows.push_back(std::move(row));
  }
  if (rows.empty()) {
    doc.paragraph("Bu dönemde hareket yok.");
    return doc.finish();
  }
  doc.table({{"Cari Kod", 1.1}, {"Cari Adı", 2.3}, {"Satıcı", 1.2}, {"Satış", 1.1, Align::Right},
             {"İade", 1, Align::Right}, {"Net Satış", 1.1, Align::Right}, {"Tahsilat", 1.1, Align::Right},
             {"Tediye", 1, Align::Right}},
            rows,
            {"Toplam", "", "", formatKurus(t[0]), formatKurus(t[1]), formatKurus(t[0] - t[1]), formatKurus(t[2]),
             formatKurus(t[3])});
  return doc.finish();
}

}  // namespace korvena::server::reports
