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
#include "orderserver/store/history_store.h"
#include "protocol/money.h"

namespace korvena::server {

namespace {

constexpr int kPriceChangeType = 2;           // the only customer type that may reprice
constexpr double kMaxPriceLira = 1e9;

// The open line a balance call names, when the caller may change it: the line
// exists, is still open, belongs to the account the call acts for, and the stock
// and movement numbers sent (0: not given) are the line's own.
std::optional<store::BalanceLine> lineToChange(CallContext& ctx, const std::vector<nlohmann::json>& in) {
  const baglantiu::TSonucBilgisi record = recordArg(in, 0);
  const int account = accountOf(ctx, record);
  const int stokno = argInt(in, 1);
  const int sepetsirano = argInt(in, 2);
  const int siparissirano = argInt(in, 3);
  auto line = store::orderLine(ctx.db, sepetsirano);
  if (!line || line->carino != account || line->kalan <= 0) return std::nullopt;
  if (stokno != 0 && stokno != line->stokNo) return std::nullopt;
  if (siparissirano != 0 && siparissirano != line->stokHarNo) return std::nullopt;
  return line;
}

CallResult bakiyelerVer2(CallContext& ctx, const std::vector<nlohmann::json>& in) {
  const int carino = argInt(in, 0);
  requireAccount(ctx, carino);
  return tableResult(
      store::orderLines(ctx.db, store::OrderLineFilter::OpenBalances, carino, 0, sessionOf(ctx).isStaff()));
}

// BakiyeDuzenle(k, stokno, sepetsirano, siparissirano, Adet, Bakiye, barkod):
// removes the open balance of the line; what was delivered stays.
CallResult bakiyeDuzenle(CallContext& ctx, const std::vector<nlohmann::json>& in) {
  int done = 0;
  ctx.db.transaction([&] {
    const auto line = lineToChange(ctx, in);
    if (!line) return;
    done = store::clearOpenBalance(ctx.db, line->sirano) ? 1 : 0;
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
    done = store::setOpenBalance(ctx.db, line->sirano, static_cast<std::int64_t>(adet)) ? 1 : 0;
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
    store::RepricedLine repriced;
    repriced.birimFiyatKurus = priceKurus;
    repriced.indirimOrani = ind;
    repriced.indirimYazi = price.rateText;
    repriced.tutar = a.tutar;
    repriced.indirim = a.indirim;
    repriced.netBirim = a.netBirim;
    repriced.netTutar = a.netTutar;
    repriced.vergi = a.vergi;
    if (!store::repriceLine(ctx.db, line->sirano, repriced)) return;
    store::recomputeOrderTotals(ctx.db, line->idno);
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
