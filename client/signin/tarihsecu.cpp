/*
 * Builds the report date dialog: two calendar-popup pickers that display only the date, laid out
 * in a fixed-size grid with "Seç" below them. "Seç" accepts the dialog; the caller then reads the
 * values through tarih1Degeri and tarih2Degeri, which convert each picker's date and time to a day
 * count through korvena::encodeDateTime.
 */
#include "client/signin/tarihsecu.h"

#include <QDateTimeEdit>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include "client/ui/theme.h"
#include "protocol/value.h"

namespace {

double gunSayisi(const QDateTime& t) {
  const QDate d = t.date();
  const QTime h = t.time();
  // Milliseconds are dropped; hours, minutes and seconds still go into the fraction although the
  // pickers display only the date.
  return korvena::encodeDateTime(d.year(), d.month(), d.day(), h.hour(), h.minute(), h.second());
}

}  // namespace

Ttarihsec::Ttarihsec(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("tarihsec"));
  setWindowTitle(QStringLiteral("Tarih Seç"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setFont(korvena::mainWindowFont());

  // Both pickers start from this one instant, so they hold the same value until the user changes
  // one.
  const QDateTime simdi = QDateTime::currentDateTime();
  auto picker = [&](const char* name) {
    auto* e = new QDateTimeEdit(simdi, this);
    e->setObjectName(QLatin1String(name));
    e->setCalendarPopup(true);
    e->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    e->setMinimumWidth(160);
    return e;
  };
  Label1 = new QLabel(QStringLiteral("Tarih 1:"), this);
  Label2 = new QLabel(QStringLiteral("Tarih 1:"), this);
  tarih1 = picker("tarih1");
  tarih2 = picker("tarih2");
  Button1 = new QPushButton(QStringLiteral("Seç"), this);
  Button1->setObjectName(QStringLiteral("Button1"));
  Button1->setMinimumSize(100, 32);
  connect(Button1, &QPushButton::clicked, this, &QDialog::accept);

  auto* layout = new QGridLayout(this);
  layout->setContentsMargins(16, 16, 16, 12);
  layout->setHorizontalSpacing(10);
  layout->addWidget(Label1, 0, 0);
  layout->addWidget(tarih1, 0, 1);
  layout->addWidget(Label2, 1, 0);
  layout->addWidget(tarih2, 1, 1);
  layout->addWidget(Button1, 2, 0, 1, 2, Qt::AlignHCenter);
  // SetFixedSize pins the dialog to its layout's size hint, so the user cannot resize it.
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

void Ttarihsec::setTekTarih(bool tek) {
  Label2->setVisible(!tek);
  tarih2->setVisible(!tek);
}

double Ttarihsec::tarih1Degeri() const { return gunSayisi(tarih1->dateTime()); }
double Ttarihsec::tarih2Degeri() const { return gunSayisi(tarih2->dateTime()); }

void Ttarihsec::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Centred on the owner.
  if (QWidget* owner = parentWidget()) {
    const QRect r = owner->frameGeometry();
    // The dialog's centre is put on the owner's frame centre; without an owner the window keeps
    // the position the system gives it.
    move(r.center() - QPoint(width() / 2, height() / 2));
  }
}
