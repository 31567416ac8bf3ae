// The basket of a customer account: one line per stock, priced by the server.
//
// Price rule for basket lines: the fiyat, kdv, ind1..ind4 and k values the
// client sends are ignored. Every add and change prices the line again from the
// server's catalogue and the customer's own conditions (pricing.h), so a line
// always holds what the customer may be charged. verenid is ignored too: the
// giver of a line is the signed-in user of the session.
#include <cmath>

#include "orderserver/methods/catalogue_internal.h"
#include "orderserver/methods/pricing.h"
#include "orderserver/methods/registry.h"
#include "orderserver/store/order_store.h"

namespace korvena::server {

namespace {

constexpr std::int64_t kMinQuantity = 1;
constexpr std::int64_t kMaxQuantity = 10000;
constexpr const char* kMissingLine = "Sepet satırı bulunamadı.";

// A whole quantity within the allowed range, or 0.
std::int64_t validQuantity(double miktar) {
  if (!std::isfinite(miktar) || miktar != std::floor(miktar)) return 0;
  if (miktar < static_cast<double>(kMinQuantity) || miktar > static_cast<double>(kMaxQuantity)) return 0;
  return static_cast<std::int64_t>(miktar);
}

// Writes the line of `stock` with `quantity`: a new line when sirano is 0,
// otherwise line `sirano` priced again.
void writeLine(Database& db, int carino, const PricedStock& stock, std::int64_t quantity, int userId, int sirano) {
  const store::BasketLine line = pricedBasketLine(carino, stock, quantity, userId, nowIso());
  if (sirano == 0) store::insertBasketLine(db, line);
  else store::updateBasketLine(db, sirano, line);
}

}  // namespace

bool addToBasket(Database& db, int carino, int stokNo, std::int64_t quantity, int userId) {
  const std::optional<PricedStock> stock = priceStock(db, carino, stokNo);
  if (!stock) return false;
  const std::optional<store::BasketLineRef> existing = store::findBasketLine(db, carino, 0, stokNo);
  const std::int64_t total = quantity + (existing ? existing->quantity : 0);
  if (total > kMaxQuantity) return false;
  writeLine(db, carino, *stock, total, userId, existing ? existing->sirano : 0);
  return true;
}

namespace {

CallResult sepetVer2(CallContext& ctx, const std::vector<nlohmann::json>& in) {
  const int carino = argInt(in, 0);
  requireExistingAccount(ctx, carino);
  std::string json;
  JsonTableWriter w(json);
  store::writeBasket(ctx.db, carino, sessionOf(ctx).isStaff(), w);
  return textResult(std::move(json));
}

// SepetEkle2: adds a stock to the basket; a stock already there gets the new
// quantity added to its line. 1 = done, 0 = refused (nothing written).
CallResult sepetEkle2(CallContext& ctx, const std::vector<nlohmann::json>& in) {
  recordArg(in, 0);
  const int carino = argInt(in, 1);
  requireExistingAccount(ctx, carino);
  const int stokNo = argInt(in, 2);
  const std::int64_t quantity = validQuantity(argDouble(in, 5));
  if (quantity == 0) return valueResult(0);
  int result = 0;
  ctx.db.transaction([&] { result = addToBasket(ctx.db, carino, stokNo, quantity, sessionOf(ctx).userId) ? 1 : 0; });
  return valueResult(result);
}

// SepetGuncelle2: sets the quantity of a line, found by its stock (stokno > 0)
// or by its number _sepetsirano (stokno 0), and prices it again. 1 = done,
// 0 = refused (a quantity out of range, an item no longer sold). A line that
// is no longer in the basket (deleted in another session) is never skipped in
// silence: given its stock, the line is added with the quantity; given only
// its number, the call is refused with 404 "Sepet satırı bulunamadı." so that
// the caller adds the stock itself and fetches the basket again.
CallResult sepetGuncelle2(CallContext& ctx, const std::vector<nlohmann::json>& in) {
  recordArg(in, 0);
  const int carino = argInt(in, 1);
  requireExistingAccount(ctx, carino);
  const int stokNo = argInt(in, 2);
  const int sirano = argInt(in, 10);
  const std::int64_t quantity = validQuantity(argDouble(in, 5));
  if (quantity == 0 || (stokNo <= 0 && sirano <= 0)) return valueResult(0);
  int result = 0;
  ctx.db.transaction([&] {
    std::optional<store::BasketLineRef> line =
        store::findBasketLine(ctx.db, carino, std::max(sirano, 0), std::max(stokNo, 0));
    // Gone under its number, but the stock may still have a line of its own.
    if (!line && stokNo > 0) line = store::findBasketLine(ctx.db, carino, 0, stokNo);
    if (!line && stokNo <= 0) throw MethodError(kMissingLine, 404);
    const std::optional<PricedStock> stock = priceStock(ctx.db, carino, line ? line->stokNo : stokNo);
    if (!stock) return;
    writeLine(ctx.db, carino, *stock, quantity, sessionOf(ctx).userId, line ? line->sirano : 0);
    result = 1;
  });
  return valueResult(result);
}

// SepetSatirSil(bilgi, satirno, aciklamam): 1 when the line was deleted.
CallResult sepetSatirSil(CallContext& ctx, const std::vector<nlohmann::json>& in) {
  const int carino = accountOf(ctx, recordArg(in, 0));
  return valueResult(store::deleteBasketLine(ctx.db, carino, argInt(in, 1)) ? 1 : 0);
}

// SepetHepsiniSil(bilgi): empties the basket of the record's account.
CallResult sepetHepsiniSil(CallContext& ctx, const std::vector<nlohmann::json>& in) {
  const int carino = accountOf(ctx, recordArg(in, 0));
  store::emptyBasket(ctx.db, carino);
  return valueResult(1);
}

// SepetSecimGuncelle(sirano, secim): stores the selection mark of a line. A line
// the caller may not see is reported exactly like a missing one.
CallResult sepetSecimGuncelle(CallContext& ctx, const std::vector<nlohmann::json>& in) {
  const Session& s = sessionOf(ctx);
  const int sirano = argInt(in, 0);
  const int secim = argInt(in, 1);
  if (secim != 0 && secim != 1) throw MethodError("Seçim değeri 0 ya da 1 olmalıdır.");
  ctx.db.transaction([&] {
    const std::optional<int> account = store::basketLineAccount(ctx.db, sirano);
    if (!account || (!s.isStaff() && *account != s.carino)) throw MethodError(kMissingLine, 404);
    store::setBasketLineSelected(ctx.db, sirano, secim);
  });
  return CallResult{};
}

}  // namespace

KORVENA_METHOD(SepetVer2, sepetVer2);
KORVENA_METHOD(SepetEkle2, sepetEkle2);
KORVENA_METHOD(SepetGuncelle2, sepetGuncelle2);
KORVENA_METHOD(SepetSatirSil, sepetSatirSil);
KORVENA_METHOD(SepetHepsiniSil, sepetHepsiniSil);
KORVENA_METHOD(SepetSecimGuncelle, sepetSecimGuncelle);

}  // namespace korvena::server
