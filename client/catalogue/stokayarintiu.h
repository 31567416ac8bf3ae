// The stock detail window: identification, picture, prices and the quantity
// of a basket add or change. It talks to nobody: the caller fills it, shows it
// modally and reads the result, the quantity text and the unit price.
#pragma once

#include <cstdint>

#include <QByteArray>
#include <QDialog>
#include <QImage>
#include <QLineEdit>
#include <QSpinBox>

#include <optional>

class QFormLayout;
class QIODevice;
class QLabel;

namespace korvena {
class CallError;
class Connection;
class TParcaliTus;
class Table;
}  // namespace korvena

namespace korvena::catalogue {

// A money field: holds a double and shows it as "#,###,##0.00" (also while
// focused). Typed text is read back with the user's separators.
class TParaAlani : public QLineEdit {
  Q_OBJECT
 public:
  explicit TParaAlani(QWidget* parent = nullptr);
  double value() const { return value_; }
  void setValue(double v);
  // Shows no amount (value 0) until the next setValue.
  void bosalt();

 protected:
  void focusOutEvent(QFocusEvent* event) override;

 private:
  double value_ = 0;
  bool bos_ = false;
};

// The quantity box: a whole-number spin box whose text is never replaced
// behind the user's back. Text that is not a whole number within the range
// stays as typed (no silent return to the last good value); value() then
// keeps the last good number and gecerli() tells the two apart.
class TAdetKutusu : public QSpinBox {
  Q_OBJECT
 public:
  explicit TAdetKutusu(QWidget* parent = nullptr);
  // Whether the text is a whole number within the range.
  bool gecerli() const;
  // The typed quantity, when the text is one.
  std::optional<int> adet() const;

  QValidator::State validate(QString& input, int& pos) const override;
  void fixup(QString& input) const override;
  void stepBy(int steps) override;

 signals:
  // Every change of the text, typed or set.
  void metinDegisti(const QString& text);

 protected:
  void focusOutEvent(QFocusEvent* event) override;
};

class Tstokayarinti : public QDialog {
  Q_OBJECT
 public:
  explicit Tstokayarinti(QWidget* parent = nullptr);

  QLabel* barkod = nullptr;
  QLabel* adi = nullptr;
  QLabel* finishkod = nullptr;
  QLabel* marka = nullptr;
  QLabel* model = nullptr;
  // The item's other numbers, one line per kind ("OEM No: a, b"); hidden
  // while there are none (setCaprazNumaralar).
  QLabel* caprazlar = nullptr;
  QLabel* Image1 = nullptr;
  TAdetKutusu* adet = nullptr;
  QLabel* adetUyari = nullptr;  // shown while the quantity is not acceptable
  QLabel* Label2 = nullptr;       // "Fiyat:" unless the caller sets another
  QLabel* indirimoran = nullptr;  // "İndirim:" unless the caller sets another
  TParaAlani* birimfiyat = nullptr;
  TParaAlani* indtutar = nullptr;
  TParaAlani* kdvdahiltutar = nullptr;
  TParaAlani* geneltutar = nullptr;
  korvena::TParcaliTus* ParcaliTus1 = nullptr;  // "Sipariş ekle"
  korvena::TParcaliTus* ParcaliTus2 = nullptr;  // "Vazgeç"

  // VAT-inclusive unit price of the total shown on opening.
  double kdvlifiyat = 0;

  // Lists the rows of CaprazNoVer (TUR, TURADI, NO) grouped by kind, in the
  // order they come; an empty table hides the list.
  void setCaprazNumaralar(const korvena::Table& numaralar);

  // Shows `picture` scaled into the picture area; a null image shows none.
  void setResim(const QImage& picture);
  const QImage& resim() const { return resim_; }
  // True while StokResmiGetir's call for this window runs.
  bool resimBekleniyor() const { return resimBekleniyor_; }
  void setResimBekleniyor(bool on) { resimBekleniyor_ = on; }
  // The connection message of a call of this window: shown once, by the
  // first call that did not reach the server (picture and numbers alike).
  void baglantiHatasiBildir(const korvena::CallError& hata);

 protected:
  void showEvent(QShowEvent* event) override;
  // Confirms only an acceptable quantity; otherwise says why and keeps the
  // window open with the text as typed.
  void accept() override;
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FormShow();
  void FormActivate();
  void adetChange();
  void birimfiyatKeyUp();
  void olcekle();
  void cagrilarBitti();

  QImage resim_;
  bool resimBekleniyor_ = false;
  bool baglantiHatasiBildirildi_ = false;
  QFormLayout* ust_ = nullptr;  // the identification rows
};

// Copies a picture stream in blocks of 1024 bytes, stopping after the first
// read that returns fewer.
QByteArray resimKopyala(QIODevice& kaynak);

// The picture of an announced length from its stream: none when the length is
// 0 or the copied bytes are not exactly that many (no message); bytes that are
// not a JPEG picture give `hata` ("type: text") and no picture.
QImage resimCoz(QIODevice& kaynak, std::int64_t boy, QString* hata);

// Fetches the stock's picture on a worker (korvena::call over a clone of
// `bagc`, BaglantiAc's retries) and puts it into the window when it arrives;
// returns at once, so the window opens and answers meanwhile. A server not
// reached gives the connection message (once for the window); errors of the call or the decoding are
// shown in a plain message box and the window then has no picture. Nothing
// happens once the window is gone.
void StokResmiGetir(const korvena::Connection& bagc, int stokno, Tstokayarinti& pencere);

// Fetches the stock's cross-reference numbers (CaprazNoVer) on a worker
// (WindowCalls of the window over a clone of `bagc`, BaglantiAc's retries):
// returns at once, the window disabled with its busy indicator until they
// arrive; closing the window cancels the call. A server not reached gives the
// connection message (once for the window, see baglantiHatasiBildir); on a
// refusal the list stays hidden, without a message.
void CaprazNumaralariGetir(const korvena::Connection& bagc, int stokno, Tstokayarinti& pencere);

}  // namespace korvena::catalogue
