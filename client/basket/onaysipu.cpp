/*
 * Builds the order confirmation dialog and fits it to its summary text. The constructor lays out a
 * boxed, selectable summary label inside a scroll area, a bold question, and the two buttons,
 * which are wired straight to accept and reject. setOzet unifies line ends, sets the text and then
 * calls yerlestir. yerlestir measures the text, picks a label width and a summary height that fit
 * the screen's free area, and centres the window over its parent's top-level window. The sizing is
 * redone on every setOzet and not at construction, so the summary must be set before the window is
 * shown.
 */
#include "client/basket/onaysipu.h"

#include <algorithm>

#include <QFontDatabase>
#include <QFontInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

namespace korvena::basket {

namespace {

// "Courier New" bold where installed, otherwise the system's fixed-pitch font.
QFont ozetYazisi() {
  QFont font(QStringLiteral("Courier New"));
  font.setStyleHint(QFont::Monospace);
  // QFontInfo reports the font actually resolved. If "Courier New" is missing and the substitute
  // is proportional, the blank-padded labels of the summary would no longer line up, so the
  // system's fixed font is used instead.
  if (!QFontInfo(font).fixedPitch()) font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setBold(true);
  return font;
}

}  // namespace

// Qt::Tool only chooses the window's frame; modality is set explicitly just below.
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
  ozet->setWordWrap(true);
  ozet->setAlignment(Qt::AlignLeft | Qt::AlignTop);

  ozetAlani = new QScrollArea(this);
  ozetAlani->setObjectName(QStringLiteral("ozetAlani"));
  ozetAlani->setWidgetResizable(true);
  ozetAlani->setFrameShape(QFrame::NoFrame);
  // Only vertical scrolling is wanted: the label wraps at the width yerlestir chooses.
  ozetAlani->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  ozetAlani->setWidget(ozet);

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
  layout->addWidget(ozetAlani, 1);
  layout->addWidget(soru);
  layout->addLayout(dugmeler);
}

void TONAYSIP::setOzet(const QString& text) {
  // A label breaks lines at "\n"; a lone "\r" would show as nothing useful.
  QString shown = text;
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  ozet->setText(shown);
  yerlestir();
}

// Sizes the window to the summary, wrapped at most at the screen's width and
// scrolled beyond its height, and centres it on the main window inside the screen.
void TONAYSIP::yerlestir() {
  QScreen* ekran = parentWidget() ? parentWidget()->screen() : screen();
  // Without any screen, a 1024 x 768 area is assumed.
  const QRect alan = ekran ? ekran->availableGeometry() : QRect(0, 0, 1024, 768);
  // Room left for the window frame and title bar, which the window does not own.
  const QSize enCok(alan.width() - 40, alan.height() - 60);
  const QMargins m = layout()->contentsMargins();
  const int aralik = layout()->spacing();
  const int cubuk = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);

  const QFontMetrics fm(ozet->font());
  int dogal = 0;
  // The natural width is that of the widest line, measured unwrapped in the summary's font.
  for (const QString& satir : ozet->text().split(QLatin1Char('\n'))) dogal = std::max(dogal, fm.horizontalAdvance(satir));
  const int cerceve = 2 * (ozet->margin() + ozet->frameWidth()) + 2;
  // For example, a widest line of 500 px with margin 8 and frame width 1 gives 2 * (8 + 1) + 2 =
  // 20, so 520 px. That is then kept between 360 and the screen's width less the layout margins
  // and room for a scroll bar.
  const int etiket = std::clamp(dogal + cerceve, 360, enCok.width() - m.left() - m.right() - cubuk);

  const int digerleri = soru->heightForWidth(etiket) + std::max(evet->sizeHint().height(), hayir->sizeHint().height()) +
                        2 * aralik + m.top() + m.bottom();
  const int ozetYuksekligi = ozet->heightForWidth(etiket);
  // The summary gets only the height left after the question, the button row, the spacing and the
  // margins. When its wrapped height is larger it scrolls, and the scroll bar's width is added to
  // the area.
  const int yukseklik = std::min(ozetYuksekligi, enCok.height() - digerleri);
  const bool kayar = yukseklik < ozetYuksekligi;
  // Minimum and maximum heights are equal, so the layout cannot stretch the summary. It never
  // drops below one text line.
  ozetAlani->setMinimumSize(etiket + (kayar ? cubuk : 0), std::max(yukseklik, fm.height()));
  ozetAlani->setMaximumHeight(std::max(yukseklik, fm.height()));
  setMaximumSize(enCok);
  adjustSize();

  QPoint yer = geometry().topLeft();
  // The window is centred on the parent's top-level window; rect() is already the adjusted size.
  if (parentWidget()) yer = parentWidget()->window()->geometry().center() - rect().center();
  // Clamped so the window stays inside the screen. The inner max keeps the upper bound from
  // falling below the lower one when the window is wider than the area.
  yer.setX(std::clamp(yer.x(), alan.left(), std::max(alan.left(), alan.right() - width())));
  yer.setY(std::clamp(yer.y(), alan.top(), std::max(alan.top(), alan.bottom() - height() - 30)));
  move(yer);
}

}  // namespace korvena::basket
