// Previous orders, order lines (detail, open balances, all orders) and the order
// footer. Orders and their lines live in the core tables siparis/siparis_satir.
#include <string>

#include "orderserver/methods/history_common.h"
#include "orderserver/methods/registry.h"
#include "orderserver/store/history_store.h"
#include "protocol/baglantiu.h"
#include "protocol/objects_json.h"

namespace korvena::server {

namespace {

CallResult oncekiSiparisler(CallContext& ctx, const std::vector<nlohmann::json>& in) {
  const int carino = argInt(in, 0);
  requireAccount(ctx, carino);
  return tableResult(store::accountOrders(ctx.db, carino));
}

CallResult siparisAyrintisi2(CallContext& ctx, const std::vector<nlohmann::json>& in) {
  const int carino = argInt(in, 0);
  const int idnosu = argInt(in, 1);
  requireAccount(ctx, carino);
  // Only lines of `carino` are read: another account's order answers empty, as a missing one.
  return tableResult(
      store::orderLines(ctx.db, store::OrderLineFilter::Order, carino, idnosu, sessionOf(ctx).isStaff()));
}

// The footer of an order; null when there is no such order. The client sends
// carino 0; any other value must be the order's account.
CallResult siparisAytintisiDip(CallContext& ctx, const std::vector<nlohmann::json>& in) {
  const int carino = argInt(in, 0);
  const int siranosu = argInt(in, 1);
  if (carino != 0) requireAccount(ctx, carino);
  const auto owner = readableOwner(ctx, store::orderOwner(ctx.db, siranosu));
  if (!owner || (carino != 0 && *owner != carino)) return valueResult(nullptr);

  const auto footer = store::orderFooter(ctx.db, siranosu);
  if (!footer) return valueResult(nullptr);
  baglantiu::TSiparisDipAyrinti dip;
  dip.SetSizinMesaj(footer->aciklama);
  dip.SetDurumu(footer->durum);
  dip.SetVeren(footer->veren);
  dip.SetKargo(footer->kargoFirma);
  dip.SetBizimMesaj(footer->alanNotu);
  dip.SetTeslimCinsi(footer->teslim);
  dip.SetKargoCinsi(footer->kargoTuru);
  dip.SetSaticiNotu(footer->saticiNotu);
  dip.SetKargoTakipNo(footer->kargoTakipNo);
  return valueResult(objectToJson(dip));
}

CallResult tumSiparislerVer(CallContext& ctx, const std::vector<nlohmann::json>& in) {
  const int carino = argInt(in, 0);
  const int stokno = argInt(in, 1);
  requireAccount(ctx, carino);
  return tableResult(
      store::orderLines(ctx.db, store::OrderLineFilter::AllLines, carino, stokno, sessionOf(ctx).isStaff()));
}

}  // namespace

KORVENA_METHOD(OncekiSiparisler, oncekiSiparisler);
KORVENA_METHOD(SiparisAyrintisi2, siparisAyrintisi2);
KORVENA_METHOD(SiparisAytintisiDip, siparisAytintisiDip);
KORVENA_METHOD(TumSiparislerVer, tumSiparislerVer);

}  // namespace korvena::server
