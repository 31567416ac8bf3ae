// Icons of the grids' icon cells and of the availability legend: the DURUM
// status codes, yes/no and "picture present". Drawn once per size and cached.
// Status icons are discs; the "yes" of the new-stock and campaign flags have
// shapes of their own (a star burst, a price tag), so that the three never look
// alike.
#pragma once

#include <QPixmap>
#include <QString>

namespace korvena {

// What the "yes" icon of a yes/no cell shows.
enum class YesMark {
  Check,     // a check mark
  New,       // new stock: a star burst
  Campaign,  // on campaign: a price tag with "%"
};

// Description of a DURUM code ("Var", "Telefon Açınız", ...); "" for codes
// outside 0..5.
QString durumAciklama(int code);
// The icon of a DURUM code; a null pixmap for codes outside 0..5.
QPixmap durumIcon(int code, int size = 20);
QPixmap yesNoIcon(bool yes, int size = 18, YesMark mark = YesMark::Check);
QPixmap pictureIcon(int size = 20);

}  // namespace korvena
