// What identifies this computer and its user: the disk serial, the network
// adapters (for the MAC and the internal address), the host and user names.
// The choices made over them (client/server/utils.h: MacAdresiAl,
// BilgisayarIdAl, IcIpAl) are the same on every system.
#pragma once

#include <QList>
#include <QNetworkInterface>
#include <QString>

namespace korvena::platform {

// Serial number of the first physical (not virtual, not removable) disk, upper
// case, read from the device files under `root`; empty when none can be read.
QString diskSerial(const QString& root = QStringLiteral("/"));

// The network adapters without loopback, in an order that does not change
// between runs: those backed by a physical device first, then by name.
QList<QNetworkInterface> networkAdapters();

// Host name; empty when unknown.
QString hostName();
// The operating-system user running the program; empty when unknown.
QString userName();

}  // namespace korvena::platform
