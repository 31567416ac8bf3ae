// What the client knows about this computer and its user (machine identifier,
// names, addresses, folders) and URL encoding. Free functions without state;
// safe to call from any thread.
#pragma once

#include <functional>

#include <QByteArray>
#include <QList>
#include <QString>

#include <string>

// The deployment's replacement of particular disk serials by one fixed machine
// identifier. A rule with an empty serial or an empty replacement never applies.
struct MachineIdReplacement {
  QString serial1;
  QString serial2;
  QString replacement;
};

// MAC address ("AA-BB-CC-DD-EE-FF") of the first network adapter, in a stable
// order (physical adapters first, then by name; loopback and adapters without a
// hardware address left out), whose address is not all zero. Empty when no
// adapter answers; "00-00-00-00-00-00" when every adapter that answers has a
// zero address.
QString MacAdresiAl();
// The choice over adapters given in enumeration order: each item is an adapter's
// 6-byte hardware address, any other length stands for an adapter that gave no
// answer. The walk stops at the first adapter whose text is not the zero
// address, including one that left the text empty.
QString MacAdresiAl(const QList<QByteArray>& adapters);

// Serial number of the first physical disk, upper case, read from the device
// files under `root` (sysfs and the udev database); empty when none can be read.
QString DiskSeriNoAl(const QString& root = QStringLiteral("/"));

// The machine identifier: the trimmed disk serial, or when that is empty the
// trimmed MAC address; every blank removed; then the deployment's replacement.
QString BilgisayarIdAl(const MachineIdReplacement& rule);
// The same with the two sources given (tests, tools).
QString BilgisayarIdAl(const MachineIdReplacement& rule, const std::function<QString()>& diskSerial,
                       const std::function<QString()>& macAddress);

QString BilgisayarAdiAl();  // host name; empty when unknown
QString KullaniciAdiAl();   // operating-system user name; empty when unknown
// First IPv4 address of a non-loopback adapter that is up (same adapter order
// as MacAdresiAl); "127.0.0.1" when there is none.
QString IcIpAl();

// One GET of the address-echo page at `url` (http or https) with the time-outs
// and user agent of DisIpAl. False when no successful answer came; `body` is
// then empty. Blocks: call it from a worker.
bool AdresSayfasiIste(const QString& url, std::string& body);
// The IPv4 address an echo page answered (trimmed), or empty when the body is
// not exactly one dotted IPv4 address.
QString IpMetniAl(const std::string& body);

// This computer's external IPv4 address as the address-echo page at `url` sees
// it (trimmed body). Empty on any failure, including a body that is not an IPv4
// address. Blocks for up to 15 s to connect and 1.5 s per read: call it from a
// worker.
QString DisIpAl(const QString& url);
// The same with the deployment's address-echo page.
QString DisIpAl();

// Per-user data folder ".../korvena" under the user's configuration folder,
// created if missing; no trailing separator.
QString AyarKlasoruAl();
// The user's documents folder.
QString BelgelerKlasoruAl();

// Percent-encodes the path, document and query of a complete URL, keeping
// scheme and host. Encoded: bytes 0..32, bytes 128 and up (UTF-8), and
// * < > # % " { } | \ ^ [ ] `, plus '+' outside the query; as "%XX" upper case.
QString UrlKodla(const QString& url);
