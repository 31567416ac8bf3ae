// The account statement and the documents behind its rows: invoice lines and
// totals, collection rows, virtual-POS sequence numbers and receipts, and the
// account's state text.
#include <memory>
#include <string>

#include "orderserver/methods/history_common.h"
#include "orderserver/reports/history_reports.h"
#include "orderserver/methods/blob_stream.h"
#include "orderserver/methods/registry.h"

namespace korvena::server {

namespace {

// Rows in date order with the running balance; BAKIYE and D are recomputed by
// the client as well, the same way.
CallResult cariEkstreVer(CallContext& ctx, const std::vector<nlohmann::json>& in) {
  const int carino = argInt(in, 0);
  requireAccount(ctx, carino);
  return tableResult(store::accountStatement(ctx.db, carino));
}

// Foreign-currency amounts are filled only for invoices in another currency.
CallResult faturaGetir(CallContext& ctx, const std::vector<nlohmann::json>& in) {
  const int carino = argInt(in, 0);
  const int idnosu = argInt(in, 1);
  requireAccount(ctx, carino);
  // Only lines of `carino` are read: another account's invoice answers empty, as a missing one.
  return tableResult(store::invoiceLines(ctx.db, carino, idnosu));
}

CallResult faturaAltGetir(CallContext& ctx, const std::vector<nlohmann::json>& in) {
  const int idnosu = argInt(in, 0);
  const bool readable = readableOwner(ctx, store::movementOwner(ctx.db, idnosu)).has_value();
  return tableResult(store::invoiceTotals(ctx.db, idnosu, readable));
}

// Collection rows; the column names are the captions the detail grid shows.
CallResult tahsilat(CallContext& ctx, const std::vector<nlohmann::json>& in) {
  const int idnosu = argInt(in, 0);
  const bool readable = readableOwner(ctx, store::movementOwner(ctx.db, idnosu)).has_value();
  return tableResult(store::collectionRows(ctx.db, idnosu, readable));
}

// The virtual-POS sequence number of a collection; 0 when it has no card payment
// (or is missing, or of an account the session may not read).
CallResult sanalposSiranoVer(CallContext& ctx, const std::vector<nlohmann::json>& in) {
  const int idnosu = argInt(in, 0);
  if (!readableOwner(ctx, store::movementOwner(ctx.db, idnosu))) return valueResult(0);
  return valueResult(static_cast<int>(store::virtualPosOfMovement(ctx.db, idnosu).value_or(0)));
}

// The receipt PDF of a virtual-POS payment, made and kept on first request.
CallResult sanalPosPdfVer(CallContext& ctx, const std::vector<nlohmann::json>& in) {
  const int sirano = argInt(in, 0);
  const auto owner = readableOwner(ctx, store::virtualPosOwner(ctx.db, sirano));
  if (!owner) throw MethodError("Sanal POS ödemesi bulunamadı.", 404);

  CallResult r;
  if (store::receiptKept(ctx.db, sirano)) {
    r.stream = blobStream(ctx.db, BlobColumn::Receipt, sirano);
  } else {
    auto pdf = std::make_shared<const std::string>(reports::virtualPosReceipt(ctx.db, sirano));
    store::keepReceipt(ctx.db, sirano, Bytes(pdf->begin(), pdf->end()));
    r.stream = bytesStream(pdf);
  }
  r.outs.push_back(r.stream->size);
  return r;
}

// The account's balance state as one line of text, e.g. "1.234,56 TL Borçlu".
CallResult cariDurumVer(CallContext& ctx, const std::vector<nlohmann::json>& in) {
  const int carino = argInt(in, 0);
  requireAccount(ctx, carino);
  return valueResult(balanceStateText(store::accountBalance(ctx.db, carino)));
}

}  // namespace

std::string balanceStateText(std::int64_t balanceKurus) {
  if (balanceKurus == 0) return "0,00 TL";
  if (balanceKurus > 0) return kurusText(balanceKurus) + " TL Borçlu";
  return kurusText(-balanceKurus) + " TL Alacaklı";
}

KORVENA_METHOD(CariEkstreVer, cariEkstreVer);
KORVENA_METHOD(FaturaGetir, faturaGetir);
KORVENA_METHOD(FaturaAltGetir, faturaAltGetir);
KORVENA_METHOD(Tahsilat, tahsilat);
KORVENA_METHOD(SanalposSiranoVer, sanalposSiranoVer);
KORVENA_METHOD(SAnalPosPdfVer, sanalPosPdfVer);
KORVENA_METHOD(CariDurumVer, cariDurumVer);

}  // namespace korvena::server
