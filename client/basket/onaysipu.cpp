#include "client/basket/onaysipu.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// "Courier New" bold where installed, otherwise the system's fixed-pitch font.
QFont ozetYazisi() {
  QFont font(QStringLiteral("Courier New"));
  font.setStyleHint(QFont::Monospace);
  if (!QFontInfo(font).fixedPitch()) font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setBold(true);
  return font;
}

}  // namespace

TONAYSIP::TONAYSIP(QWidget* parent) : QDialog(parent, Qt::Tool) {
  setObjectName(QStringLiteral("ONAYSIP"));
  setWindowTitle(QStringLiteral("Sipariş Onay"));
  setModal(true);

  ozet = new QLabel(this);
  ozet->setObjectName(QStringLiteral("ozet"));
  ozet->setFrameShape(QFrame::Box);
  ozet->setTextFormat(Qt::PlainText);
  ozet->setFont(ozetYazisi());
  ozet->setMargin(8);
  ozet->setTextInteractionFlags(Qt::TextSelectableByMouse);

  soru = new QLabel(QStringLiteral("Yukarıda bilgileri verilen siparişi onaylıyor musunuz ?"), this);
  soru->setAlignment(Qt::AlignCenter);
  soru->setWordWrap(true);
  QFont kalin = soru->font();
  kalin.setBold(true);
  soru->setFont(kalin);

  evet = new QPushButton(QStringLiteral("Evet"), this);
  hayir = new QPushButton(QStringLiteral("Hayır"), this);
  connect(evet, &QPushButton::clicked, this, &QDialog::accept);
  connect(hayir, &QPushButton::clicked, this, &QDialog::reject);

  auto* dugmeler = new QHBoxLayout;
  dugmeler->addWidget(evet);
  dugmeler->addStretch();
  dugmeler->addWidget(hayir);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(ozet);
  layout->addWidget(soru);
  layout->addLayout(dugmeler);
}

void TONAYSIP::setOzet(const QString& text) {
  // A label breaks lines at "\n"; a lone "\r" would show as nothing useful.
  QString shown = text;
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  ozet->setText(shown);
  adjustSize();
  if (parentWidget()) move(parentWidget()->window()->geometry().center() - rect().center());
}
