// The lists of the quick order window, without widgets: pasted text and file
// cells split into rows, the guess of the code and quantity columns, the
// header line, and the quantities checked.
//
// Pasted text, line by line (a list may mix them): a line with a tab is split
// on tabs, else one with a semicolon on semicolons, else, in a text with
// neither anywhere, one with a comma on commas; any other line is split on runs
// of two or more blanks, or else its last word is the quantity when it is a
// number without a leading zero ("W 712/75 5", "0 986 452 041 4"; but
// "0 986 452 041" is a code alone). Blanks inside a code are kept: the server
// matches codes as the stock search does, without them.
#pragma once

#include <vector>

#include <QString>
#include <QStringList>

namespace korvena::basket {

// Cells by row, as read from pasted text or a file.
using HucreSatirlari = std::vector<QStringList>;

HucreSatirlari metniBol(const QString& metin);

// Which columns hold the code and the quantity (-1: none, every quantity 1),
// and whether the first non-empty row is a header.
struct SutunSecimi {
  int kod = 0;
  int miktar = -1;
  bool baslik = false;
};

// The guess: a header is a first row naming a code or quantity column
// ("Kod", "Parça No", "OEM", "Miktar", "Adet", "Qty", ...) or whose cell in
// the quantity column is not a number. The quantity column is the rightmost
// column, other than the code's, with at least half its filled cells numbers
// (so that a word among them is refused, not ignored); the code column is
// the one the header names, else the first other column of mostly code-like
// cells (with a digit, not a short number such as a line number), else the
// first other filled column.
SutunSecimi sutunlariTahminEt(const HucreSatirlari& satirlar);

// The number of columns of the widest row.
int sutunSayisi(const HucreSatirlari& satirlar);

// A quantity cell: empty gives 1; a whole number from 1 to 10000 gives
// itself; anything else gives 0 and the reason in `hata` (decimal marks of
// either kind, signs, words, out of range).
int miktarCoz(const QString& hucre, QString* hata = nullptr);

// One line of the list to match.
struct ListeSatiri {
  int kaynak = 0;  // row number in the source, from 1
  QString kod;     // trimmed
  int miktar = 1;
};

struct Liste {
  std::vector<ListeSatiri> satirlar;
  QStringList hatalar;  // "3. satır: ..." for each refused row
};

// The list from cells with the chosen columns: empty rows and rows without a
// code are skipped, a row with an unusable quantity is refused with its reason.
Liste listeyiOku(const HucreSatirlari& satirlar, const SutunSecimi& secim);

// The list as text the window's box takes back: "kod<TAB>miktar" per line.
QString listeMetni(const Liste& liste);

}  // namespace korvena::basket
