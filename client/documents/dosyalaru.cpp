/*
 * Builds the Dosyalar tab's grid of published documents and downloads one of them at a time into a
 * local folder. The tab's TabLoad fetches the list through DosyaListesi2, sets each row's TUR from
 * its DOSYAYOL and sets its ILERI bar to zero. An İndir click goes through IndirTikla's question
 * to Indir, which runs BelgeIndir on a worker while a timer on the window's thread copies a shared
 * percentage into the row. The result callback checks that the announced size arrived, turns the
 * server's name into a plain file name with GuvenliDosyaAdi, and writes the file with QSaveFile
 * before opening it. The _indirmeyapiliyormu flag is read by Goster, IndirTikla and Indir and
 * stays set for the whole download.
 */
#include "client/documents/dosyalaru.h"

#include <atomic>
#include <memory>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QSaveFile>
#include <QTimer>
#include <QVBoxLayout>

#include "client/ui/async.h"
#include "client/ui/call.h"
#include "client/ui/tab_load.h"
#include "client/ui/page_tab.h"
#include "client/controls/cells.h"
#include "client/controls/grid.h"
#include "client/platform/folders.h"
#include "client/platform/sound.h"
#include "client/server/connection.h"
#include "client/server/proxim.h"
#include "client/ui/utils_ui.h"
#include "client/session/session.h"

using korvena::CellKind;
using korvena::ColumnDef;
using korvena::Shown;

