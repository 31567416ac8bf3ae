// Transfer objects of the sign-in unit: the sign-in record, the footer of an
// order and the order counts by state.
#pragma once

#include <string>

#include "protocol/transfer.h"

namespace baglantiu {

// The sign-in record: the signed-in user, the customer account acted for, the
// seller's representative and the computer. Callers pass copies of it.
#define KORVENA_TSONUCBILGISI_FIELDS(X) \
  X(std::string, BILGISAYARID, {})      \
  X(std::string, SaticiMail, {})        \
  X(int, Sirano, 0)                     \
  X(std::string, CariAdi, {})           \
  X(std::string, SIFRE, {})             \
  X(int, SaticiNo, 0)                   \
  X(int, CARINO, 0)                     \
  X(int, AKTIF, 0)                      \
  X(std::string, Kullanicimail, {})     \
  X(std::string, ADI, {})               \
  X(std::string, SaticiTelefon, {})     \
  X(std::string, carikod, {})           \
  X(bool, Varmi, false)                 \
  X(std::string, SaticiAdi, {})         \
  X(std::string, BilgiSayarAdi, {})     \
  X(std::string, Disip, {})             \
  X(std::string, Icip, {})              \
  X(std::string, BilgisayarKullanici, {}) \
  X(int, MusteriTipi, 1)                \
  X(int, Version, 1)
KORVENA_TRANSFER_OBJECT(baglantiu, TSonucBilgisi, KORVENA_TSONUCBILGISI_FIELDS)

// The footer of one order, shown under its lines. KargoTakipNo (the cargo's
// tracking number the back office gives) follows the original fields, so an
// older peer reads the rest as before and leaves it empty.
#define KORVENA_TSIPARISDIPAYRINTI_FIELDS(X) \
  X(std::string, SizinMesaj, {})             \
  X(std::string, Durumu, {})                 \
  X(std::string, Veren, {})                  \
  X(std::string, Kargo, {})                  \
  X(std::string, BizimMesaj, {})             \
  X(std::string, TeslimCinsi, {})            \
  X(std::string, KargoCinsi, {})             \
  X(std::string, SaticiNotu, {})             \
  X(std::string, KargoTakipNo, {})
KORVENA_TRANSFER_OBJECT(baglantiu, TSiparisDipAyrinti, KORVENA_TSIPARISDIPAYRINTI_FIELDS)

// Counts of a customer's orders by state.
#define KORVENA_TTUSSONUCLARI_FIELDS(X) \
  X(int, Alindi, 0)                     \
  X(int, Onaylandi, 0)                  \
  X(int, ParcaliHazirlandi, 0)          \
  X(int, SevkEdildi, 0)                 \
  X(int, Hazirlandi, 0)                 \
  X(int, Goruldu, 0)
KORVENA_TRANSFER_OBJECT(baglantiu, TTusSonuclari, KORVENA_TTUSSONUCLARI_FIELDS)

}  // namespace baglantiu
