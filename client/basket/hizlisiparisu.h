// The quick order window "Hızlı Sipariş": a list of part numbers and
// quantities, pasted into the box or taken from a file with "Dosyadan Al",
// matched on the server against the stock's codes, OEM numbers and barcodes,
// reviewed in a grid (a row per line: found, several candidates to choose
// from, not found to correct and match again) and added to the basket with
// "Sepete Ekle" in one call, priced by the server.
//
// The column choice "Sütun Seçimi" opens for a file, and for pasted text of
// more than two columns, with the columns guessed.
#pragma once

#include <functional>
#include <vector>

#include <QDialog>

#include "client/basket/quick_order_list.h"
#include "client/basket/basket_service.h"
#include "protocol/table.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;

namespace korvena {
class Grid;
class Session;
}  // namespace korvena

namespace korvena::basket {

// The choice of the code and quantity columns of a file or pasted table, over
// a preview of its first rows.
class TSutunSecimi : public QDialog {
  Q_OBJECT
 public:
  TSutunSecimi(const HucreSatirlari& satirlar, const SutunSecimi& tahmin, QWidget* parent = nullptr);

  SutunSecimi secim() const;

  korvena::Grid* onizleme = nullptr;
  QComboBox* kodSutunu = nullptr;
  QComboBox* miktarSutunu = nullptr;  // first item: no quantity column
  QCheckBox* baslikSatiri = nullptr;  // "İlk satır başlık"
  QPushButton* tamam = nullptr;
  QPushButton* vazgec = nullptr;

 private:
  korvena::Table tablo_;
};

// Spreadsheet column letters: 0 -> "A", 26 -> "AA".
QString sutunHarfi(int sutun);

class THizliSiparis : public QDialog {
  Q_OBJECT
 public:
  explicit THizliSiparis(korvena::Session& session, QWidget* parent = nullptr);
  ~THizliSiparis() override;

  // The review rows: SEC, SIRA (line in the list), GIRILENKOD, SONUC (0 not
  // found, 1 found, 2 several), ESLESME (its text), ADAY (candidates), the
  // matched item's STOKNO (0 while none), FINISHKOD, ADI, MARKA, DURUM, RESIM,
  // FIYAT, KAMPFIYAT, K, INDIRIMYAZI, NETFIYAT, KDV, and MIKTAR with the line
  // amounts TUTAR, INDIRIMTUTAR, NETTUTAR.
  korvena::Table satirlar;

  QPlainTextEdit* listeMemo = nullptr;
  QPushButton* DosyadanAl = nullptr;   // "Dosyadan Al"
  QPushButton* Eslestir = nullptr;     // "Eşleştir"
  QPushButton* Temizle = nullptr;      // "Temizle"
  QLabel* ozetEtiketi = nullptr;       // "30 satır: 26 bulundu, ..."
  korvena::Grid* sonucGrid = nullptr;
  QLineEdit* kodDuzelt = nullptr;      // the current row's code, to correct
  QPushButton* YenidenEslestir = nullptr;  // "Yeniden Eşleştir"
  QComboBox* adayCombo = nullptr;      // the current row's candidates
  QSpinBox* miktarSpin = nullptr;      // the current row's quantity, 1..10000
  QPushButton* HepsiniSec = nullptr;   // "Hepsini Seç"
  QPushButton* SecimleriKaldir = nullptr;  // "Seçimleri Kaldır"
  QLabel* aratoplaml = nullptr;
  QLabel* indiriml = nullptr;
  QLabel* nettutarl = nullptr;
  QLabel* vergil = nullptr;
  QLabel* geneltoplaml = nullptr;
  QPushButton* SepeteEkle = nullptr;   // "Sepete Ekle"
  QPushButton* Kapat = nullptr;        // "Kapat"

  // Lines the last "Sepete Ekle" put into the basket (0: none yet).
  int eklenenSatir() const { return eklenen_; }

  void DosyadanAlClick();
  // Reads `yol` into the box through the column choice and matches the list;
  // false when the file could not be read or the choice was cancelled.
  bool dosyaYukle(const QString& yol);
  void EslestirClick();
  void YenidenEslestirClick();
  void SepeteEkleClick();
  // Selects (1) or clears (0) every row that has an item.
  void hepsiniSec(int secim);
  // Toggles a row's selection; a row without an item cannot be selected.
  void secimDegistir(int row);
  // Chooses candidate `index` of a row with several.
  void adaySec(int row, int index);
  void miktarDegistir(int row, int miktar);
  void toplamlariHesapla();

  // Replaces the open-file dialog of "Dosyadan Al" (empty answer: cancelled);
  // an empty function restores it. For tests.
  static void setDosyaSorusu(std::function<QString(QWidget* parent)> soru);

 signals:
  // A modal window is about to be shown (tests, screenshots).
  void sutunSecimiAcilacak(TSutunSecimi* pencere);

 protected:
  // Return presses the focused button only: Return in the code box matches
  // again and must not add to the basket.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  struct Aday {
    std::vector<korvena::Value> hucreler;  // by kStokAlanlari
    QString metin;                         // the combo's text
    QString yerine;                        // the server's note of a replaced code ("A yerine B"); empty: none
  };

  void kur();
  void yerlestir();
  void satirGoster(int row);
  // Matches `liste` and shows its rows (all of the list replaced).
  void listeyiEslestir(const Liste& liste);
  std::optional<korvena::Table> eslestir(const std::string& metin);
  // The candidates of each code, from the server's answer.
  std::vector<std::vector<Aday>> adaylariOku(const korvena::Table& cevap, std::size_t kodSayisi) const;
  void satiraYaz(int row, const std::vector<Aday>& adaylar);
  void stokYaz(int row, const Aday* aday);
  void tutarYaz(int row);
  void ozetYaz();

  korvena::Session& session_;
  BasketService servis_;
  std::vector<std::vector<Aday>> adaylar_;  // by table row
  int eklenen_ = 0;
  bool gosteriliyor_ = false;  // the edit strip is being filled
};

}  // namespace korvena::basket
