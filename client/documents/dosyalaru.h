// The "Dosyalar" tab: the documents the seller publishes, loaded once per run
// (a failed load again at the next show), each downloaded by its "İndir"
// button into the user's desktop folder and opened with the system's default
// application. One download runs at a time, on a worker, with the row's bar
// following the bytes received; the file is written only when every announced
// byte has arrived.
#pragma once

#include <QObject>
#include <QPixmap>
#include <QString>

#include "protocol/table.h"

namespace korvena {
class Grid;
class PageTab;
class Session;
class Shell;
class TabLoad;
}  // namespace korvena

namespace korvena::documents {

// Document kind of a file name by its extension, compared in upper case:
// 4 PDF, 6 spreadsheet, 2 picture (BMP, PNG, JPG), 3 text document,
// 5 presentation, 1 database, 0 anything else or no extension.
int BelgeTuru(const QString& dosyaYolu);
// The icon of a kind (0 for unknown kinds), drawn once per size.
QPixmap BelgeTuruIkonu(int tur, int boy = 32);
// The kind's name ("PDF Belgesi", ...), the cell's text for exports and search.
QString BelgeTuruAdi(int tur);

// A name the server gives reduced to a plain file name: no folder parts, no
// "..", no leading dot, none of the characters file systems forbid, at most
// 200 bytes (the extension kept); "belge" when nothing is left.
QString GuvenliDosyaAdi(const QString& sunucununVerdigi);
// The folder downloads go to: the desktop, or the home folder when the
// desktop folder does not exist.
QString IndirmeKlasoru();
// `ad` reduced by GuvenliDosyaAdi, joined to `klasor`; always a file directly
// inside `klasor`.
QString IndirmeYolu(const QString& klasor, const QString& ad);

class TDosyalar : public QObject {
  Q_OBJECT
 public:
  TDosyalar(korvena::Session& session, korvena::Shell& shell, QObject* parent = nullptr);
  ~TDosyalar() override;

  korvena::PageTab* tab() const { return tab_; }
  korvena::TabLoad& yukleme() const { return *yukleme_; }

  korvena::Table dosyatable;
  korvena::Grid* cxGrid1 = nullptr;

  // A download is under way: no other starts, the tab does not reload.
  bool indirmeYapiliyormu() const { return _indirmeyapiliyormu; }
  bool yuklendi() const { return yuklendi_; }

  // The tab was shown: loads the list unless loaded or a download runs.
  void Goster();
  // "İndir" of a table row: asks, then downloads. Nothing during a download.
  void IndirTikla(int satir);
  // Starts the download of document `sirano` (no question).
  void Indir(int sirano);

 signals:
  // The row's bar moved (tests).
  void ilerlemeDegisti(int sirano, int yuzde);
  // A download ended; `yol` is the file written, empty when nothing was saved.
  void indirmeBitti(int sirano, const QString& yol);

 private:
  int satirBul(int sirano) const;
  void ilerlemeYaz(int sirano, int yuzde);

  korvena::Session& session_;
  korvena::Shell& shell_;
  korvena::PageTab* tab_ = nullptr;
  korvena::TabLoad* yukleme_ = nullptr;
  bool _indirmeyapiliyormu = false;
  bool yuklendi_ = false;
};

}  // namespace korvena::documents