namespace {

// Display data of one document kind; an empty etiket makes BelgeTuruIkonu draw ruled lines instead
// of a coloured label.
struct TurBilgisi {
  const char* etiket;  // on the icon
  const char* ad;
  QColor renk;
};

// Kinds 1 to 6 match the numbers BelgeTuru returns; every other number, 0 included, gets the plain
// "Dosya" entry with no label.
TurBilgisi turBilgisi(int tur) {
  switch (tur) {
    case 1: return {"MDB", "Veritabanı", QColor(0xA4, 0x37, 0x3A)};
    case 2: return {"IMG", "Resim", QColor(0x2E, 0x8B, 0x57)};
    case 3: return {"DOC", "Metin Belgesi", QColor(0x2B, 0x57, 0x9A)};
    case 4: return {"PDF", "PDF Belgesi", QColor(0xD0, 0x30, 0x30)};
    case 5: return {"PPT", "Sunu", QColor(0xD2, 0x69, 0x1E)};
    case 6: return {"XLS", "Hesap Tablosu", QColor(0x21, 0x73, 0x46)};
    default: return {"", "Dosya", QColor(0x70, 0x78, 0x80)};
  }
}

// True for control characters below 0x20, for DEL and for the nine characters of the literal,
// which include both folder separators.
bool yasakKarakter(QChar c) {
  return c.unicode() < 0x20 || c.unicode() == 0x7F || QStringLiteral("<>:\"|?*/\\").contains(c);
}

// Device names some file systems reserve whatever the extension.
bool ayrilmisAd(const QString& ad) {
  // Only the part before the first dot counts, trimmed and upper-cased: "con.txt" and "Com1.log"
  // match, while "COM0" does not and "COM10" is five characters long.
  const QString govde = ad.section(QLatin1Char('.'), 0, 0).trimmed().toUpper();
  static const QStringList sabit = {QStringLiteral("CON"), QStringLiteral("PRN"), QStringLiteral("AUX"),
                                    QStringLiteral("NUL")};
  if (sabit.contains(govde)) return true;
  return govde.size() == 4 && (govde.startsWith(QLatin1String("COM")) || govde.startsWith(QLatin1String("LPT"))) &&
         govde[3] >= QLatin1Char('1') && govde[3] <= QLatin1Char('9');
}

constexpr int kEnUzunAd = 200;  // bytes of UTF-8

// Cuts `ad` to kEnUzunAd bytes, keeping a short extension.
QString kisalt(const QString& ad) {
  // Length is measured in UTF-8 bytes, so a name of 150 Turkish letters taking two bytes each is
  // already too long.
  if (ad.toUtf8().size() <= kEnUzunAd) return ad;
  const int nokta = ad.lastIndexOf(QLatin1Char('.'));
  // An extension is kept only when the dot is not the first character and spans at most 16
  // characters, dot included; otherwise the whole name is shortened as one body.
  const QString uzanti = (nokta > 0 && ad.size() - nokta <= 16) ? ad.mid(nokta) : QString();
  QString govde = uzanti.isEmpty() ? ad : ad.left(nokta);
  // Characters come off the end of the body until the joined name fits: a 250-byte name ending in
  // ".pdf" keeps a 196-byte body. A trailing surrogate pair is removed whole, so no half character
  // remains.
  while (!govde.isEmpty() && (govde + uzanti).toUtf8().size() > kEnUzunAd) {
    govde.chop(govde.size() >= 2 && govde.back().isLowSurrogate() ? 2 : 1);
  }
  return govde + uzanti;
}

// SIRANO and DOSYAYOL stay hidden but are read by satirBul, Indir and the list load; the button
// column has no field and reports its row through buttonClicked.
std::vector<korvena::GridColumn> dosyaKolonlari() {
  static const ColumnDef kolonlar[] = {
      {"SIRANO", "", Shown::Never, 1},
      {"TUR", "Tür", Shown::Fixed, 1, CellKind::Custom, 0, 0, 70},
      {"ACIKLAMA", "Dosya Açıklama", Shown::Fixed, 6},
      {"", "İndir", Shown::Fixed, 1, CellKind::Button, 0, 0, 110},
      {"DOSYAYOL", "", Shown::Never, 1},
      {"ILERI", "İleri", Shown::Fixed, 3, CellKind::Progress, 0, 0, 220},
  };
  std::vector<korvena::GridColumn> c = korvena::gridColumns(kolonlar);
  for (korvena::GridColumn& k : c) {
    k.filterable = false;
    if (k.field == QLatin1String("TUR")) {
      k.alignment = Qt::AlignCenter;
      k.paint = [](QPainter& p, const QRect& r, const QStyleOptionViewItem&, const korvena::Table& t, int row) {
        // The icon follows the row height minus a margin, clamped to 16..40: with the 58-pixel
        // rows the constructor sets, 58 - 14 = 44 becomes 40, centred in the cell.
        const int boy = std::min(40, std::max(16, r.height() - 14));
        const QPixmap ikon = BelgeTuruIkonu(korvena::cellInt(t, row, "TUR"), boy);
        p.drawPixmap(r.x() + (r.width() - boy) / 2, r.y() + (r.height() - boy) / 2, ikon);
      };
      k.text = [](const korvena::Table& t, int row) { return BelgeTuruAdi(korvena::cellInt(t, row, "TUR")); };
    }
    if (k.kind == CellKind::Progress) k.maximum = 100;
    if (k.kind == CellKind::Button) k.buttonText = QStringLiteral("İndir");
  }
  return c;
}

// The bytes of one download as the worker leaves them.
// What a download brings back.
struct Indirme {
  // Set first by the sink's begin call, then overwritten by the size BelgeIndir returns; 0 or less
  // means no size was announced.
  std::int64_t boyut = 0;
  std::string adi;
  korvena::Bytes veri;
};

// The download's error as the window shows it: "Hata: ", the kind, ": " and the text.
QString indirmeHatasi(std::exception_ptr hata) {
  // Rethrowing is how an exception_ptr is read; ServerError is tried before std::exception so the
  // server's errors get their own label, and anything else falls through to the fixed text below.
  try {
    std::rethrow_exception(hata);
  } catch (const korvena::ServerError& e) {
    return QStringLiteral("Hata: ServerError: ") + QString::fromUtf8(e.what());
  } catch (const std::exception& e) {
    return QStringLiteral("Hata: Exception: ") + QString::fromUtf8(e.what());
  } catch (...) {
  }
  return QStringLiteral("Hata: Exception: Bilinmeyen hata");
}

}  // namespace

int BelgeTuru(const QString& dosyaYolu) {
  const int nokta = dosyaYolu.lastIndexOf(QLatin1Char('.'));
  const int ayrac = std::max(dosyaYolu.lastIndexOf(QLatin1Char('/')), dosyaYolu.lastIndexOf(QLatin1Char('\\')));
  // Only a dot after the last separator of either kind starts an extension: "v1.2/rapor" gives 0,
  // while "rapor.Pdf" upper-cases to ".PDF" and gives 4.
  if (nokta < 0 || nokta < ayrac) return 0;
  const QString uzanti = dosyaYolu.mid(nokta).toUpper();
  if (uzanti == QLatin1String(".PDF")) return 4;
  if (uzanti == QLatin1String(".XLSX") || uzanti == QLatin1String(".XLS")) return 6;
  if (uzanti == QLatin1String(".BMP") || uzanti == QLatin1String(".PNG") || uzanti == QLatin1String(".JPG")) return 2;
  if (uzanti == QLatin1String(".DOC") || uzanti == QLatin1String(".DOCX")) return 3;
  if (uzanti == QLatin1String(".PPT") || uzanti == QLatin1String(".PPTX")) return 5;
  if (uzanti == QLatin1String(".MDB")) return 1;
  return 0;
}

