// Customer accounts: the staff's account selection (search, lists by basket and
// order state, counts), an account's card and the main window's tab badges.
#include "orderserver/methods/catalogue_internal.h"
#include "orderserver/methods/registry.h"
#include "orderserver/search/search_columns.h"
#include "orderserver/search/text_fold.h"
#include "orderserver/store/account_store.h"
#include "protocol/limits.h"
#include "protocol/mobilstokunit.h"
#include "protocol/objects_json.h"

namespace korvena::server {

namespace {

// Order states (siparis_durum) by the list kinds 2..7 of CariSepetVer.
constexpr int kStateOfList[] = {0, 0, 1, 3, 2, 4, 5, 6};

// The accounts the caller may see: none (every account) for staff, else the
// dealer's own; an account number of 0 is no account, never "all".
std::optional<int> visibleAccount(const CallContext& ctx) {
  const Session& s = sessionOf(ctx);
  if (s.isStaff()) return std::nullopt;
  return s.carino;
}

std::vector<std::string> words(const std::string& folded) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < folded.size()) {
    while (i < folded.size() && folded[i] == ' ') ++i;
    std::size_t b = i;
    while (i < folded.size() && folded[i] != ' ') ++i;
    if (i > b) out.push_back(folded.substr(b, i - b));
  }
  return out;
}

// CariAra(bil, aranan): accounts whose code, name, contact, city, district or
// special code contain every word of the text, names beginning with the typed
// word first; an empty text lists all, by name.
CallResult cariAra(CallContext& ctx, const std::vector<nlohmann::json>& in) {
  recordArg(in, 0);
  const std::string text = argText(in, 1);
  if (searchTextTooLong(text)) throw MethodError(std::string(kSearchTextTooLong));
  const std::vector<std::string> ws = words(search::foldText(text));
  search::refreshSearchColumns(ctx.db);
  return tableResult(store::searchAccounts(ctx.db, visibleAccount(ctx), ws));
}

// CariSepetVer(bil, n): 1 = accounts with a basket; 2..7 = accounts with orders
// received, approved, seen, partly prepared, prepared, shipped.
CallResult cariSepetVer(CallContext& ctx, const std::vector<nlohmann::json>& in) {
  recordArg(in, 0);
  const int n = argInt(in, 1);
  if (n < 1 || n > 7) throw MethodError("Geçersiz liste türü.");
  return tableResult(store::accountsWith(ctx.db, visibleAccount(ctx), n == 1 ? 0 : kStateOfList[n]));
}

// SepetSayisi(bil): how many accounts have lines in their basket.
CallResult sepetSayisi(CallContext& ctx, const std::vector<nlohmann::json>& in) {
  recordArg(in, 0);
  return valueResult(store::accountsWithBasket(ctx.db, visibleAccount(ctx)));
}

// TusSonuclariVer(bil): the number of orders in each state.
CallResult tusSonuclariVer(CallContext& ctx, const std::vector<nlohmann::json>& in) {
  recordArg(in, 0);
  const store::OrderStateCounts c = store::orderStateCounts(ctx.db, visibleAccount(ctx));
  baglantiu::TTusSonuclari t;
  t.SetAlindi(c.alindi);
  t.SetOnaylandi(c.onaylandi);
  t.SetParcaliHazirlandi(c.parcaliHazirlandi);
  t.SetSevkEdildi(c.sevkEdildi);
  t.SetHazirlandi(c.hazirlandi);
  t.SetGoruldu(c.goruldu);
  return valueResult(objectToJson(t));
}

constexpr const char* kNoSuchUser = "Kullanıcı bulunamadı.";

// MobilCariBilgisiGetir(sirano, _idsi): the card of a user's account, for the
// request forms. sirano 0 means the signed-in user; another user only for
// staff. The machine identifier is echoed only when it belongs to that user.
// The password is never returned.
CallResult mobilCariBilgisiGetir(CallContext& ctx, const std::vector<nlohmann::json>& in) {
  const Session& s = sessionOf(ctx);
  int userId = argInt(in, 0);
  const std::string machineId = argText(in, 1);
  if (userId == 0) userId = s.userId;
  // Another user's card is answered to a dealer exactly as a missing one.
  if (userId != s.userId && !s.isStaff()) throw MethodError(kNoSuchUser, 404);

  const std::optional<store::UserCard> card = store::userCard(ctx.db, userId, machineId);
  if (!card) throw MethodError(kNoSuchUser, 404);
  mobilstokunit::TMobilCariBilgisi m;
  m.SetKULLANICIADI(card->kullaniciAdi);
  m.SetMAIL(card->mail);
  if (const auto& a = card->account) {
    m.SetCARINO(a->carino);
    m.SetCARIKOD(a->carikod);
    m.SetCARIADI(a->cariadi);
    m.SetSEHIR(a->il);
    m.SetILCE(a->ilce);
    m.SetULKE(a->ulke);
    m.SetADRES1(a->adres1);
    m.SetADRES2(a->adres2);
    m.SetTEL1(a->tel1);
    m.SetTEL2(a->tel2);
    m.SetGSM(a->gsm);
    m.SetFAX1(a->fax1);
    m.SetFAX2(a->fax2);
    m.SetEMAIL(a->email);
    m.SetVERGIDAIRESI(a->vergiDairesi);
    m.SetVERGINO(a->vergiNo);
    m.SetYETKILI(a->yetkili);
    m.SetAnaGrup(a->anaGrup);
    m.SetAltGrup(a->altGrup);
    m.SetOzelKod(a->ozelKod);
    m.SetTLBORC(a->borc / 100.0);
    m.SetTLALACAK(a->alacak / 100.0);
    m.SetTLBAKIYE((a->borc - a->alacak) / 100.0);
  }
  m.SetSATICIADI(card->saticiAdi);
  m.SetSATICITELEFON(card->saticiTelefon);
  m.SetSATICIMAIL(card->saticiMail);
  if (card->onMachine) m.SetBILGISAYARID(machineId);
  return valueResult(objectToJson(m));
}

// BalonGetir(bil): one row of tab badges for the record's account: basket
// lines, new stock, campaign stock (0 for customer type 4), announcements and
// open order balances.
CallResult balonGetir(CallContext& ctx, const std::vector<nlohmann::json>& in) {
  const int carino = accountOf(ctx, recordArg(in, 0));
  const bool campaigns = sessionOf(ctx).musteriTipi != 4;
  return tableResult(store::tabBadges(ctx.db, carino, campaigns));
}

}  // namespace

KORVENA_METHOD(CariAra, cariAra);
KORVENA_METHOD(CariSepetVer, cariSepetVer);
KORVENA_METHOD(SepetSayisi, sepetSayisi);
KORVENA_METHOD(TusSonuclariVer, tusSonuclariVer);
KORVENA_METHOD(MobilCariBilgisiGetir, mobilCariBilgisiGetir);
KORVENA_METHOD(BalonGetir, balonGetir);

}  // namespace korvena::server
