// The mail window "Mail Gönder": a subject line and a message the order server
// sends to the seller with the account's details. The send runs on a worker on
// the window's own connection; meanwhile "Gönder" is disabled and the window
// does not close. It stays open after a send for another one.
#pragma once

#include <memory>

#include <QDialog>
#include <QStringList>

#include "protocol/baglantiu.h"

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace korvena {
class Connection;
}

namespace korvena::documents {

// Lines in comma-text form: joined by commas; a line holding a blank, a comma,
// a double quote or a control character is enclosed in double quotes with its
// double quotes doubled.
QString VirgulluMetin(const QStringList& satirlar);

class Tmailform : public QDialog {
  Q_OBJECT
 public:
  Tmailform(const baglantiu::TSonucBilgisi& bilgi, const korvena::Connection& bagc, QWidget* parent = nullptr);
  ~Tmailform() override;

  // The window for the signed-in record and the main connection; the caller
  // shows it modally.
  static std::unique_ptr<Tmailform> Ac(QWidget* owner, const baglantiu::TSonucBilgisi& bilgi,
                                       const korvena::Connection& bagc);

  QLineEdit* baslik = nullptr;     // "Konu:"
  QPlainTextEdit* konu = nullptr;  // "Mail:"
  QPushButton* Button1 = nullptr;  // "Gönder"
  QPushButton* Button2 = nullptr;  // "Kapat"

  void Button1Click();  // checks, then sends on a worker
  void Button2Click();  // closes unless a send runs
  bool gonderiliyor() const { return gonderiliyor_; }

 signals:
  // A send ended (after its message was answered).
  void gonderimBitti(bool basarili);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  baglantiu::TSonucBilgisi Bilgim;
  std::shared_ptr<korvena::Connection> con;
  bool gonderiliyor_ = false;
};

}  // namespace korvena::documents