QString BelgeTuruAdi(int tur) { return QString::fromUtf8(turBilgisi(tur).ad); }

QPixmap BelgeTuruIkonu(int tur, int boy) {
  static QHash<quint64, QPixmap> onbellek;
  // Out-of-range kinds are folded into 0 before the key is built, so they all share the unknown
  // icon's cache entry.
  if (tur < 0 || tur > 6) tur = 0;
  // Kind in the high 32 bits, size in the low 32: kind 4 at size 32 gives (4 << 32) | 32.
  const quint64 anahtar = (quint64(tur) << 32) | quint32(boy);
  auto it = onbellek.constFind(anahtar);
  if (it != onbellek.constEnd()) return *it;

  const TurBilgisi b = turBilgisi(tur);
  QPixmap pm(boy, boy);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  // Shapes are laid out on a 32-unit grid and scaled: at size 40, s is 1.25 and the page's right
  // edge at 27 units falls at 33.75 pixels.
  const qreal s = boy / 32.0;
  // A sheet with a folded corner.
  QPainterPath sayfa;
  sayfa.moveTo(6 * s, 1.5 * s);
  sayfa.lineTo(20 * s, 1.5 * s);
  sayfa.lineTo(27 * s, 8.5 * s);
  sayfa.lineTo(27 * s, 30.5 * s);
  sayfa.lineTo(6 * s, 30.5 * s);
  sayfa.closeSubpath();
  p.setPen(QPen(QColor(0x60, 0x60, 0x60), std::max(1.0, s)));
  p.setBrush(Qt::white);
  p.drawPath(sayfa);
  QPainterPath kose;
  kose.moveTo(20 * s, 1.5 * s);
  kose.lineTo(20 * s, 8.5 * s);
  kose.lineTo(27 * s, 8.5 * s);
  p.setBrush(QColor(0xDD, 0xDD, 0xDD));
  p.drawPath(kose);
  if (*b.etiket) {
    const QRectF serit(2 * s, 15 * s, 24 * s, 11 * s);
    p.setPen(Qt::NoPen);
    p.setBrush(b.renk);
    p.drawRoundedRect(serit, 2 * s, 2 * s);
    QFont f = QApplication::font();
    f.setBold(true);
    // The label font never drops below 6 pixels: at size 16, int(8.5 × 0.5) is 4, which is raised
    // to 6.
    f.setPixelSize(std::max(6, int(8.5 * s)));
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(serit, Qt::AlignCenter, QString::fromLatin1(b.etiket));
  } else {
    p.setPen(QPen(b.renk, std::max(1.0, 1.5 * s)));
    // Kinds without a label get three ruled lines in their colour, at 13, 18 and 23 units.
    for (int y : {13, 18, 23}) p.drawLine(QPointF(10 * s, y * s), QPointF(23 * s, y * s));
  }
  p.end();
  onbellek.insert(anahtar, pm);
  return pm;
}

// The steps run in a fixed order: cut at the last slash or backslash, drop forbidden characters,
// trim dots and spaces at both ends, shorten, then test for emptiness and reserved names.
// "..\docs/../CON.txt" keeps "CON.txt" and becomes "_CON.txt"; "..." trims to nothing and gives
// "belge".
QString GuvenliDosyaAdi(const QString& sunucununVerdigi) {
  QString ad = sunucununVerdigi;
  const int ayrac = std::max(ad.lastIndexOf(QLatin1Char('/')), ad.lastIndexOf(QLatin1Char('\\')));
  ad = ad.mid(ayrac + 1);
  QString temiz;
  for (QChar c : ad)
    if (!yasakKarakter(c)) temiz += c;
  auto bosluk = [](QChar c) { return c == QLatin1Char('.') || c.isSpace(); };
  while (!temiz.isEmpty() && bosluk(temiz.front())) temiz.remove(0, 1);
  while (!temiz.isEmpty() && bosluk(temiz.back())) temiz.chop(1);
  temiz = kisalt(temiz);
  if (temiz.isEmpty()) return QStringLiteral("belge");
  if (ayrilmisAd(temiz)) temiz.prepend(QLatin1Char('_'));
  return temiz;
}

QString IndirmeKlasoru() { return korvena::platform::downloadFolder(); }

QString IndirmeYolu(const QString& klasor, const QString& ad) {
  // The name has lost every separator and cannot be "..", so absoluteFilePath yields a file
  // directly in klasor.
  return QDir(klasor).absoluteFilePath(GuvenliDosyaAdi(ad));
}

