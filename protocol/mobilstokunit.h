// Transfer objects of the stock unit: stock items, basket lines, the customer
// card and the opening screens, with their lists. A list is a plain vector that
// owns its items.
#pragma once

#include <string>
#include <vector>

#include "protocol/transfer.h"

namespace mobilstokunit {

using korvena::TDate;

// One stock item with its prices for a customer.
#define KORVENA_TMOBILSTOK_FIELDS(X)   \
  X(int, StokNo, 0)                    \
  X(int, ResimVar, 0)                  \
  X(std::string, Resim, {})            \
  X(int, Yeni, 0)                      \
  X(std::string, Departman, {})        \
  X(double, VerilenSiparis, 0.0)       \
  X(std::string, AltGrup, {})          \
  X(int, Durum, 0)                     \
  X(std::string, Renk, {})             \
  X(std::string, Birim, "ADET")        \
  X(double, KDV, 18.0)                 \
  X(double, AlinanSiparis, 0.0)        \
  X(double, Isk2, 0.0)                 \
  X(std::string, AnaGrup, {})          \
  X(std::string, Kod, {})              \
  X(double, Isk3, 0.0)                 \
  X(double, ListeFiyati, 0.0)          \
  X(std::string, Beden, {})            \
  X(double, NetFiyat, 0.0)             \
  X(double, Isk1, 0.0)                 \
  X(double, KDVliFiyat, 0.0)           \
  X(double, Isk4, 0.0)                 \
  X(std::string, OzelKod, {})          \
  X(int, Kampnayali, 0)                \
  X(std::string, Barkod, {})           \
  X(double, IndirimOran, 0.0)          \
  X(double, Kalan, 0.0)                \
  X(std::string, UreticiKod, {})       \
  X(double, KampanyaliFiyat, 0.0)      \
  X(std::string, OemNo, {})            \
  X(int, BarkodNo, 0)                  \
  X(std::string, PKod, {})             \
  X(std::string, DpKod, {})            \
  X(std::string, Adi, {})              \
  X(double, Fiyat, 0.0)
// Each X row gives a field's type, name and default. Here Birim starts as "ADET" and KDV as 18.0,
// while every other number starts at zero and every text empty. The first argument is the same
// unit name that prefixes the list names given at the end of this header.
KORVENA_TRANSFER_OBJECT(mobilstokunit, TMobilStok, KORVENA_TMOBILSTOK_FIELDS)

using TMobilStoklar = std::vector<TMobilStok>;

// One basket or order line with its stock, customer and amounts.
#define KORVENA_TMOBILSEPET_FIELDS(X)  \
  X(int, KARGOID, 0)                   \
  X(int, StokNo, 0)                    \
  X(TDate, TARIH, {})                  \
  X(int, SIRANO, 0)                    \
  X(std::string, CARIADI, {})          \
  X(TDate, VERILISTARIHI, {})          \
  X(int, Durum, 0)                     \
  X(double, MIKTAR, 0.0)               \
  X(int, VERENIDNO, 0)                 \
  X(double, NETTUTAR, 0.0)             \
  X(double, KDVLITUTAR, 0.0)           \
  X(double, KDV, 0.0)                  \
  X(int, AKTAR, 0)                     \
  X(std::string, SAAT, {})             \
  X(double, VERGITUTARI, 0.0)          \
  X(std::string, PKod, {})             \
  X(std::string, MODEL, {})            \
  X(double, INDIRIMTUTAR, 0.0)         \
  X(int, STOK_STOKNO, 0)               \
  X(double, BIRIMFIYAT, 0.0)           \
  X(int, SEC, 0)                       \
  X(std::string, OEM2, {})             \
  X(std::string, OEM3, {})             \
  X(std::string, AnaGrup, {})          \
  X(std::string, MARKA, {})            \
  X(std::string, VEREN, {})            \
  X(std::string, STOKADI, {})          \
  X(std::string, OEM1, {})             \
  X(int, CARINO, 0)                    \
  X(int, VERENSIRANO, 0)               \
  X(int, ACIKLAMA, 0)                  \
  X(double, INDIRIMORANI2, 0.0)        \
  X(std::string, OEM4, {})             \
  X(std::string, KUR, {})              \
  X(double, INDIRIMORANI3, 0.0)        \
  X(int, SIPARISNO, 0)                 \
  X(double, IDNO, 0.0)                 \
  X(std::string, OzelKod, {})          \
  X(std::string, DpKod, {})            \
  X(double, KURTL, 0.0)                \
  X(double, INDIRIMORANI1, 0.0)        \
  X(std::string, DIGERADI, {})         \
  X(std::string, Barkod, {})           \
  X(double, TUTAR, 0.0)                \
  X(std::string, URETICIKODU, {})      \
  X(double, Kalan, 0.0)                \
  X(std::string, FINISHKOD, {})        \
  X(std::string, CARIKOD, {})          \
  X(double, NETBIRIMFIYAT, 0.0)        \
  X(std::string, OemNo, {})            \
  X(int, TESLIMID, 0)                  \
  X(int, ResimVar, 0)                  \
  X(std::string, Resim, {})
// Unlike the stock item, a line's KDV defaults to 0.0, and every field starts at zero, an empty
// text or an empty TDate. TARIH and VERILISTARIHI are the only TDate fields. IDNO and MIKTAR are
// doubles while ACIKLAMA is an int, so values placed in them must fit those types.
KORVENA_TRANSFER_OBJECT(mobilstokunit, TMobilSepet, KORVENA_TMOBILSEPET_FIELDS)

using TMobilSepetler = std::vector<TMobilSepet>;

// A customer account's card, used to fill the request and mail forms.
#define KORVENA_TMOBILCARIBILGISI_FIELDS(X) \
  X(std::string, BILGISAYARID, {})          \
  X(std::string, SEHIR, {})                 \
  X(std::string, FAX1, {})                  \
  X(std::string, SATICIMAIL, {})            \
  X(std::string, SATICIADI, {})             \
  X(std::string, CARIADI, {})               \
  X(std::string, EMAIL, {})                 \
  X(std::string, VERGIDAIRESI, {})          \
  X(std::string, YETKILI, {})               \
  X(std::string, AltGrup, {})               \
  X(std::string, TEL2, {})                  \
  X(std::string, SIFRE, {})                 \
  X(std::string, GSM, {})                   \
  X(std::string, TEL1, {})                  \
  X(std::string, ADRES2, {})                \
  X(double, TLBORC, 0.0)                    \
  X(double, TLALACAK, 0.0)                  \
  X(std::string, ADRES1, {})                \
  X(std::string, ULKE, {})                  \
  X(std::string, AnaGrup, {})               \
  X(int, CARINO, 0)                         \
  X(double, TLBAKIYE, 0.0)                  \
  X(std::string, VERGINO, {})               \
  X(std::string, MAIL, {})                  \
  X(std::string, OzelKod, {})               \
  X(std::string, KULLANICIADI, {})          \
  X(std::string, SATICITELEFON, {})         \
  X(std::string, CARIKOD, {})               \
  X(std::string, FAX2, {})                  \
  X(std::string, ILCE, {})
// CARINO is the card's only int, and TLBORC, TLALACAK and TLBAKIYE are its only doubles; every
// other field is a string that starts empty. No vector alias or list name is declared for the
// card, unlike the stock item and the basket line.
KORVENA_TRANSFER_OBJECT(mobilstokunit, TMobilCariBilgisi, KORVENA_TMOBILCARIBILGISI_FIELDS)

// One opening screen or announcement item. Resim holds the JPEG bytes, each
// byte as two hexadecimal digits.
#define KORVENA_TACILISEKRAN_FIELDS(X) \
  X(int, SiraNo, 0)                    \
  X(std::string, Resim, {})            \
  X(std::string, Baslik, {})           \
  X(std::string, Arama, {})
KORVENA_TRANSFER_OBJECT(mobilstokunit, TAcilisEkran, KORVENA_TACILISEKRAN_FIELDS)

using TAcilisEkranlar = std::vector<TAcilisEkran>;

// The opening screens as one object holding an array.
#define KORVENA_TACILISEKRANLARIKI_FIELDS(X) X(std::vector<TAcilisEkran>, Ekranlar, {})
// The one field, Ekranlar, has type std::vector<TAcilisEkran>, the very type the alias
// TAcilisEkranlar names. The wrapper therefore holds the same list type as the bare list.
KORVENA_TRANSFER_OBJECT(mobilstokunit, TAcilisEkranlariki, KORVENA_TACILISEKRANLARIKI_FIELDS)

}  // namespace mobilstokunit

// These specialisations of korvena::TransferListName give each list alias its class name, written
// as unit then list, like the object names in the catalogue. They stand after mobilstokunit
// closes, because an explicit specialisation must be declared in a namespace that encloses the
// template's own, and mobilstokunit does not enclose korvena.
template <>
struct korvena::TransferListName<mobilstokunit::TMobilStoklar> {
  static constexpr std::string_view value = "mobilstokunit.TMobilStoklar";
};
// An alias is not a new type, so this specialisation is keyed to std::vector<TMobilSepet>, and any
// vector of basket lines gets this name.
template <>
struct korvena::TransferListName<mobilstokunit::TMobilSepetler> {
  static constexpr std::string_view value = "mobilstokunit.TMobilSepetler";
};
// Keyed to std::vector<TAcilisEkran>, the same type as TAcilisEkranlariki's Ekranlar field, so
// that field's type carries this list name too. A second specialisation for that vector type would
// be a redefinition.
template <>
struct korvena::TransferListName<mobilstokunit::TAcilisEkranlar> {
  static constexpr std::string_view value = "mobilstokunit.TAcilisEkranlar";
};
