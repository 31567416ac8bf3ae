// Sending the basket as an order, and the delivery and cargo choices.
#include <map>

#include <sodium.h>

#include "orderserver/integration/integration.h"
#include "orderserver/methods/catalogue_internal.h"
#include "orderserver/methods/pricing.h"
#include "orderserver/methods/registry.h"
#include "orderserver/store/idempotency.h"
#include "orderserver/store/order_store.h"
#include "protocol/limits.h"
#include "protocol/money.h"

namespace korvena::server {

namespace {

constexpr int kStateReceived = 1;
constexpr const char* kSaveMethod = "SiparisKaydet";

using store::BasketLine;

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
  switch (store::checkOrderChoices(db, c.teslim, c.kargo, c.firma)) {
    case store::ChoiceFault::Delivery: throw MethodError("Lütfen Teslim Durumu Seçiniz !");
    case store::ChoiceFault::CargoType: throw MethodError("Lütfen Kargo Türünü Seçiniz !");
    case store::ChoiceFault::CargoCompany: throw MethodError("Lütfen Kargo  Seçiniz !");
    case store::ChoiceFault::None: break;
  }
}

// Turns the lines into order `idno` and returns the header totals.
void writeOrder(Database& db, int carino, int userId, const Choices& c, const std::string& message,
                const std::string& key, const std::vector<BasketLine>& lines) {
  // The one rule of an order's totals (protocol/money.h).
  OrderTotalsBuilder sums;
  for (const BasketLine& l : lines) sums.add(l.tutar, l.indirim, l.kdv);
  const OrderTotals totals = sums.totals();
  const std::int64_t tutar = totals.gross, indirim = totals.discount, net = totals.net, vergi = totals.vat;

  store::OrderHead head;
  head.carino = carino;
  head.tarih = nowIso();
  head.durum = kStateReceived;
  head.userId = userId;
  head.teslim = c.teslim;
  head.kargo = c.kargo;
  head.firma = c.firma;
  head.aciklama = message;
  head.tutar = tutar;
  head.indirim = indirim;
  head.net = net;
  head.vergi = vergi;
  head.toplam = net + vergi;
  head.key = key;
  const std::int64_t idno = store::insertOrder(db, head);

  std::int64_t stokHar = store::lastStockMovementNo(db);
  int sira = 0;
  for (const BasketLine& l : lines) {
    store::OrderLine line{++sira, ++stokHar, l, 0};
    line.line.carino = carino;
    line.line.userId = userId;
    line.line.tarih = head.tarih;
    store::insertOrderLine(db, idno, line);
  }
  store::deleteSelectedBasketLines(db, carino);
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
  store::checkIdempotencyKey(key);

  // The same key answers the same request with its first answer; under a
  // different request it is refused rather than taken for the first one.
  const store::KeyedCall call{s.userId, key, kSaveMethod, nlohmann::json(in).dump(),
                              "Bu sipariş isteği daha önce farklı bilgilerle gönderilmiş. Lütfen siparişi yeniden "
                              "gönderiniz."};
  const store::StateCheck basket{[&] { return basketDigest(store::selectedBasketLines(ctx.db, carino)); },
                                 "Bu sipariş isteği daha önce farklı bir sepetle gönderilmiş; sepetteki seçili "
                                 "ürünler sipariş edilmedi. Lütfen siparişi yeniden gönderiniz."};
  nlohmann::json answer;
  ctx.db.transaction([&] {
    answer = store::answerOnce(
        ctx.db, call,
        [&]() -> nlohmann::json {
          checkChoices(ctx.db, choices);
          const std::vector<BasketLine> lines = store::selectedBasketLines(ctx.db, carino);
          if (lines.empty()) return false;
          writeOrder(ctx.db, carino, s.userId, choices, message, key, lines);
          return true;
        },
        &basket);
  });
  return valueResult(answer);
}

CallResult teslimVer(CallContext& ctx, const std::vector<nlohmann::json>&) {
  return tableResult(store::deliveryChoices(ctx.db));
}

CallResult kargoVer(CallContext& ctx, const std::vector<nlohmann::json>&) {
  return tableResult(store::cargoTypes(ctx.db));
}

// KargolarVer(gn): the cargo companies of cargo type gn with their warnings.
CallResult kargolarVer(CallContext& ctx, const std::vector<nlohmann::json>& in) {
  return tableResult(store::cargoCompanies(ctx.db, argInt(in, 0)));
}

}  // namespace

KORVENA_METHOD(SiparisKaydet, siparisKaydet);
KORVENA_METHOD(TeslimVer, teslimVer);
KORVENA_METHOD(KargoVer, kargoVer);
KORVENA_METHOD(KargolarVer, kargolarVer);

}  // namespace korvena::server