TDosyalar::TDosyalar(korvena::Session& session, korvena::Shell& shell, QObject* parent)
    : QObject(parent), session_(session), shell_(shell) {
  tab_ = new korvena::PageTab(korvena::TabId::Dosyalar, QStringLiteral("Dosyalar"), QStringLiteral("tabs/dosyalar"),
                              this);
  QWidget* page = tab_->page();
  page->setObjectName(QStringLiteral("tabdosya"));
  tab_->addBusyIndicator(QStringLiteral("gifdosyalar"));

  cxGrid1 = new korvena::Grid(page);
  cxGrid1->setObjectName(QStringLiteral("dosyaGrid"));
  cxGrid1->setColumns(dosyaKolonlari());
  cxGrid1->setTable(&dosyatable);
  cxGrid1->setRowHeight(58);
  cxGrid1->setHeaderHeight(40);
  cxGrid1->setFilterButtonsVisible(false);
  cxGrid1->setUserGrouping(false);
  cxGrid1->setWeightsOnResize(true);
  tab_->layout()->addWidget(cxGrid1, 1);
  tab_->setDefaultFocus(cxGrid1);
  // The clicked table row goes to IndirTikla inside reportErrors, so an exception thrown there is
  // handled by reportErrors and not left to escape the slot.
  connect(cxGrid1, &korvena::Grid::buttonClicked, this, [this](int satir, const QString&) {
    korvena::reportErrors([this, satir] { IndirTikla(satir); });
  });

  korvena::TabLoadPlan plan;
  plan.grid = cxGrid1;
  plan.table = &dosyatable;
  plan.indicator = tab_->busyIndicator();
  plan.connection = &session_.baglanti();
  plan.catchCallErrors = true;
  plan.prepare = [] {
    return [](korvena::TServerMethods1Client& server, korvena::Table& into) {
      into = server.DosyaListesi2();
      // The kind comes from the file name; the bars start empty.
      for (int r = 0; r < into.rowCount(); ++r) {
        // TUR is derived locally from each row's DOSYAYOL with BelgeTuru, not taken from the
        // server's columns.
        into.setValue(r, "TUR", std::int64_t{BelgeTuru(QString::fromStdString(korvena::toText(into.value(r, "DOSYAYOL"))))});
        into.setValue(r, "ILERI", std::int64_t{0});
      }
    };
  };
  plan.captionTitle = QStringLiteral("Dosyalar");
  plan.writeCaption = [this](const QString& c) { tab_->setCaption(c); };
  // yuklendi_ is set only on success, so a failed load is tried again by the next Goster; the
  // column weights are applied either way.
  plan.onFinish = [this](bool hata, korvena::Table&) {
    if (!hata) yuklendi_ = true;
    cxGrid1->applyWeights();
  };
  yukleme_ = new korvena::TabLoad(std::move(plan), this);
  tab_->setOnShown([this] { Goster(); });
}

TDosyalar::~TDosyalar() = default;

void TDosyalar::Goster() {
  if (_indirmeyapiliyormu || yuklendi_) return;
  yukleme_->start();
}

int TDosyalar::satirBul(int sirano) const {
  // Before the first load the table has no SIRANO column and every lookup gives -1; otherwise the
  // first row with that number wins.
  if (dosyatable.columnIndex("SIRANO") < 0) return -1;
  for (int r = 0; r < dosyatable.rowCount(); ++r)
    if (korvena::cellInt(dosyatable, r, "SIRANO") == sirano) return r;
  return -1;
}

void TDosyalar::ilerlemeYaz(int sirano, int yuzde) {
  const int r = satirBul(sirano);
  // Unknown rows and unchanged values are skipped, so the 40 ms timer in Indir emits
  // ilerlemeDegisti only when the percentage moves.
  if (r < 0 || korvena::cellInt(dosyatable, r, "ILERI") == yuzde) return;
  dosyatable.setValue(r, "ILERI", std::int64_t{yuzde});
  emit ilerlemeDegisti(sirano, yuzde);
}

void TDosyalar::IndirTikla(int satir) {
  if (_indirmeyapiliyormu || !cxGrid1->isAttached()) return;
  if (satir < 0 || satir >= dosyatable.rowCount()) return;
  // The clicked row becomes current before the question, and from here on its SIRANO, not its
  // position, identifies the document.
  cxGrid1->setCurrentTableRow(satir);
  const int sirano = korvena::cellInt(dosyatable, satir, "SIRANO");
  const QString soru = QStringLiteral("Belge: ") + korvena::cellText(dosyatable, satir, "ACIKLAMA") +
                       QStringLiteral("\r\nİndirmek İstiyor musunuz ?");
  // Any answer other than Yes, including closing the box, ends here without a download.
  if (MesajGoster(soru, mtSoru, {mbYes, mbNo}, mbYes) != mrYes) return;
  Indir(sirano);
}

