// The five totals lines of a basket or an order ("Toplam:", "İndirim Toplam:",
// "Ara Toplam:", "Vergi:", "Genel Toplam:"): their labels and how they are written.
#pragma once

class QGridLayout;
class QLabel;
class QWidget;

namespace korvena::basket {

struct SepetToplamlari;

struct TutarEtiketleri {
  QLabel* toplam = nullptr;
  QLabel* indirim = nullptr;
  QLabel* ara = nullptr;
  QLabel* vergi = nullptr;
  QLabel* genel = nullptr;
};

// The value labels (zero totals until written, right-aligned, the grand total and
// its caption bold) with their captions in `grid`: caption/value pairs top to
// bottom, `satir` pairs to a column (5: one column).
TutarEtiketleri tutarEtiketleriKur(QGridLayout& grid, QWidget* parent, int satir = 5);

// The totals with "#,###,##0.00"; the grand total with `genelBicim`.
void tutarlariYaz(const TutarEtiketleri& etiketler, const SepetToplamlari& s,
                  const char* genelBicim = "#,###,##0.00");

}  // namespace korvena::basket
