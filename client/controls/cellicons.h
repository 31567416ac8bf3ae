// Icons of the grids' icon cells and of the availability legend: the DURUM
// status codes, yes/no and "picture present". Drawn once per size and cached.
#pragma once

#include <QPixmap>
#include <QString>

namespace korvena {

// Description of a DURUM code ("Var", "Telefon Açınız", ...); "" for codes
// outside 0..5.
QString durumAciklama(int code);
// The icon of a DURUM code; a null pixmap for codes outside 0..5.
QPixmap durumIcon(int code, int size = 20);
QPixmap yesNoIcon(bool yes, int size = 18);
QPixmap pictureIcon(int size = 20);

}  // namespace korvena
