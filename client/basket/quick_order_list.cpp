#include "client/basket/quick_order_list.h"

#include <algorithm>
#include <set>

#include <QRegularExpression>

#include "protocol/limits.h"

namespace korvena::basket {

namespace {

// Fields of a line split on `ayirici`; double quotes enclose a field that holds
// the separator ("" inside stands for one quote).
QStringList alanlar(const QString& satir, QChar ayirici) {
  QStringList out;
  QString alan;
  bool tirnak = false;
  for (qsizetype i = 0; i < satir.size(); ++i) {
    const QChar c = satir[i];
    if (tirnak) {
      if (c == QLatin1Char('"')) {
        if (i + 1 < satir.size() && satir[i + 1] == QLatin1Char('"')) {
          alan += c;
          ++i;
        } else {
          tirnak = false;
        }
      } else {
        alan += c;
      }
    } else if (c == QLatin1Char('"') && alan.trimmed().isEmpty()) {
      alan.clear();
      tirnak = true;
    } else if (c == ayirici) {
      out << alan.trimmed();
      alan.clear();
    } else {
      alan += c;
    }
  }
  out << alan.trimmed();
  return out;
}

// A number as a quantity cell might hold one, decimals and signs included.
bool sayiGibi(const QString& h) {
  static const QRegularExpression sayi(QStringLiteral("^[+-]?\\d+([.,]\\d+)?$"));
  return sayi.match(h.trimmed()).hasMatch();
}

// A quantity at the end of a line of blanks: any number (a decimal or a sign
// is then refused as a quantity), but not one with a leading zero, which is
// the last group of a code ("041").
bool sondakiMiktar(const QString& kelime) {
  static const QRegularExpression basSifir(QStringLiteral("^0\\d"));
  return sayiGibi(kelime) && !basSifir.match(kelime).hasMatch();
}

QStringList boslukluBol(const QString& satir) {
  const QString s = satir.trimmed();
  if (s.isEmpty()) return {};
  static const QRegularExpression genis(QStringLiteral("\\s{2,}"));
  if (s.contains(genis)) return s.split(genis);
  QStringList kelimeler = s.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  if (kelimeler.size() >= 2 && sondakiMiktar(kelimeler.last())) {
    const QString miktar = kelimeler.takeLast();
    return {kelimeler.join(QLatin1Char(' ')), miktar};
  }
  return {s};
}

bool bosSatir(const QStringList& s) {
  return std::all_of(s.begin(), s.end(), [](const QString& h) { return h.trimmed().isEmpty(); });
}

QString hucre(const QStringList& s, int i) { return i >= 0 && i < s.size() ? s[i].trimmed() : QString(); }

// Lower case ASCII words: Turkish letters folded, punctuation as blanks.
QString sade(const QString& h) {
  QString s = h.trimmed().toLower();
  static const std::pair<char16_t, char> harfler[] = {{u'ç', 'c'}, {u'ğ', 'g'}, {u'ı', 'i'}, {u'ö', 'o'},
                                                      {u'ş', 's'}, {u'ü', 'u'}, {u'i', 'i'}};
  for (const auto& [tr, ascii] : harfler) s.replace(QChar(tr), QLatin1Char(ascii));
  s.replace(QChar(0x0307), QString());  // the dot "İ".toLower() leaves
  static const QRegularExpression noktalama(QStringLiteral("[^a-z0-9]+"));
  s.replace(noktalama, QStringLiteral(" "));
  return s.simplified();
}

enum class Baslik { Yok, Kod, Miktar, Diger };

Baslik baslikTuru(const QString& h) {
  static const std::set<QString> kod = {
      QStringLiteral("kod"),          QStringLiteral("kodu"),         QStringLiteral("code"),
      QStringLiteral("parca"),        QStringLiteral("parca no"),     QStringLiteral("parca numarasi"),
      QStringLiteral("parca kodu"),   QStringLiteral("part"),         QStringLiteral("part no"),
      QStringLiteral("part number"),  QStringLiteral("partnumber"),   QStringLiteral("stok"),
      QStringLiteral("stok kodu"),    QStringLiteral("stok kod"),     QStringLiteral("stok no"),
      QStringLiteral("oem"),          QStringLiteral("oem no"),       QStringLiteral("oem numarasi"),
      QStringLiteral("oem kodu"),     QStringLiteral("barkod"),       QStringLiteral("barcode"),
      QStringLiteral("urun kodu"),    QStringLiteral("malzeme kodu"), QStringLiteral("malzeme"),
      QStringLiteral("referans"),     QStringLiteral("ref"),          QStringLiteral("ref no"),
      QStringLiteral("sku"),          QStringLiteral("item"),         QStringLiteral("item no"),
      QStringLiteral("article"),      QStringLiteral("artikel"),      QStringLiteral("finish kodu")};
  static const std::set<QString> miktar = {QStringLiteral("miktar"),   QStringLiteral("miktari"),
                                           QStringLiteral("adet"),     QStringLiteral("adedi"),
                                           QStringLiteral("qty"),      QStringLiteral("quantity"),
                                           QStringLiteral("amount"),   QStringLiteral("menge"),
                                           QStringLiteral("siparis miktari"), QStringLiteral("sayi")};
  static const std::set<QString> diger = {
      QStringLiteral("aciklama"), QStringLiteral("description"), QStringLiteral("ad"),    QStringLiteral("adi"),
      QStringLiteral("urun"),     QStringLiteral("urun adi"),    QStringLiteral("name"),  QStringLiteral("birim"),
      QStringLiteral("unit"),     QStringLiteral("fiyat"),       QStringLiteral("price"), QStringLiteral("marka"),
      QStringLiteral("brand"),    QStringLiteral("sira"),        QStringLiteral("no"),    QStringLiteral("tutar")};
  const QString s = sade(h);
  if (kod.count(s)) return Baslik::Kod;
  if (miktar.count(s)) return Baslik::Miktar;
  if (diger.count(s)) return Baslik::Diger;
  return Baslik::Yok;
}

// The rightmost column other than `haric` of which at least half the filled
// cells in `satirlar` are numbers; -1 when none. A few words among the numbers
// keep it the quantity column, so that they are refused rather than ignored.
int sayiSutunu(const std::vector<const QStringList*>& satirlar, int sutunlar, int haric) {
  for (int c = sutunlar - 1; c >= 0; --c) {
    if (c == haric) continue;
    int dolu = 0, sayi = 0;
    for (const QStringList* s : satirlar) {
      const QString h = hucre(*s, c);
      if (h.isEmpty()) continue;
      ++dolu;
      if (sayiGibi(h)) ++sayi;
    }
    if (dolu > 0 && 2 * sayi >= dolu) return c;
  }
  return -1;
}

// The code column, other than `haric`: the first whose filled cells are mostly
// code-like (holding a digit, not a short whole number such as a line number
// or a count); else the first with a cell that is not a short whole number
// (names); else the first filled one; -1 when every other column is empty.
int ilkDolu(const std::vector<const QStringList*>& satirlar, int sutunlar, int haric) {
  static const QRegularExpression kisaSayi(QStringLiteral("^\\d{1,4}$"));
  static const QRegularExpression rakam(QStringLiteral("\\d"));
  int dolu = -1, sayiDisi = -1;
  for (int c = 0; c < sutunlar; ++c) {
    if (c == haric) continue;
    int hucreler = 0, kodlar = 0;
    bool sayiOlmayan = false;
    for (const QStringList* s : satirlar) {
      const QString h = hucre(*s, c);
      if (h.isEmpty()) continue;
      ++hucreler;
      const bool kisa = kisaSayi.match(h).hasMatch();
      if (!kisa) sayiOlmayan = true;
      if (!kisa && h.contains(rakam)) ++kodlar;
    }
    if (hucreler == 0) continue;
    if (2 * kodlar >= hucreler) return c;
    if (dolu < 0) dolu = c;
    if (sayiOlmayan && sayiDisi < 0) sayiDisi = c;
  }
  return sayiDisi >= 0 ? sayiDisi : dolu;
}

}  // namespace

HucreSatirlari metniBol(const QString& metin) {
  QString m = metin;
  m.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
  const QStringList satirlar = m.split(QLatin1Char('\n'));
  HucreSatirlari out;
  out.reserve(static_cast<std::size_t>(satirlar.size()));
  // Commas separate only in a text with neither tabs nor semicolons: elsewhere
  // a comma is more likely a decimal mark.
  const bool virgullu = !m.contains(QLatin1Char('\t')) && !m.contains(QLatin1Char(';')) && m.contains(QLatin1Char(','));
  for (const QString& s : satirlar) {
    if (s.trimmed().isEmpty()) {
      out.emplace_back();
    } else if (s.contains(QLatin1Char('\t'))) {
      QStringList h = s.split(QLatin1Char('\t'));
      for (QString& x : h) x = x.trimmed();
      out.push_back(h);
    } else if (s.contains(QLatin1Char(';'))) {
      out.push_back(alanlar(s, QLatin1Char(';')));
    } else if (virgullu && s.contains(QLatin1Char(','))) {
      out.push_back(alanlar(s, QLatin1Char(',')));
    } else {
      out.push_back(boslukluBol(s));
    }
  }
  while (!out.empty() && out.back().isEmpty()) out.pop_back();
  return out;
}

int sutunSayisi(const HucreSatirlari& satirlar) {
  int n = 0;
  for (const QStringList& s : satirlar) n = std::max(n, static_cast<int>(s.size()));
  return n;
}

SutunSecimi sutunlariTahminEt(const HucreSatirlari& satirlar) {
  std::vector<const QStringList*> dolu;
  for (const QStringList& s : satirlar)
    if (!bosSatir(s)) dolu.push_back(&s);
  SutunSecimi secim;
  if (dolu.empty()) return secim;
  const int sutunlar = sutunSayisi(satirlar);

  // A first row naming its columns.
  int adliKod = -1, adliMiktar = -1;
  bool adli = false;
  for (int c = 0; c < static_cast<int>(dolu.front()->size()); ++c) {
    const Baslik b = baslikTuru(hucre(*dolu.front(), c));
    if (b == Baslik::Yok) continue;
    adli = true;
    if (b == Baslik::Kod && adliKod < 0) adliKod = c;
    if (b == Baslik::Miktar && adliMiktar < 0) adliMiktar = c;
  }
  if (adli) {
    secim.baslik = true;
    const std::vector<const QStringList*> veri(dolu.begin() + 1, dolu.end());
    secim.miktar = adliMiktar >= 0 ? adliMiktar : sayiSutunu(veri, sutunlar, adliKod);
    secim.kod = adliKod >= 0 ? adliKod : std::max(0, ilkDolu(veri, sutunlar, secim.miktar));
    return secim;
  }

  if (sutunlar <= 1) return secim;
  // A first row whose quantity cell is not a number is a header all the same.
  if (dolu.size() > 1) {
    const std::vector<const QStringList*> veri(dolu.begin() + 1, dolu.end());
    const int miktar = sayiSutunu(veri, sutunlar, -1);
    const int kod = ilkDolu(veri, sutunlar, miktar);
    const QString ilk = hucre(*dolu.front(), miktar);
    if (miktar >= 0 && kod >= 0 && !ilk.isEmpty() && !sayiGibi(ilk)) return {kod, miktar, true};
  }
  secim.miktar = sayiSutunu(dolu, sutunlar, -1);
  const int kod = ilkDolu(dolu, sutunlar, secim.miktar);
  if (kod < 0) {  // one filled column of numbers: codes without quantities
    secim.kod = secim.miktar;
    secim.miktar = -1;
  } else {
    secim.kod = kod;
  }
  return secim;
}

int miktarCoz(const QString& hucreMetni, QString* hata) {
  const QString h = hucreMetni.trimmed();
  const auto red = [&](const QString& neden) {
    if (hata) *hata = QStringLiteral("\"%1\" miktarı geçersiz: %2").arg(h, neden);
    return 0;
  };
  if (h.isEmpty()) return 1;
  static const QRegularExpression tam(QStringLiteral("^\\d+$"));
  static const QRegularExpression ondalik(QStringLiteral("^[+-]?\\d*[.,]\\d+$"));
  if (h.startsWith(QLatin1Char('-'))) return red(QStringLiteral("miktar eksi olamaz."));
  if (ondalik.match(h).hasMatch() || h.contains(QLatin1Char(',')) || h.contains(QLatin1Char('.')))
    return red(QStringLiteral("ondalık miktar girilemez, tam sayı giriniz."));
  const QString sayi = h.startsWith(QLatin1Char('+')) ? h.mid(1) : h;
  if (!tam.match(sayi).hasMatch()) return red(QStringLiteral("miktar bir tam sayı olmalıdır."));
  bool ok = false;
  const qlonglong v = sayi.toLongLong(&ok);
  if (!ok || v < korvena::kMinLineQuantity || v > korvena::kMaxLineQuantity)
    return red(QStringLiteral("miktar %1 ile %2 arasında olmalıdır.")
                   .arg(korvena::kMinLineQuantity)
                   .arg(korvena::kMaxLineQuantity));
  return static_cast<int>(v);
}

Liste listeyiOku(const HucreSatirlari& satirlar, const SutunSecimi& secim) {
  Liste liste;
  bool baslikGecildi = !secim.baslik;
  for (std::size_t i = 0; i < satirlar.size(); ++i) {
    const QStringList& s = satirlar[i];
    if (bosSatir(s)) continue;
    if (!baslikGecildi) {
      baslikGecildi = true;
      continue;
    }
    const int kaynak = static_cast<int>(i) + 1;
    const QString kod = hucre(s, secim.kod);
    if (kod.isEmpty()) continue;
    QString hata;
    const int miktar = secim.miktar >= 0 ? miktarCoz(hucre(s, secim.miktar), &hata) : 1;
    if (miktar == 0) {
      liste.hatalar << QStringLiteral("%1. satır (%2): %3").arg(kaynak).arg(kod, hata);
      continue;
    }
    liste.satirlar.push_back({kaynak, kod, miktar});
  }
  return liste;
}

QString listeMetni(const Liste& liste) {
  QStringList satirlar;
  for (const ListeSatiri& s : liste.satirlar) satirlar << s.kod + QLatin1Char('\t') + QString::number(s.miktar);
  return satirlar.join(QLatin1Char('\n'));
}

}  // namespace korvena::basket
