/*
 * Keeps the login window's remembered user name and "remember me" flag in a small INI-style file,
 * and hands passwords to the platform credential store. The reader and the writer share the same
 * line helpers: readLines splits the file, sectionOf spots headers and isKeyLine splits key=value
 * lines, with names compared case-insensitively. The writer rewrites the whole file through
 * QSaveFile and changes only the first matching section.
 */
#include "client/signin/signin_settings.h"

#include <QFile>
#include <QFileInfo>
#include <QDir>
#include <QSaveFile>
#include <QStringList>

#include "client/platform/credentials.h"
#include "client/server/utils.h"

namespace {

// Section and key names are matched case-insensitively through same(); kService is the
// credential-store service name for every user.
const QString kSection = QStringLiteral("kullanici");
const QString kIsim = QStringLiteral("isim");
const QString kHatirla = QStringLiteral("hatırla");
const QString kSifre = QStringLiteral("sifre");
const QString kService = QStringLiteral("Korvena B2B");

bool same(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// "[name]" gives name; anything else an empty text.
QString sectionOf(const QString& line) {
  const QString t = line.trimmed();
  // "[]" or "[ ]" gives an empty name, so the caller treats that line as an ordinary line, not a
  // header.
  if (t.size() >= 2 && t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']')))
    return t.mid(1, t.size() - 2).trimmed();
  return {};
}

bool isKeyLine(const QString& line, QString& key, QString& value) {
  const QString t = line.trimmed();
  // Blank lines and lines starting with ';' or '#' are comments, never keys.
  if (t.isEmpty() || t.startsWith(QLatin1Char(';')) || t.startsWith(QLatin1Char('#'))) return false;
  const qsizetype eq = t.indexOf(QLatin1Char('='));
  // eq <= 0 rejects a line without '=' (-1) and also one whose key would be empty ("=x" gives 0).
  if (eq <= 0) return false;
  key = t.left(eq).trimmed();
  value = t.mid(eq + 1).trimmed();
  return true;
}

QStringList readLines(const QString& path) {
  QFile f(path);
  // A missing or unreadable file reads as no lines, so the writer then starts a new file.
  if (!f.open(QIODevice::ReadOnly)) return {};
  QString text = QString::fromUtf8(f.readAll());
  if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  QStringList lines = text.split(QLatin1Char('\n'));
  // A final newline leaves an empty last piece; dropping it keeps each rewrite from adding one
  // more blank line.
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  return lines;
}

// "0" and "false" give false, any other integer gives true ("2" gives true), "true" gives true,
// and anything else ("yes") gives none, which the reader turns into true.
std::optional<bool> parseBool(const QString& text) {
  const QString t = text.trimmed().toLower();
  if (t == u"0" || t == u"false") return false;
  bool ok = false;
  const int n = t.toInt(&ok);
  if (ok) return n != 0;
  if (t == u"true") return true;
  return std::nullopt;
}

// One line value: no line breaks can enter the file.
QString oneLine(QString s) {
  s.replace(QLatin1Char('\r'), QLatin1Char(' '));
  s.replace(QLatin1Char('\n'), QLatin1Char(' '));
  return s;
}

}  // namespace

QString GirisAyarDosyasi() { return AyarKlasoruAl() + QStringLiteral("/ayar.ini"); }

GirisAyarlari GirisAyarlariOku(const QString& path) {
  GirisAyarlari a;
  // dosyaVar stays false only when path is not a regular file; an existing empty file gives true
  // with the defaults.
  if (!QFileInfo(path).isFile()) return a;
  a.dosyaVar = true;
  QString section;
  for (const QString& line : readLines(path)) {
    if (const QString s = sectionOf(line); !s.isEmpty()) {
      section = s;
      continue;
    }
    QString key, value;
    if (!same(section, kSection) || !isKeyLine(line, key, value)) continue;
    // A key repeated in the same or a later [kullanici] section overrides the earlier value, so
    // the last one wins.
    if (same(key, kIsim)) a.isim = value;
    else if (same(key, kHatirla)) a.hatirla = parseBool(value).value_or(true);
  }
  return a;
}

