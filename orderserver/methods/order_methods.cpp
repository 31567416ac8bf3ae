// Sending the basket as an order, and the delivery and cargo choices.
#include <map>

#include <sodium.h>

#include "orderserver/integration/integration.h"
#include "orderserver/methods/catalogue_internal.h"
#include "orderserver/methods/pricing.h"
#include "orderserver/methods/registry.h"
#include "protocol/limits.h"
#include "protocol/money.h"

namespace korvena::server {

namespace {

constexpr std::size_t kMaxKey = 200;
constexpr int kStateReceived = 1;
constexpr const char* kSaveMethod = "SiparisKaydet";

struct BasketLine {
  int stokNo = 0;
  std::string barkod, stokAdi, rateText;
  std::int64_t quantity = 0;
  int k = 0, kdv = 0;
  std::int64_t unit = 0, tutar = 0, indirim = 0, netBirim = 0, netTutar = 0, vergi = 0;
  double rates[4] = {0, 0, 0, 0};
};

std::vector<BasketLine> selectedLines(Database& db, int carino) {
  Statement st = db.prepare(
      "SELECT STOKNO, BARKOD, STOKADI, INDIRIMYAZI, MIKTAR, K, KDV, BIRIMFIYAT_KURUS, TUTAR_KURUS,"
      " INDIRIMTUTAR_KURUS, NETBIRIMFIYAT_KURUS, NETTUTAR_KURUS, VERGITUTARI_KURUS, IND1, IND2, IND3, IND4"
      " FROM sepet WHERE CARINO = ? AND SEC = 1 ORDER BY SIRANO");
  st.bind(1, carino);
  std::vector<BasketLine> lines;
  while (st.step()) {
    BasketLine l;
    l.stokNo = static_cast<int>(st.getInt(0));
    l.barkod = st.getText(1);
    l.stokAdi = st.getText(2);
    l.rateText = st.getText(3);
    l.quantity = st.getInt(4);
    l.k = static_cast<int>(st.getInt(5));
    l.kdv = static_cast<int>(st.getInt(6));
    l.unit = st.getInt(7);
    l.tutar = st.getInt(8);
    l.indirim = st.getInt(9);
    l.netBirim = st.getInt(10);
    l.netTutar = st.getInt(11);
    l.vergi = st.getInt(12);
    for (int i = 0; i < 4; ++i) l.rates[i] = st.getDouble(13 + i);
    lines.push_back(std::move(l));
  }
  return lines;
}

// A digest of selected basket lines: every field an order takes from them.
std::string basketDigest(const std::vector<BasketLine>& lines) {
  std::string text;
  for (const BasketLine& l : lines) {
    text += std::to_string(l.stokNo) + ";" + std::to_string(l.quantity) + ";" + l.barkod + ";" + l.stokAdi + ";" +
            l.rateText + ";" + std::to_string(l.k) + ";" + std::to_string(l.kdv) + ";" + std::to_string(l.unit) +
            ";" + std::to_string(l.tutar) + ";" + std::to_string(l.indirim) + ";" + std::to_string(l.netBirim) + ";" +
            std::to_string(l.netTutar) + ";" + std::to_string(l.vergi);
    for (double r : l.rates) text += ";" + nlohmann::json(r).dump();
    text += "\n";
  }
  unsigned char hash[crypto_generichash_BYTES];
  crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(text.data()), text.size(), nullptr, 0);
  char hex[sizeof hash * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, hash, sizeof hash);
  return hex;
}

struct Choices {
  int teslim = 0, kargo = 0, firma = 0;
};

void checkChoices(Database& db, const Choices& c) {
  Statement t = db.prepare("SELECT 1 FROM teslim WHERE TESLIMID = ?");
  t.bind(1, c.teslim);
  if (!t.step()) throw MethodError("Lütfen Teslim Durumu Seçiniz !");
  Statement k = db.prepare("SELECT 1 FROM kargo_turu WHERE KARGOID = ?");
  k.bind(1, c.kargo);
  if (!k.step()) throw MethodError("Lütfen Kargo Türünü Seçiniz !");
  Statement f = db.prepare("SELECT 1 FROM kargo_firma WHERE SIRANO = ? AND KARGOID = ?");
  f.bind(1, c.firma).bind(2, c.kargo);
  if (!f.step()) throw MethodError("Lütfen Kargo  Seçiniz !");
}

// Turns the lines into order `idno` and returns the header totals.
void writeOrder(Database& db, int carino, int userId, const Choices& c, const std::string& message,
                const std::string& key, const std::vector<BasketLine>& lines) {
  // The one rule of an order's totals (protocol/money.h).
  OrderTotalsBuilder sums;
  for (const BasketLine& l : lines) sums.add(l.tutar, l.indirim, l.kdv);
  const OrderTotals totals = sums.totals();
  const std::int64_t tutar = totals.gross, indirim = totals.discount, net = totals.net, vergi = totals.vat;

  const std::string now = nowIso();
  Statement h = db.prepare(
      "INSERT INTO siparis (CARINO, TARIH, DURUM, VERENIDNO, TESLIMID, KARGOID, KARGOFIRMAID, ACIKLAMA,"
      " TUTAR_KURUS, INDIRIM_KURUS, NETTUTAR_KURUS, VERGI_KURUS, GENELTOPLAM_KURUS, ISTEKANAHTARI)"
      " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
  h.bind(1, carino).bind(2, now).bind(3, kStateReceived).bind(4, userId).bind(5, c.teslim).bind(6, c.kargo);
  h.bind(7, c.firma).bind(8, message).bind(9, tutar).bind(10, indirim).bind(11, net).bind(12, vergi);
  h.bind(13, net + vergi);
  if (key.empty()) h.bindNull(14); else h.bind(14, key);
  h.run();
  const std::int64_t idno = db.lastInsertId();

  Statement next = db.prepare("SELECT COALESCE(MAX(STOKHAR_NO), 0) FROM siparis_satir");
  next.step();
  std::int64_t stokHar = next.getInt(0);
  next.reset();

  Statement ins = db.prepare(
      "INSERT INTO siparis_satir (IDNO, SIRA, STOKHAR_NO, CARINO, STOKNO, BARKOD, STOKADI, MIKTAR, TESLIMEDILEN,"
      " KALAN, K, KDV, ILKFIYAT_KURUS, BIRIMFIYAT_KURUS, INDIRIMORANI1, INDIRIMORANI2, INDIRIMORANI3,"
      " INDIRIMORANI4, INDIRIMYAZI, TUTAR_KURUS, INDIRIMTUTAR_KURUS, NETBIRIMFIYAT_KURUS, NETTUTAR_KURUS,"
      " VERGITUTARI_KURUS, VERENIDNO, TARIH)"
      " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, 0, ?8, ?9, ?10, ?11, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18,"
      " ?19, ?20, ?21, ?22, ?23)");
  int sira = 0;
  for (const BasketLine& l : lines) {
    ins.reset();
    ins.bind(1, idno).bind(2, ++sira).bind(3, ++stokHar).bind(4, carino).bind(5, l.stokNo).bind(6, l.barkod);
    ins.bind(7, l.stokAdi).bind(8, l.quantity).bind(9, l.k).bind(10, l.kdv).bind(11, l.unit);
    for (int i = 0; i < 4; ++i) ins.bind(12 + i, l.rates[i]);
    ins.bind(16, l.rateText).bind(17, l.tutar).bind(18, l.indirim).bind(19, l.netBirim).bind(20, l.netTutar);
    ins.bind(21, l.vergi).bind(22, userId).bind(23, now);
    ins.run();
  }
  Statement del = db.prepare("DELETE FROM sepet WHERE CARINO = ? AND SEC = 1");
  del.bind(1, carino);
  del.run();
  integration::recordOrderEvent(db, idno, integration::OrderEvent::Created);  // the back office's order feed
}

// SiparisKaydet(BB, _carino, _teslim, _kargo, _aciklama, _verenid, _kargoyeni):
// the selected basket lines of the account become one order, in one
// transaction; false when nothing is selected. With an idempotency key, a
// repeated call answers what the first one answered and changes nothing. The
// key stands for its parameters and for the basket: stored with it is a
// digest of the selected lines as the first call left them (none, once they
// became the order), and a repeat that finds other selected lines is refused
// with 409 rather than answered "sent" while its lines stay in the basket.
CallResult siparisKaydet(CallContext& ctx, const std::vector<nlohmann::json>& in) {
  const Session& s = sessionOf(ctx);
  recordArg(in, 0);
  const int carino = argInt(in, 1);
  requireExistingAccount(ctx, carino);
  const Choices choices{argInt(in, 2), argInt(in, 3), argInt(in, 6)};
  const std::string message = argText(in, 4);
  const std::string& key = ctx.idempotencyKey;
  // Characters, as the client's box counts them (a Turkish letter is two bytes).
  if (utf8Characters(message) > static_cast<std::size_t>(kMaxOrderNoteLength)) {
    throw MethodError("Mesaj en fazla " + std::to_string(kMaxOrderNoteLength) + " karakter olabilir.");
  }
  if (key.size() > kMaxKey) throw MethodError("Geçersiz istek anahtarı.");

  // The same key answers the same request with its first answer; under a
  // different request it is refused rather than taken for the first one.
  const std::string request = nlohmann::json(in).dump();
  nlohmann::json answer;
  ctx.db.transaction([&] {
    if (!key.empty()) {
      Statement prev =
          ctx.db.prepare("SELECT METOT, YANIT, ISTEK, SEPET FROM istek_tekrar WHERE SIRANO = ? AND ANAHTAR = ?");
      prev.bind(1, s.userId).bind(2, key);
      if (prev.step()) {
        if (prev.getText(0) != kSaveMethod) throw MethodError("İstek anahtarı başka bir işlemde kullanılmış.", 409);
        if (!prev.getText(2).empty() && prev.getText(2) != request) {
          throw MethodError("Bu sipariş isteği daha önce farklı bilgilerle gönderilmiş. Lütfen siparişi yeniden "
                            "gönderiniz.",
                            409);
        }
        const std::string left = prev.getText(3);
        answer = nlohmann::json::parse(prev.getText(1));
        if (!left.empty() && basketDigest(selectedLines(ctx.db, carino)) != left) {
          throw MethodError("Bu sipariş isteği daha önce farklı bir sepetle gönderilmiş; sepetteki seçili ürünler "
                            "sipariş edilmedi. Lütfen siparişi yeniden gönderiniz.",
                            409);
        }
        return;
      }
    }
    checkChoices(ctx.db, choices);
    const std::vector<BasketLine> lines = selectedLines(ctx.db, carino);
    if (lines.empty()) {
      answer = false;
    } else {
      writeOrder(ctx.db, carino, s.userId, choices, message, key, lines);
      answer = true;
    }
    if (!key.empty()) {
      const std::string left = basketDigest(selectedLines(ctx.db, carino));
      Statement rec = ctx.db.prepare(
          "INSERT INTO istek_tekrar (SIRANO, ANAHTAR, METOT, YANIT, ZAMAN, ISTEK, SEPET) VALUES (?, ?, ?, ?, ?, ?, ?)");
      rec.bind(1, s.userId).bind(2, key).bind(3, kSaveMethod).bind(4, answer.dump()).bind(5, nowSeconds())
          .bind(6, request).bind(7, left);
      rec.run();
    }
  });
  return valueResult(answer);
}

CallResult teslimVer(CallContext& ctx, const std::vector<nlohmann::json>&) {
  Statement st = ctx.db.prepare("SELECT TESLIMID, ADI FROM teslim ORDER BY SIRA, TESLIMID");
  return tableResult(ctx.db.query(st));
}

CallResult kargoVer(CallContext& ctx, const std::vector<nlohmann::json>&) {
  Statement st = ctx.db.prepare("SELECT KARGOID, ADI FROM kargo_turu ORDER BY SIRA, KARGOID");
  return tableResult(ctx.db.query(st));
}

// KargolarVer(gn): the cargo companies of cargo type gn with their warnings.
CallResult kargolarVer(CallContext& ctx, const std::vector<nlohmann::json>& in) {
  Statement st = ctx.db.prepare(
      "SELECT SIRANO, ADI, UYARI, KARGOID FROM kargo_firma WHERE KARGOID = ? ORDER BY SIRA, SIRANO");
  st.bind(1, argInt(in, 0));
  return tableResult(ctx.db.query(st));
}

}  // namespace

KORVENA_METHOD(SiparisKaydet, siparisKaydet);
KORVENA_METHOD(TeslimVer, teslimVer);
KORVENA_METHOD(KargoVer, kargoVer);
KORVENA_METHOD(KargolarVer, kargolarVer);

}  // namespace korvena::server
