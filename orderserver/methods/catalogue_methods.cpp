// Stock lists, stock pictures and the helpers of the catalogue-side methods.
#include <algorithm>
#include <chrono>
#include <ctime>
#include <memory>

#include "orderserver/methods/catalogue_internal.h"
#include "orderserver/methods/pricing.h"
#include "orderserver/methods/registry.h"
#include "orderserver/search/stock_references.h"
#include "orderserver/search/stock_rows.h"
#include "orderserver/search/stock_search.h"
#include "orderserver/storage/settings.h"
#include "orderserver/store/account_store.h"
#include "orderserver/store/catalogue_store.h"
#include "protocol/limits.h"
#include "protocol/objects_json.h"

namespace korvena::server {

baglantiu::TSonucBilgisi recordArg(const std::vector<nlohmann::json>& in, std::size_t i) {
  const nlohmann::json& j = in.at(i);
  if (j.is_null()) return {};
  try {
    return objectFromJson<baglantiu::TSonucBilgisi>(j);
  } catch (const std::exception& e) {
    throw MethodError(std::string("Geçersiz oturum bilgisi: ") + e.what());
  }
}

void requireExistingAccount(const CallContext& ctx, int carino) {
  requireAccount(ctx, carino);
  if (!store::accountExists(ctx.db, carino)) throw MethodError("Cari hesap bulunamadı.", 404);
}

int accountOf(const CallContext& ctx, const baglantiu::TSonucBilgisi& record) {
  const Session& s = sessionOf(ctx);
  int carino = record.CARINO();
  if (carino <= 0 && !s.isStaff()) carino = s.carino;
  if (carino <= 0) throw MethodError("Lütfen önce bir cari hesap seçiniz.");
  requireExistingAccount(ctx, carino);
  return carino;
}

std::int64_t nowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string nowIso() {
  std::time_t t = static_cast<std::time_t>(nowSeconds());
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
  return buf;
}

namespace {

constexpr std::size_t kMinSearchLength = 3;

// The search answer's columns after the stock list's: the cross-reference a
// row matched through ("Muadil No: GDB 1550") and, for a replaced item, its
// successor ("Yerine: KRV100010").
constexpr const char* kMatchedColumn = "ESLESENNO";
constexpr const char* kReplacedColumn = "YERINEGECEN";

std::string trimmed(const std::string& s) {
  std::size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  std::size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

// A stock list written straight into its wire form.
CallResult stockListResult(CallContext& ctx, int carino, StockListKind kind, const std::vector<int>& ids = {},
                           bool withRows = true, const RowNotes* notes = nullptr,
                           const search::StockRows* rows = nullptr) {
  std::string json;
  json.reserve(4096 + ids.size() * 320);
  JsonTableWriter w(json);
  writeStockList(w, ctx.db, carino, kind, sessionOf(ctx).isStaff(), ids, withRows, notes, rows);
  return textResult(std::move(json));
}

// StokAraGetir(kod, bilgi): the search results for the account of the record.
CallResult stokAraGetir(CallContext& ctx, const std::vector<nlohmann::json>& in) {
  const std::string text = argText(in, 0);
  const int carino = accountOf(ctx, recordArg(in, 1));
  if (trimmed(text).size() < kMinSearchLength) throw MethodError("Lütfen en az 3 harf giriniz !");
  if (searchTextTooLong(text)) throw MethodError(std::string(kSearchTextTooLong));
  const auto limit = static_cast<std::size_t>(std::max<std::int64_t>(1, settingInt(ctx.db, settings::kSearchLimit, 1000)));
  const std::vector<int> found = searchStock([&] { return search::openStockSearch(ctx.db)->find(text, limit); });
  // The rest reads one state of the database (on SQLite one read lock, not one per statement).
  CallResult result;
  ctx.db.readSnapshot([&] {
    // The rows from memory when they are current; else from the database.
    const std::shared_ptr<const search::StockRows> rows = search::currentStockRows(ctx.db);
    // The successors of replaced items before them; what a row matched through.
    search::SearchAnswer answer = search::annotateSearch(ctx.db, text, found, limit, rows.get());
    RowNotes notes{{kMatchedColumn, kReplacedColumn}, {}};
    for (auto& [stokNo, note] : answer.notes)
      notes.byStokNo.emplace(stokNo, std::vector<std::string>{std::move(note.matched), std::move(note.replacedBy)});
    result = stockListResult(ctx, carino, StockListKind::Search, answer.ids, true, &notes, rows.get());
  });
  return result;
}

// CaprazNoVer(stokno): the cross-reference numbers of an active item, by kind:
// TUR (OEM, RAKIP, ESKI, BARKOD), TURADI (its caption) and NO; then, when the
// item is replaced, one row of kind YERINE with its successor's code.
CallResult caprazNoVer(CallContext& ctx, const std::vector<nlohmann::json>& in) {
  sessionOf(ctx);
  const int stokNo = argInt(in, 0);
  if (!store::activeStockExists(ctx.db, stokNo)) throw MethodError("Stok bulunamadı.", 404);
  Table t;
  t.addColumn("TUR", FieldType::Text);
  t.addColumn("TURADI", FieldType::Text);
  t.addColumn("NO", FieldType::Text);
  t.open();
  for (const search::CrossReference& r : search::crossReferencesOf(ctx.db, stokNo))
    t.appendRow({r.kind, search::crossReferenceKindTitle(r.kind), r.number});
  if (const auto successor = search::finalSuccessor(ctx.db, stokNo))
    t.appendRow({std::string("YERINE"), std::string("Yerine Geçen"), successor->kod});
  t.first();
  return tableResult(t);
}

// YenilerVer2(carino): the new stock.
CallResult yenilerVer2(CallContext& ctx, const std::vector<nlohmann::json>& in) {
  const int carino = argInt(in, 0);
  requireExistingAccount(ctx, carino);
  return stockListResult(ctx, carino, StockListKind::New);
}

// KampanyaliVer2(cario, satici): the stock on campaign. Customer type 4 is not
// offered campaign stock: the type comes from the session, not from `satici`.
CallResult kampanyaliVer2(CallContext& ctx, const std::vector<nlohmann::json>& in) {
  const int carino = argInt(in, 0);
  requireExistingAccount(ctx, carino);
  return stockListResult(ctx, carino, StockListKind::Campaign, {}, sessionOf(ctx).musteriTipi != 4);
}

// ResimVer5(stokno, out boy): the stock's JPEG picture; boy 0 and an empty
// stream when there is none.
CallResult resimVer5(CallContext& ctx, const std::vector<nlohmann::json>& in) {
  auto data = std::make_shared<std::string>();
  if (const std::optional<Bytes> picture = store::stockPicture(ctx.db, argInt(in, 0))) {
    data->assign(picture->begin(), picture->end());
  }
  CallResult r;
  r.outs.push_back(static_cast<std::int64_t>(data->size()));
  r.stream = bytesStream(data);
  return r;
}

}  // namespace

KORVENA_METHOD(StokAraGetir, stokAraGetir);
KORVENA_METHOD(YenilerVer2, yenilerVer2);
KORVENA_METHOD(KampanyaliVer2, kampanyaliVer2);
KORVENA_METHOD(ResimVer5, resimVer5);
KORVENA_METHOD(CaprazNoVer, caprazNoVer);


}  // namespace korvena::server
