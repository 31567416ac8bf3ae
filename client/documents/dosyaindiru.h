// The program update window: downloads the new version named by the
// deployment settings (client/platform/installer.h: the Debian package on
// Linux, the installer KorvenaSetup.exe on Windows), checks it, has the system
// install it (Linux: apt-get under pkexec; Windows: the installer with
// "/S", silent) and ends the program. It never returns control to the login.
//
// The check: the answer must be HTTP 200, and the file must carry a valid
// Ed25519 signature (the download address + ".sig": 64 bytes, raw or as base64
// or hex text) by the deployment's update key. A failed check, transfer or
// installation shows "Hata Oluştu !\r\nHata: " with the reason and ends the
// program; a file that failed the check is neither kept nor installed.
#pragma once

#include <QByteArray>
#include <QDialog>
#include <QString>

#include "client/server/deployment.h"

class QLabel;
class QNetworkAccessManager;
class QNetworkReply;
class QProgressBar;

namespace korvena::documents {

class Tdosyaindir : public QDialog {
  Q_OBJECT

 public:
  explicit Tdosyaindir(const DeploymentSettings& ayarlar, QWidget* parent = nullptr);
  ~Tdosyaindir() override;

  // Message with the server's version and the program's own; download address.
  void Yeni(int version);

  // Where the verified file is written: the local application-data folder.
  static QString KurulumDosyasi();

  QLabel* mesaj = nullptr;
  QLabel* bilgi = nullptr;
  QProgressBar* ilerleme = nullptr;

  // Progress of the transfer (also the network's progress signal).
  void IlerlemeGoster(qint64 okunan, qint64 toplam);

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void Basla();
  void ProgramGeldi(QNetworkReply* reply);
  void ImzaGeldi(QNetworkReply* reply);
  void Hata(const QString& neden);
  QNetworkReply* indir(const QString& adres);

  DeploymentSettings ayarlar_;
  QString adres_;
  bool basladi = false;
  QByteArray program_;
  QNetworkAccessManager* ag_ = nullptr;
};

}  // namespace korvena::documents