void TDosyalar::Indir(int sirano) {
  // The flag is set before any work, so a second call, from a click or directly, returns at once;
  // every path of the result callback clears it.
  if (_indirmeyapiliyormu) return;
  _indirmeyapiliyormu = true;
  const int r = satirBul(sirano);
  if (r >= 0) dosyatable.setValue(r, "ILERI", std::int64_t{0});

  // The worker only counts; the bar follows the count on this thread.
  auto yuzde = std::make_shared<std::atomic<int>>(0);
  // The worker and the timer each hold the shared_ptr, so the counter lives as long as either of
  // them needs it.
  auto* izleyici = new QTimer(this);
  izleyici->setInterval(40);
  connect(izleyici, &QTimer::timeout, this, [this, yuzde, sirano] { ilerlemeYaz(sirano, yuzde->load()); });
  izleyici->start();

  korvena::call(
      this, session_.baglanti(),
      [yuzde, sirano](korvena::TServerMethods1Client& server) {
        Indirme is;
        std::int64_t gelen = 0;
        korvena::StreamSink sink;
        sink.begin = [&](std::int64_t size) { is.boyut = size; };
        sink.block = [&](const char*, std::size_t n) {
          gelen += static_cast<std::int64_t>(n);
          // With a size announced the percentage is received bytes × 100 / size, capped at 100:
          // 500,000 of 2,000,000 bytes gives 25. Without one the counter stays at 0.
          if (is.boyut > 0) *yuzde = static_cast<int>(std::min<std::int64_t>(gelen * 100 / is.boyut, 100));
          return true;
        };
        std::int64_t boyut = 0;
        is.veri = server.BelgeIndir(sirano, boyut, is.adi, sink);
        is.boyut = boyut;
        return is;
      },
      [this, yuzde, sirano, izleyici](korvena::CallResult<Indirme> sonuc) {
        // The timer is stopped first so it cannot overwrite the final value written next;
        // deleteLater frees it through the event loop.
        izleyici->stop();
        izleyici->deleteLater();
        // Nothing announced: the bar stays at 0.
        ilerlemeYaz(sirano, sonuc.ok() && sonuc->boyut <= 0 ? 0 : yuzde->load());
        _indirmeyapiliyormu = false;
        if (!sonuc.ok()) {
          MesajGoster(indirmeHatasi(sonuc.error()), mtHata, {mbOK}, mbOK);
          emit indirmeBitti(sirano, QString());
          return;
        }
        Indirme* is = &*sonuc;
        // Nothing announced, or not every announced byte arrived: nothing is saved.
        if (is->boyut <= 0 || static_cast<std::int64_t>(is->veri.size()) != is->boyut) {
          emit indirmeBitti(sirano, QString());
          return;
        }
        const QString klasor = IndirmeKlasoru();
        const QString yol = IndirmeYolu(klasor, QString::fromStdString(is->adi));
        // A link of that name is replaced, never followed.
        const QFileInfo hedef(yol);
        if (hedef.isSymLink()) QFile::remove(yol);
        // QSaveFile writes to a temporary file and renames it only on commit, so a failed write
        // leaves any earlier file of that name as it was.
        QSaveFile dosya(yol);
        const bool yazildi = dosya.open(QIODevice::WriteOnly) &&
                             dosya.write(reinterpret_cast<const char*>(is->veri.data()),
                                         static_cast<qint64>(is->veri.size())) == static_cast<qint64>(is->veri.size()) &&
                             dosya.commit();
        if (!yazildi) {
          MesajGoster(QStringLiteral("Hata: Dosya yazılamadı: ") + QDir::toNativeSeparators(yol) +
                          QStringLiteral("\r\n") + dosya.errorString(),
                      mtHata, {mbOK}, mbOK);
          emit indirmeBitti(sirano, QString());
          return;
        }
        korvena::platform::beep();
        // Without an application for its kind the user is told where it is.
        if (!openFile(yol)) {
          MesajGoster(QStringLiteral("Belge kaydedildi:\r\n") + QDir::toNativeSeparators(yol), mtBilgi, {mbOK}, mbOK);
        }
        // Success emits the written path whether the system opened the file or only the message
        // was shown.
        emit indirmeBitti(sirano, yol);
      },
      korvena::Opening::Once);
}
