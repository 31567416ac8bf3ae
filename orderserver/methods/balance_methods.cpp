// Open order balances (backorders): the list, and deleting, changing and
// repricing the open balance of one order line. A change answers 1 when it was
// made and 0 when it was refused (a line of another account, a closed line,
// an impossible quantity, price or discount, a customer type without the right).
#include <array>
#include <cmath>
#include <map>
#include <optional>

#include "orderserver/integration/integration.h"
#include "orderserver/methods/catalogue_internal.h"
#include "orderserver/methods/history_common.h"
#include "orderserver/methods/pricing.h"
#include "orderserver/methods/registry.h"
#include "protocol/money.h"

namespace korvena::server {

namespace {

constexpr int kPriceChangeType = 2;           // the only customer type that may reprice
constexpr double kMaxPriceLira = 1e9;

struct OpenLine {
  std::int64_t sirano = 0, idno = 0, stokHarNo = 0;
  int carino = 0, stokNo = 0, kdv = 0;
  std::int64_t miktar = 0, teslimEdilen = 0, kalan = 0;
};

std::optional<OpenLine> findLine(Database& db, std::int64_t sirano) {
  Statement st = db.prepare(
      "SELECT SIRANO, IDNO, STOKHAR_NO, CARINO, STOKNO, KDV, MIKTAR, TESLIMEDILEN, KALAN"
      " FROM siparis_satir WHERE SIRANO = ?");
  st.bind(1, sirano);
  if (!st.step()) return std::nullopt;
  OpenLine l;
  l.sirano = st.getInt(0);
  l.idno = st.getInt(1);
  l.stokHarNo = st.getInt(2);
  l.carino = static_cast<int>(st.getInt(3));
  l.stokNo = static_cast<int>(st.getInt(4));
  l.kdv = static_cast<int>(st.getInt(5));
  l.miktar = st.getInt(6);
  l.teslimEdilen = st.getInt(7);
  l.kalan = st.getInt(8);
  return l;
}

// The open line a balance call names, when the caller may change it: the line
// exists, is still open, belongs to the account the call acts for, and the stock
// and movement numbers sent (0: not given) are the line's own.
std::optional<OpenLine> lineToChange(CallContext& ctx, const std::vector<nlohmann::json>& in) {
  const baglantiu::TSonucBilgisi record = recordArg(in, 0);
  const int account = accountOf(ctx, record);
  const int stokno = argInt(in, 1);
  const int sepetsirano = argInt(in, 2);
  const int siparissirano = argInt(in, 3);
  auto line = findLine(ctx.db, sepetsirano);
  if (!line || line->carino != account || line->kalan <= 0) return std::nullopt;
  if (stokno != 0 && stokno != line->stokNo) return std::nullopt;
  if (siparissirano != 0 && siparissirano != line->stokHarNo) return std::nullopt;
  return line;
}

// Header totals of an order from its lines: VAT per rate, the rounded
// VAT-inclusive net less the net, as when the order was saved.
void recomputeOrderTotals(Database& db, std::int64_t idno) {
  Statement st = db.prepare(
      "SELECT KDV, TUTAR_KURUS, INDIRIMTUTAR_KURUS FROM siparis_satir WHERE IDNO = ?");
  st.bind(1, idno);
  OrderTotalsBuilder sums;
  while (st.step()) sums.add(st.getInt(1), st.getInt(2), static_cast<int>(st.getInt(0)));
  const OrderTotals t = sums.totals();
  Statement up = db.prepare(
      "UPDATE siparis SET TUTAR_KURUS = ?, INDIRIM_KURUS = ?, NETTUTAR_KURUS = ?, VERGI_KURUS = ?,"
      " GENELTOPLAM_KURUS = ? WHERE IDNO = ?");
  up.bind(1, t.gross).bind(2, t.discount).bind(3, t.net).bind(4, t.vat).bind(5, t.total).bind(6, idno);
  up.run();
}

CallResult bakiyelerVer2(CallContext& ctx, const std::vector<nlohmann::json>& in) {
  const int carino = argInt(in, 0);
  requireAccount(ctx, carino);
  return tableResult(orderLines(ctx.db, OrderLineFilter::OpenBalances, carino, 0, sessionOf(ctx).isStaff()));
}

// BakiyeDuzenle(k, stokno, sepetsirano, siparissirano, Adet, Bakiye, barkod):
// removes the open balance of the line; what was delivered stays.
CallResult bakiyeDuzenle(CallContext& ctx, const std::vector<nlohmann::json>& in) {
  int done = 0;
  ctx.db.transaction([&] {
    const auto line = lineToChange(ctx, in);
    if (!line) return;
    Statement st = ctx.db.prepare(
        "UPDATE siparis_satir SET KALAN = 0, BAKIYESILINDI = 1 WHERE SIRANO = ? AND KALAN > 0");
    st.bind(1, line->sirano);
    done = st.run() == 1 ? 1 : 0;
    if (done) integration::recordOrderEvent(ctx.db, line->idno, integration::OrderEvent::DealerChanged);
  });
  return valueResult(done);
}

// BakiyeDegistir(k, stokno, sepetsirano, siparissirano, Adet, Bakiye, barkod):
// the open balance becomes Adet, a whole number above 0 that, with what was
// already delivered, does not exceed the ordered quantity.
CallResult bakiyeDegistir(CallContext& ctx, const std::vector<nlohmann::json>& in) {
  const double adet = argDouble(in, 4);
  int done = 0;
  ctx.db.transaction([&] {
    const auto line = lineToChange(ctx, in);
    if (!line) return;
    if (!std::isfinite(adet) || adet <= 0 || adet != std::floor(adet)) return;
    if (adet > static_cast<double>(line->miktar - line->teslimEdilen)) return;
    Statement st = ctx.db.prepare("UPDATE siparis_satir SET KALAN = ? WHERE SIRANO = ? AND KALAN > 0");
    st.bind(1, static_cast<std::int64_t>(adet)).bind(2, line->sirano);
    done = st.run() == 1 ? 1 : 0;
    if (done) integration::recordOrderEvent(ctx.db, line->idno, integration::OrderEvent::DealerChanged);
  });
  return valueResult(done);
}

// BakiyeFiyatDegistir(k, stokno, sepetsirano, siparissirano, Adet, Bakiye, barkod,
// fiyat, ind): customer type 2 only. The line is billed at `fiyat` less the one
// discount `ind` (0..100; other discounts are cleared, as the price dialog shows
// one), its amounts and the order's totals are recomputed; ILKFIYAT keeps the
// price the line was ordered at.
CallResult bakiyeFiyatDegistir(CallContext& ctx, const std::vector<nlohmann::json>& in) {
  if (sessionOf(ctx).musteriTipi != kPriceChangeType) return valueResult(0);
  const double fiyat = argDouble(in, 7);
  const double ind = argDouble(in, 8);
  if (!std::isfinite(fiyat) || fiyat < 0 || fiyat > kMaxPriceLira) return valueResult(0);
  if (!std::isfinite(ind) || ind < 0 || ind > 100) return valueResult(0);
  const std::int64_t priceKurus = *toKurus(fiyat);
  int done = 0;
  ctx.db.transaction([&] {
    const auto line = lineToChange(ctx, in);
    if (!line) return;
    const StockPrice price = priceFor(priceKurus, 0, false, line->kdv, std::array<double, 4>{ind, 0, 0, 0});
    const LineAmounts a = lineAmounts(price, line->miktar);
    Statement st = ctx.db.prepare(
        "UPDATE siparis_satir SET BIRIMFIYAT_KURUS = ?, INDIRIMORANI1 = ?, INDIRIMORANI2 = 0,"
        " INDIRIMORANI3 = 0, INDIRIMORANI4 = 0, INDIRIMYAZI = ?, TUTAR_KURUS = ?, INDIRIMTUTAR_KURUS = ?,"
        " NETBIRIMFIYAT_KURUS = ?, NETTUTAR_KURUS = ?, VERGITUTARI_KURUS = ? WHERE SIRANO = ?");
    st.bind(1, priceKurus).bind(2, ind).bind(3, price.rateText).bind(4, a.tutar).bind(5, a.indirim);
    st.bind(6, a.netBirim).bind(7, a.netTutar).bind(8, a.vergi).bind(9, line->sirano);
    if (st.run() != 1) return;
    recomputeOrderTotals(ctx.db, line->idno);
    integration::recordOrderEvent(ctx.db, line->idno, integration::OrderEvent::DealerChanged);
    done = 1;
  });
  return valueResult(done);
}

}  // namespace

KORVENA_METHOD(BakiyelerVer2, bakiyelerVer2);
KORVENA_METHOD(BakiyeDuzenle, bakiyeDuzenle);
KORVENA_METHOD(BakiyeDegistir, bakiyeDegistir);
KORVENA_METHOD(BakiyeFiyatDegistir, bakiyeFiyatDegistir);

}  // namespace korvena::server
