/*
 * Builds the price dialog: two money boxes in a form, two preview labels, and buttons that accept
 * or reject. The dialog filters each box's events, and on every key release it recomputes the net
 * and VAT-inclusive previews. The previews come from the boxes' current text, NetFiyat and the VAT
 * rate given at construction.
 */
#include "client/balances/fiyatdegistiru.h"

#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

#include "client/ui/utils_ui.h"

namespace korvena::balances {

namespace {

// The box's text as a number: the user's separators, the " TL" suffix
// dropped; 0 when it cannot be read.
double metinDegeri(const QDoubleSpinBox& kutu) {
  // The text is read rather than value(), and it is parsed with the default locale.
  QString t = kutu.cleanText().trimmed();
  bool ok = false;
  const double v = QLocale().toDouble(t, &ok);
  return ok ? v : 0.0;
}

}  // namespace

// Example: p 200 and d 15 give 200 − 30 = 170; d 0 or −5 gives 200.
double NetFiyat(double p, double d) { return d <= 0 ? p : p - p * d / 100.0; }

Tfiyatdegistir::Tfiyatdegistir(double kdv, QWidget* parent) : QDialog(parent, Qt::Tool), kdv_(kdv) {
  setWindowTitle(QStringLiteral("Fiyat Değiştir"));
  setObjectName(QStringLiteral("Tfiyatdegistir"));
  auto* duzen = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  // Both boxes share this setup, with limits of 1e9 for the price and 100 for the discount; each
  // box reports its events to this dialog.
  const auto kutu = [this](const char* ad, double enfazla) {
    auto* k = new QDoubleSpinBox(this);
    k->setObjectName(QString::fromLatin1(ad));
    k->setDecimals(2);
    k->setRange(0, enfazla);
    k->setSuffix(QStringLiteral(" TL"));
    k->setGroupSeparatorShown(true);
    k->setButtonSymbols(QAbstractSpinBox::NoButtons);
    k->setAlignment(Qt::AlignRight);
    k->setMinimumWidth(160);
    k->installEventFilter(this);
    return k;
  };
  fiyat = kutu("fiyat", 1e9);
  indirim = kutu("indirim", 100);
  const auto onizleme = [this](const char* ad) {
    auto* l = new QLabel(QStringLiteral("Net Fiyat:"), this);
    l->setObjectName(QString::fromLatin1(ad));
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return l;
  };
  netfiyat = onizleme("netfiyat");
  kdvdahil = onizleme("kdvdahil");
  form->addRow(QStringLiteral("Fiyat:"), fiyat);
  form->addRow(QStringLiteral("İndirim Oranı %:"), indirim);
  form->addRow(QStringLiteral("Net Fiyat:"), netfiyat);
  form->addRow(QStringLiteral("KDV Dahil Fiyat:"), kdvdahil);
  duzen->addLayout(form);

  auto* tuslar = new QHBoxLayout;
  tuslar->addStretch(1);
  Degistir = new QPushButton(QStringLiteral("Değiştir"), this);
  Vazgec = new QPushButton(QStringLiteral("Vazgeç"), this);
  tuslar->addWidget(Degistir);
  tuslar->addWidget(Vazgec);
  duzen->addLayout(tuslar);
  connect(Degistir, &QPushButton::clicked, this, &QDialog::accept);
  connect(Vazgec, &QPushButton::clicked, this, &QDialog::reject);
}

void Tfiyatdegistir::onizle() {
  const double net = NetFiyat(metinDegeri(*fiyat), metinDegeri(*indirim));
  netfiyat->setText(formatForUser(net, "#,###,##00.00"));
  // Example: a net of 170 with kdv_ 20 shows 170 × 1.2 = 204.
  kdvdahil->setText(formatForUser(net * (1 + kdv_ / 100.0), "#,###,##00.00"));
}

// The previews follow every released key in either box.
bool Tfiyatdegistir::eventFilter(QObject* watched, QEvent* event) {
  if ((watched == fiyat || watched == indirim) && event->type() == QEvent::KeyRelease) {
    // The base filter's answer is returned after the preview, so the key reaches the box as it
    // would without this filter.
    const bool sonuc = QDialog::eventFilter(watched, event);
    onizle();
    return sonuc;
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace korvena::balances