bool GirisAyarlariYaz(const QString& path, const QString& isim, bool hatirla) {
  const QStringList old = readLines(path);
  const QString isimLine = kIsim + QLatin1Char('=') + oneLine(isim);
  const QString hatirlaLine = kHatirla + (hatirla ? QStringLiteral("=1") : QStringLiteral("=0"));

  QStringList out;
  QString section;
  // inOurs marks being inside the first [kullanici] section; wroteIsim and wroteHatirla make each
  // key appear once there, replacing its first occurrence in place and dropping later duplicates.
  bool inOurs = false, sawSection = false, wroteIsim = false, wroteHatirla = false;
  auto closeOurs = [&] {
    if (!inOurs) return;
    // Missing keys go at the end of the section, before its trailing blank lines.
    qsizetype at = out.size();
    while (at > 0 && out[at - 1].trimmed().isEmpty()) --at;
    // Example: "[kullanici]", "isim=a", "" followed by "[diger]" gives at = 2, so the hatırla line
    // lands after "isim=a" and before the blank line.
    if (!wroteIsim) out.insert(at++, isimLine);
    if (!wroteHatirla) out.insert(at++, hatirlaLine);
    wroteIsim = wroteHatirla = true;
    inOurs = false;
  };
  for (const QString& line : old) {
    if (const QString s = sectionOf(line); !s.isEmpty()) {
      closeOurs();
      section = s;
      inOurs = same(s, kSection) && !sawSection;
      if (inOurs) sawSection = true;
      out << line;
      continue;
    }
    QString key, value;
    if (inOurs && isKeyLine(line, key, value)) {
      // A sifre line in our section is skipped, so a rewritten file never keeps a password.
      if (same(key, kSifre)) continue;
      if (same(key, kIsim)) {
        if (!wroteIsim) out << isimLine;
        wroteIsim = true;
        continue;
      }
      if (same(key, kHatirla)) {
        if (!wroteHatirla) out << hatirlaLine;
        wroteHatirla = true;
        continue;
      }
    } else if (same(section, kSection) && isKeyLine(line, key, value) && same(key, kSifre)) {
      continue;  // a repeated section of an older file
    }
    out << line;
  }
  closeOurs();
  // With no [kullanici] section at all, a new one holding both keys is appended after every old
  // line.
  if (!sawSection) out << QLatin1Char('[') + kSection + QLatin1Char(']') << isimLine << hatirlaLine;

  QDir().mkpath(QFileInfo(path).absolutePath());
  QSaveFile f(path);
  if (!f.open(QIODevice::WriteOnly)) return false;
  // Lines are joined with CRLF and end with one; commit() replaces the old file only when every
  // write succeeded.
  f.write(out.join(QStringLiteral("\r\n")).toUtf8() + "\r\n");
  return f.commit();
}

namespace SifreDeposu {

void Oku(const QString& kullanici, QObject* context, std::function<void(std::optional<QString>)> done) {
  // An empty user name answers at once, on the calling thread, with no password and without
  // touching the store.
  if (kullanici.isEmpty()) {
    done(std::nullopt);
    return;
  }
  korvena::platform::readSecret(kService, kullanici, context, std::move(done));
}

void Yaz(const QString& kullanici, const QString& sifre) {
  // Yaz and Sil ignore an empty user name, so nothing is stored or removed under an empty key.
  if (kullanici.isEmpty()) return;
  korvena::platform::writeSecret(kService, kullanici, sifre);
}

void Sil(const QString& kullanici) {
  if (kullanici.isEmpty()) return;
  korvena::platform::deleteSecret(kService, kullanici);
}

}  // namespace SifreDeposu
