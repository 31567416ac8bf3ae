/*
 * A modal dialog showing a stock line's figures in selectable labels, with a spin box for its new
 * balance. "Değiştir" accepts, "Vazgeç" rejects, and Enter in the box accepts. The labels start
 * empty when built.
 */
#include "client/balances/bakiyedegistiru.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace korvena::balances {

// Uses the default locale with up to 15 significant digits: 2.50 gives "2.5", or "2,5" under a
// Turkish locale.
QString KisaSayi(double value) { return QLocale().toString(value, 'g', 15); }

Tbakiyedegistir::Tbakiyedegistir(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Bakiye Değiştir"));
  setObjectName(QStringLiteral("Tbakiyedegistir"));
  auto* duzen = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  // Makes a selectable label whose object name matches its member, so it can be found by name.
  const auto deger = [this](const char* ad) {
    auto* l = new QLabel(this);
    l->setObjectName(QString::fromLatin1(ad));
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    l->setMinimumWidth(220);
    return l;
  };
  barkod = deger("barkod");
  aciklama = deger("aciklama");
  finishkod = deger("finishkod");
  marka = deger("marka");
  model = deger("model");
  alinan = deger("alinan");
  teslim = deger("teslim");
  elimizde = deger("elimizde");
  eskibakiye = deger("eskibakiye");
  form->addRow(QStringLiteral("Barkod:"), barkod);
  form->addRow(QStringLiteral("Açıklama:"), aciklama);
  form->addRow(QStringLiteral("Finish Kod:"), finishkod);
  form->addRow(QStringLiteral("Marka:"), marka);
  form->addRow(QStringLiteral("Model:"), model);
  form->addRow(QStringLiteral("Alınan sipariş:"), alinan);
  form->addRow(QStringLiteral("Teslim Edilen:"), teslim);
  form->addRow(QStringLiteral("Elimizde:"), elimizde);
  form->addRow(QStringLiteral("Eski bakiye:"), eskibakiye);
  yenibakiye = new QSpinBox(this);
  yenibakiye->setObjectName(QStringLiteral("yenibakiye"));
  // With the range 1 to 1000, any accepted value is at least 1.
  yenibakiye->setRange(1, 1000);
  yenibakiye->setValue(1);
  yenibakiye->installEventFilter(this);
  form->addRow(QStringLiteral("Yeni bakiye:"), yenibakiye);
  duzen->addLayout(form);

  auto* tuslar = new QHBoxLayout;
  tuslar->addStretch(1);
  Degistir = new QPushButton(QStringLiteral("Değiştir"), this);
  Vazgec = new QPushButton(QStringLiteral("Vazgeç"), this);
  // Without auto-default, Enter presses no button; it is handled by the event filter instead.
  Degistir->setAutoDefault(false);
  Vazgec->setAutoDefault(false);
  tuslar->addWidget(Degistir);
  tuslar->addWidget(Vazgec);
  duzen->addLayout(tuslar);
  connect(Degistir, &QPushButton::clicked, this, &QDialog::accept);
  connect(Vazgec, &QPushButton::clicked, this, &QDialog::reject);
  yenibakiye->setFocus();
}

// Enter in the box accepts a value above 0.
bool Tbakiyedegistir::eventFilter(QObject* watched, QEvent* event) {
  if (watched == yenibakiye && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      // Commits text typed but not yet applied, so typing "25" then Enter reads 25.
      yenibakiye->interpretText();
      if (yenibakiye->value() > 0) accept();
      // The key is consumed even when the dialog stays open.
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace korvena::balances
