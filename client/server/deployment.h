// The values that differ from one installation to another: server addresses,
// web addresses, the update key and the machine identifier replacement. Read
// from the INI file "korvena.conf" (UTF-8):
//
//   [sunucu]      genel_adres, ic_adres, port, tls, ca_sertifikasi
//   [web]         genel_kok, ic_kok, ip_sayfasi, program_indirme, paket_indirme, urun_sitesi
//   [guncelleme]  acik_anahtar         (Ed25519, 32 bytes as base64 or hex)
//   [bilgisayar]  disk_seri_1, disk_seri_2, yerine_kimlik
//   [satici]      ad, adres, telefon   (the seller as the sign-in window shows it)
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "client/server/utils.h"

struct DeploymentSettings {
  QString publicServer = QStringLiteral("127.0.0.1");    // the seller's public order server
  QString internalServer = QStringLiteral("127.0.0.1");  // the same seen from inside the seller's network
  int port = 9090;
  bool tls = false;
  QString caCertFile;       // PEM file of trusted certificates; empty: the system's
  QString publicWebRoot;    // root address of the seller's public web server
  QString internalWebRoot;  // root address of the seller's internal web server
  QString addressEchoUrl;   // page answering the caller's external IPv4 address (ip.php)
  QString downloadUrl;      // the program installer (Windows)
  QString packageUrl;       // the Debian package (Linux); empty: /deb/korvena.deb on downloadUrl's server
  QString productWebSite;
  QString updatePublicKey;  // as written in the file
  QString diskSerial1;      // disk serials replaced by replacementId in the machine identifier
  QString diskSerial2;
  QString replacementId;
  // The seller's lines of the sign-in window; "\n" in a value starts a new
  // line. Empty: the window shows none (the program carries no company data).
  QString sellerName;
  QString sellerAddress;
  QString sellerPhone;

  QString sourcePath;       // the file the values came from; empty: defaults
  QStringList problems;     // values of the file that were refused (Turkish), defaults kept

  MachineIdReplacement machineIdReplacement() const { return {diskSerial1, diskSerial2, replacementId}; }
  // The update key's 32 bytes; empty when it is missing or malformed.
  QByteArray updatePublicKeyBytes() const;

  // The first file that exists of: $KORVENA_CONFIG, korvena.conf beside the
  // executable, the user's configuration folder (korvena/korvena.conf), the
  // system's (/etc/korvena/korvena.conf; client/platform/folders.h). Defaults
  // when there is none.
  static DeploymentSettings load();
  // The values of one file; defaults (and a problem) when it cannot be read.
  static DeploymentSettings load(const QString& path);
  static QStringList searchPaths();

  // Writes every value to `path` (parent folders created). False on failure.
  bool save(const QString& path) const;
};
