/*
 * Builds the staff PDF reports of account history and the virtual-POS receipt. Each public
 * function reads sums and rows from the store, formats amounts held in kuruş with formatKurus, and
 * lays them out in one pdf::Document whose finish() gives the returned bytes. agingAsOf serves
 * both the account summary and the receivables report: it spends each account's credit on its
 * debits in the order the store returns them, then splits what stays open into due-date buckets. A
 * missing account in the summary, a receivables report with no debtor and an all-accounts sales
 * table with no movement each print a short Turkish paragraph instead of a table. A missing
 * receipt payment throws.
 */
#include "orderserver/reports/history_reports.h"

#include <map>
#include <stdexcept>
#include <vector>

#include "orderserver/reports/pdf_document.h"
#include "orderserver/storage/database.h"
#include "orderserver/storage/settings.h"
#include "orderserver/store/history_store.h"

namespace korvena::server::reports {

namespace {

using pdf::Align;
using pdf::formatKurus;

// The seller's details printed on receipts; a setting that is missing or blank
// leaves its line out.
constexpr const char* kSellerAddress = "firma_adres";
constexpr const char* kSellerTaxOffice = "firma_vergi_dairesi";
constexpr const char* kSellerTaxNumber = "firma_vergi_no";

// Leading and trailing spaces, tabs, carriage returns and line feeds are cut. A value of only
// those counts as blank, and the receipt then leaves its line out.
std::string trimmedSetting(Database& db, const char* name) {
  std::string v = setting(db, name, "");
  const auto first = v.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return v.substr(first, v.find_last_not_of(" \t\r\n") - first + 1);
}

// The footer is the seller name, with " — Hazırlayan: " and the preparer added only when a
// preparer is given.
std::string footerOf(Database& db, const std::string& preparedBy) {
  std::string f = sellerName(db);
  if (!preparedBy.empty()) f += " — Hazırlayan: " + preparedBy;
  return f;
}

// An empty representative and "." both mean every representative and print as "Tümü"; any other
// name prints as given.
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

// carino 0 is passed on to the store, and the receivables report uses it to get every account; the
// summary passes one account. Each debit first uses up its account's remaining credit, and the
// rest goes into one bucket by daysToDue. For example, with credit 150, a debit of 100 due 5 days
// ago and a debit of 80 due in 20 days, the first is settled leaving 50 and the second keeps 30
// open in upTo30.
std::map<int, Aging> agingAsOf(Database& db, const std::string& isoDay, int carino) {
  std::map<int, Aging> out;
  std::map<int, std::int64_t> credit;
  for (const store::AccountSums& sums : store::accountSumsUpTo(db, isoDay, carino)) {
    credit[sums.carino] = sums.alacak;
    // balance is the store's bakiye as given, not the sum of the buckets.
    out[sums.carino].balance = sums.bakiye;
  }
  for (const store::Debit& debit : store::debitsUpTo(db, isoDay, carino)) {
    std::int64_t open = debit.borc;
    // operator[] gives an account with no sums row a credit of 0, so its debits stay fully open.
    std::int64_t& settle = credit[debit.carino];
    const std::int64_t used = std::min(open, settle);
    open -= used;
    settle -= used;
    // A fully settled debit adds nothing to any bucket.
    if (open == 0) continue;
    const std::int64_t days = debit.daysToDue;
    // This also creates an entry, with balance 0, for an account that had no sums row.
    Aging& a = out[debit.carino];
    if (days < 0) a.overdue += open;
    else if (days <= 30) a.upTo30 += open;
    else if (days <= 60) a.upTo60 += open;
    else a.later += open;
  }
  return out;
}

}  // namespace

// Rearranges a YYYY-MM-DD prefix to DD.MM.YYYY by fixed character positions, and a string shorter
// than 10 characters comes back unchanged. With withTime and at least 16 characters, the five
// characters from position 11 (HH:MM) follow after a space.
std::string turkishDate(const std::string& iso, bool withTime) {
  if (iso.size() < 10) return iso;
  std::string s = iso.substr(8, 2) + "." + iso.substr(5, 2) + "." + iso.substr(0, 4);
  if (withTime && iso.size() >= 16) s += " " + iso.substr(11, 5);
  return s;
}

// An empty firma_adi setting falls back to a built-in name. Unlike trimmedSetting, the value is
// not trimmed, so a setting of only blanks is returned as it is.
std::string sellerName(Database& db) {
  std::string name = setting(db, "firma_adi", "");
  return name.empty() ? "Korvena Oto Yedek Parça" : name;
}

// Throws std::runtime_error when the store has no payment numbered sirano. The three seller detail
// lines appear only when their trimmed settings are non-empty.
std::string virtualPosReceipt(Database& db, std::int64_t sirano) {
  const auto payment = store::virtualPosPayment(db, sirano);
  if (!payment) throw std::runtime_error("no virtual-POS payment " + std::to_string(sirano));
  const int taksit = payment->taksit;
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
  // A taksit of 0 or 1 prints as a single payment, and 3 prints as "3 Taksit".
  doc.labelValues({
      {"Makbuz No:", std::to_string(sirano)},
      {"İşlem Tarihi:", turkishDate(payment->tarih, true)},
      {"Cari Kod:", payment->cariKod},
      {"Cari Adı:", payment->cariAdi},
      {"Kart Sahibi:", payment->kartSahibi},
      {"Kart No:", payment->kartNo},
      {"Banka:", payment->banka},
      {"Taksit:", taksit <= 1 ? "Tek Çekim" : std::to_string(taksit) + " Taksit"},
      {"Tutar:", formatKurus(payment->tutarKurus) + " TL"},
      {"Onay Kodu:", payment->onayKodu},
      {"Referans No:", payment->refNo},
      {"Evrak No:", payment->evrak},
      {"Açıklama:", payment->aciklama},
  });
  doc.rule();
  doc.paragraph(
      "Bu makbuz, yukarıda bilgileri yazılı kredi kartı ödemesinin sanal POS üzerinden onaylandığını "
      "gösterir. Ödeme tutarı cari hesabınıza alacak olarak işlenmiştir.",
      9);
  return doc.finish();
}

// A missing account card still gives a complete PDF holding the heading and one not-found
// paragraph.
std::string accountSummary(Database& db, int carino, const std::string& isoDay, const std::string& preparedBy) {
  const auto card = store::statementAccountCard(db, carino);
  pdf::Document doc("Cari Özeti", footerOf(db, preparedBy));
  doc.heading("Cari Özeti");
  if (!card) {
    doc.paragraph("Cari hesap bulunamadı.");
    return doc.finish();
  }
  doc.subheading(card->cariKod + " — " + card->cariAdi);
  // Joins adres1, then ", adres2" only when adres2 is present, then " ilce/il". For example, A
  // with an empty adres2, ilçe B and il C gives "A B/C".
  std::string address = card->adres1;
  if (!card->adres2.empty()) address += ", " + card->adres2;
  address += " " + card->ilce + "/" + card->il;
  doc.labelValues({
      {"Rapor Tarihi:", turkishDate(isoDay)},
      {"Yetkili:", card->yetkili},
      {"Adres:", address},
      {"Telefon:", card->tel1 + (card->gsm.empty() ? "" : "  GSM: " + card->gsm)},
      {"Vergi D./No:", card->vergiDairesi + " / " + card->vergiNo},
      {"Satıcı:", card->satici},
      {"Vade (Gün):", std::to_string(card->vade)},
  });

  // The totals cover every movement up to isoDay. operator[] on the temporary aging map yields
  // all-zero buckets when the account has no entry.
  const store::MovementTotals totals = store::movementTotalsUpTo(db, carino, isoDay);
  const std::int64_t borc = totals.borc, alacak = totals.alacak, movementCount = totals.count;
  const Aging aging = agingAsOf(db, isoDay, carino)[carino];
  const store::OpenOrderBalance open = store::openOrderBalance(db, carino);
  // The sign picks the label: positive prints as Borçlu, negative as Alacaklı with its absolute
  // value, and zero gets no label. The not-yet-due amount adds the three future buckets.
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
       std::to_string(open.lines) + " satır, " + formatKurus(open.netKurus) + " TL (KDV hariç)"},
  });

  // The last movements up to the day, with the running balance over all of them;
  // a "Devir" row before them carries the earlier movements' totals.
  std::vector<std::vector<std::string>> rows;
  // These sum the rows actually listed (lastMovements is asked for 30), so the earlier movements
  // can be derived from the totals.
  std::int64_t listedBorc = 0, listedAlacak = 0;
  for (const store::StatementRow& move : store::lastMovements(db, carino, isoDay, 30)) {
    listedBorc += move.borc;
    listedAlacak += move.alacak;
    rows.push_back({turkishDate(move.tarih), move.turAdi, move.evrak,
                    move.vadeTarihi ? turkishDate(*move.vadeTarihi) : "", formatKurus(move.borc),
                    formatKurus(move.alacak), formatKurus(move.bakiye)});
  }
  // Devir appears only when rows exist and more movements exist than were listed, and it reuses
  // the first listed row's date. For example, totals of borç 1000 and alacak 400 over 40
  // movements, with the 30 listed summing to 300 and 100, give a Devir of 700, 300 and a balance
  // of 400.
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
  // Aging is computed for all accounts at once. Rows then keep only the representative's accounts
  // that have an aging entry and a positive balance, and the footer totals add up just those rows.
  const auto aging = agingAsOf(db, isoDay, 0);
  std::vector<std::vector<std::string>> rows;
  Aging total;
  for (const store::AccountOfRepresentative& account : store::accountsOf(db, representative)) {
    const auto it = aging.find(account.carino);
    if (it == aging.end() || it->second.balance <= 0) continue;
    const Aging& a = it->second;
    rows.push_back({account.cariKod, account.cariAdi, account.satici, formatKurus(a.balance),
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

// A carino above 0 gives the monthly table of that one account in portrait; otherwise the report
// has one row per account of the representative, in landscape.
std::string salesTable(Database& db, int carino, const std::string& representative, const std::string& fromDay,
                       const std::string& toDay, const std::string& preparedBy) {
  // By account the table is wide: landscape.
  pdf::Document doc("Cari Alış Satış Tablosu", footerOf(db, preparedBy),
                    carino > 0 ? pdf::Document::Orientation::Portrait : pdf::Document::Orientation::Landscape);
  doc.heading("Cari Alış Satış Tablosu (Satıcılı)");
  store::SalesSums t;
  std::vector<std::vector<std::string>> rows;
  // Appends five cells to row: satış, iade, net satış as satış minus iade, tahsilat and tediye. It
  // also adds the sums into t, which the footer reads, so each row must pass through it exactly
  // once.
  auto amounts = [&](const store::SalesSums& v, std::vector<std::string>& row) {
    t.satis += v.satis;
    t.iade += v.iade;
    t.tahsilat += v.tahsilat;
    t.tediye += v.tediye;
    row.push_back(formatKurus(v.satis));
    row.push_back(formatKurus(v.iade));
    row.push_back(formatKurus(v.satis - v.iade));
    row.push_back(formatKurus(v.tahsilat));
    row.push_back(formatKurus(v.tediye));
  };

  if (carino > 0) {
    const auto card = store::statementAccountCard(db, carino);
    doc.labelValues({{"Cari:", card ? card->cariKod + " — " + card->cariAdi : "bulunamadı"},
                     {"Satıcı:", card ? card->satici : ""},
                     {"Dönem:", turkishDate(fromDay) + " – " + turkishDate(toDay)}});
    // The balance opens with every movement before the period ("Devir") and
    // closes each month with all of its movements; those that are neither
    // invoices, collections nor payments are shown as "Diğer" when there are any.
    const store::MovementTotals opening = store::movementTotalsBefore(db, carino, fromDay);
    // The Devir row is shown only when movements exist before fromDay, but the running balance
    // starts from opening.borc either way.
    const bool carried = opening.count > 0;
    const std::int64_t openingBalance = opening.borc;
    std::int64_t balance = openingBalance;
    std::vector<std::int64_t> others;
    std::int64_t otherTotal = 0;
    bool anyOther = false;
    for (const store::MonthSales& month : store::monthlySales(db, carino, fromDay, toDay)) {
      std::vector<std::string> row{month.ay};
      amounts(month.sums, row);
      const std::int64_t net = month.net;
      // other is the part of the month's net not explained by the four listed kinds. For example,
      // satış 1000, iade 100, tahsilat 500 and tediye 0 explain 400, so a net of 450 leaves 50 for
      // Diğer.
      const std::int64_t other =
          net - (month.sums.satis - month.sums.iade - month.sums.tahsilat + month.sums.tediye);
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
    std::vector<std::string> footer{"Toplam",
                                    formatKurus(t.satis),
                                    formatKurus(t.iade),
                                    formatKurus(t.satis - t.iade),
                                    formatKurus(t.tahsilat),
                                    formatKurus(t.tediye),
                                    formatKurus(balance)};
    // Diğer goes before the last column, Bakiye, in the header, in each row and in the footer.
    // others[r] lines up with rows[r] only because Devir is not yet in rows.
    if (anyOther) {
      columns.insert(columns.end() - 1, {"Diğer", 1.1, Align::Right});
      for (std::size_t r = 0; r < rows.size(); ++r) rows[r].insert(rows[r].end() - 1, formatKurus(others[r]));
      footer.insert(footer.end() - 1, formatKurus(otherTotal));
    }
    // Devir is built after the columns are final, so its width matches the table; only its label
    // and balance cells are filled.
    if (carried) {
      std::vector<std::string> devir(columns.size());
      devir.front() = "Devir";
      devir.back() = formatKurus(openingBalance);
      rows.insert(rows.begin(), std::move(devir));
    }
    doc.table(columns, rows, footer);

    // The items bought most in the period, by net amount.
    std::vector<std::vector<std::string>> itemRows;
    // At most 15 items are asked for, and quantities print with no decimals. The subsection is
    // left out when no item comes back.
    for (const store::BoughtItem& item : store::topBoughtItems(db, carino, fromDay, toDay, 15)) {
      itemRows.push_back({item.barkod, item.stokAdi, item.marka, pdf::formatAmount(item.miktar, 0),
                          formatKurus(item.netKurus)});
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
  // Each account row holds the five amounts and no balance column.
  for (const store::AccountSales& account : store::salesByAccount(db, representative, fromDay, toDay)) {
    std::vector<std::string> row{account.cariKod, account.cariAdi, account.satici};
    amounts(account.sums, row);
    rows.push_back(std::move(row));
  }
  // With no account row, a paragraph replaces the table.
  if (rows.empty()) {
    doc.paragraph("Bu dönemde hareket yok.");
    return doc.finish();
  }
  doc.table({{"Cari Kod", 1.1}, {"Cari Adı", 2.3}, {"Satıcı", 1.2}, {"Satış", 1.1, Align::Right},
             {"İade", 1, Align::Right}, {"Net Satış", 1.1, Align::Right}, {"Tahsilat", 1.1, Align::Right},
             {"Tediye", 1, Align::Right}},
            rows,
            {"Toplam", "", "", formatKurus(t.satis), formatKurus(t.iade), formatKurus(t.satis - t.iade),
             formatKurus(t.tahsilat), formatKurus(t.tediye)});
  return doc.finish();
}

}  // namespace korvena::server::reports
