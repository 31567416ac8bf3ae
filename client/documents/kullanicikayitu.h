// The request window: a new-user request ("B2B İstek Formu") or a password
// change request ("Şifre Değiştirme İsteği", filled in from the account). The
// server turns it into a request mail for the seller's staff (MailGonserCari);
// a typed password is kept there only as a hash and never written into a mail.
// Every call runs on the user interface thread on the window's own connection.
#pragma once

#include <memory>

#include <QDialog>

#include "protocol/baglantiu.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace korvena {
class Connection;
}

namespace korvena::documents {

enum class TIstek { tyeni, teski };

class Tkullanicikayit : public QDialog {
  Q_OBJECT
 public:
  Tkullanicikayit(const baglantiu::TSonucBilgisi& bilgi, const korvena::Connection& bagc, QWidget* parent = nullptr);
  ~Tkullanicikayit() override;

  // The password change request, filled in from the account.
  static std::unique_ptr<Tkullanicikayit> Ac(QWidget* owner, const baglantiu::TSonucBilgisi& bilgi,
                                             const korvena::Connection& bagc);
  // The new-user request, all boxes empty.
  static std::unique_ptr<Tkullanicikayit> Yeni(QWidget* owner, const baglantiu::TSonucBilgisi& bilgi,
                                               const korvena::Connection& bagc);

  TIstek durum = TIstek::tyeni;
  QString idsi() const { return _idsi; }

  QLabel* bilgisayarId = nullptr;  // "Bilgisayar ID: ..."
  QLineEdit* firmaadi = nullptr;
  QLineEdit* adres1 = nullptr;
  QLineEdit* adres2 = nullptr;
  QLineEdit* ilce = nullptr;
  QLineEdit* sehir = nullptr;
  QLineEdit* telefon = nullptr;
  QLineEdit* fax = nullptr;
  QLineEdit* vd = nullptr;
  QLineEdit* vn = nullptr;
  QLineEdit* yetkili = nullptr;
  QLineEdit* kullaniciadi = nullptr;
  QLineEdit* sifre = nullptr;
  QLineEdit* mail = nullptr;
  QLineEdit* kargoambar = nullptr;
  QPushButton* Button2 = nullptr;  // "Gönder"
  QPushButton* Button1 = nullptr;  // "Kapat"

  void Button2Click();  // checks, then sends
  void Button1Click();  // closes

 private:
  void hesaptanDoldur();

  QString _idsi;
  std::unique_ptr<korvena::Connection> con;
  baglantiu::TSonucBilgisi Bilgim;
};

}  // namespace korvena::documents
