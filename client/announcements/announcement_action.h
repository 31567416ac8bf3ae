// What an announcement or an opening screen leads to: its tag ("Arama")
// opens the campaign list, the new-stock list, or runs a stock search. One
// function serves the "Duyurular" tab and the opening screens window.
#pragma once

#include <functional>

#include <QString>

namespace korvena {
class Shell;
}

namespace korvena::announcements {

enum class Eylem {
  Kampanya,  // "#KAMPANYA#": the "Kampanyalı Stoklar" tab
  Yeni,      // "#YENİ#": the "Yeni Stoklar" tab
  Arama,     // any other text that is not blank: a stock search for it
  Yok,       // empty or blanks: nothing
};

// The tags are compared exactly (case and blanks count).
inline const QString kKampanyaEtiketi = QStringLiteral("#KAMPANYA#");
inline const QString kYeniEtiketi = QStringLiteral("#YENİ#");

Eylem EylemBul(const QString& arama);

// Performs the action of `arama`: shows the tab through the shell, or hands
// the untrimmed text to `aramaYap` (the stock search as the search button runs
// it). A missing search hand-off does nothing.
void EylemUygula(const QString& arama, korvena::Shell& shell, const std::function<void(const QString&)>& aramaYap);

}  // namespace korvena::announcements
