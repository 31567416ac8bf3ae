// The Windows smoke test's driver (scripts/windows/test.sh runs it under Wine,
// beside the installed korvena.exe and its DLLs): the program's own window
// and code paths without a human. It builds the program as korvena.exe does,
// answers the real sign-in window with the given user, shows the main window,
// then searches the catalogue (the method client TServerMethods1Client), adds
// the first item found to the basket through the basket view, reads the basket
// and sends the order (the basket service), and prints what it did.
//
//   korvena-smoke.exe order USER PASSWORD SEARCH NOTE
//   korvena-smoke.exe update USER PASSWORD
// The second is for a server that offers a newer version: the sign-in leads
// to the update window (client/documents/dosyaindiru.cpp), which downloads,
// checks and starts the installer and ends the program; exit 0 when it ended
// so without a message, 3 with the messages shown (printed).
// KORVENA_CONFIG names the deployment settings (the order server). With
// KORVENA_SMOKE_SHOTS=DIR the driver stops at the sign-in and main windows,
// writes DIR/NAME.ready and waits (at most a minute) for DIR/NAME.done, so
// that the script can take its screenshot. Exit 0 when the order was sent.
#include <cstdio>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QThread>
#include <QTimer>

#include "client/app/main_window.h"
#include "client/program/program.h"
#include "client/ui/theme.h"
#include "client/basket/basket_service.h"
#include "client/basket/sepetu.h"
#include "client/controls/cells.h"
#include "client/server/deployment.h"
#include "client/server/proxim.h"
#include "client/session/session.h"
#include "client/signin/girisformu.h"

namespace {

void say(const QString& line) {
  std::fprintf(stdout, "%s\n", line.toUtf8().constData());
  std::fflush(stdout);
}

// Lets the events run for `ms` milliseconds (painting before a screenshot).
void settle(int ms) {
  const QDeadlineTimer until(ms);
  while (!until.hasExpired()) {
    QApplication::processEvents(QEventLoop::AllEvents, 50);
    QThread::msleep(20);
  }
}

// The screenshot hand-shake with the script.
void pauseForShot(const QString& name) {
  const QString dir = qEnvironmentVariable("KORVENA_SMOKE_SHOTS");
  if (dir.isEmpty()) return;
  settle(1500);
  QFile ready(dir + QLatin1Char('/') + name + QStringLiteral(".ready"));
  if (ready.open(QIODevice::WriteOnly)) ready.close();
  const QDeadlineTimer until(60000);
  while (!QFile::exists(dir + QLatin1Char('/') + name + QStringLiteral(".done")) && !until.hasExpired()) {
    QApplication::processEvents(QEventLoop::AllEvents, 50);
    QThread::msleep(50);
  }
}

// Answers the modal windows the start shows: the sign-in window with the
// user, message boxes with OK (their text printed), anything else closed.
class Answerer : public QObject {
 public:
  Answerer(QString user, QString password) : user_(std::move(user)), password_(std::move(password)) {
    qApp->installEventFilter(this);
  }
  QStringList messages;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Show || !watched->isWidgetType()) return false;
    auto* w = static_cast<QWidget*>(watched);
    if (!w->isWindow() || !w->isModal()) return false;
    for (const QPointer<QWidget>& seen : seen_)
      if (seen == w) return false;
    seen_.push_back(w);
    if (auto* form = qobject_cast<korvena::signin::Tgirisform*>(w)) {
      QPointer<korvena::signin::Tgirisform> guard(form);
      QTimer::singleShot(0, form, [this, guard] {
        say(QStringLiteral("sign-in window shown"));
        pauseForShot(QStringLiteral("signin"));
        if (!guard) return;
        guard->adi->setText(user_);
        guard->sifre->setText(password_);
        guard->Button1->click();
      });
    } else if (auto* box = qobject_cast<QMessageBox*>(w)) {
      messages << box->text();
      say(QStringLiteral("message: ") + box->text());
      QTimer::singleShot(0, box, [box] { box->button(QMessageBox::Ok) ? box->button(QMessageBox::Ok)->click() : box->reject(); });
    } else if (w->objectName() == QLatin1String("MesajGoster")) {
      // The program's own message window (client/ui/utils_ui.cpp): its text, then closed.
      const auto* text = w->findChild<QLabel*>(QStringLiteral("metin"));
      messages << (text ? text->text() : QString());
      say(QStringLiteral("message: ") + messages.last());
      if (auto* dialog = qobject_cast<QDialog*>(w)) QTimer::singleShot(0, dialog, [dialog] { dialog->reject(); });
    } else if (w->objectName() == QLatin1String("dosyaindir")) {
      say(QStringLiteral("update window shown"));  // it ends the program itself
    } else if (auto* dialog = qobject_cast<QDialog*>(w)) {
      say(QStringLiteral("window closed: ") + w->objectName());
      QTimer::singleShot(0, dialog, [dialog] { dialog->reject(); });
    }
    return false;
  }

 private:
  QString user_, password_;
  std::vector<QPointer<QWidget>> seen_;
};

int fail(const QString& why) {
  say(QStringLiteral("FAILED: ") + why);
  return 1;
}

}  // namespace

int main(int argc, char* argv[]) {
  Q_INIT_RESOURCE(korvena);
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  korvena::applyTheme(app);
  QStringList args = app.arguments();
  const bool update = args.size() == 4 && args[1] == QLatin1String("update");
  if (!update && !(args.size() == 6 && args[1] == QLatin1String("order"))) {
    say(QStringLiteral("usage: korvena-smoke order USER PASSWORD SEARCH NOTE | update USER PASSWORD"));
    return 2;
  }
  args.removeAt(1);
  const DeploymentSettings settings = DeploymentSettings::load();
  if (settings.sourcePath.isEmpty()) return fail(QStringLiteral("no deployment settings (KORVENA_CONFIG)"));

  Answerer answerer(args[1], args[2]);
  korvena::Program program;
  korvena::TForm1& window = program.window();
  const bool signedIn = window.FormCreate();
  if (update) {
    if (signedIn) return fail(QStringLiteral("signed in: no update was offered"));
    if (!answerer.messages.isEmpty()) return 3;
    say(QStringLiteral("the program ended for the update"));
    return 0;
  }
  if (!signedIn) return fail(QStringLiteral("sign-in did not succeed: ") + answerer.messages.join(" | "));
  say(QStringLiteral("signed in as %1 (customer %2)")
          .arg(QString::fromStdString(program.session().bilgi().ADI()))
          .arg(program.session().bilgi().CARINO()));
  if (const QScreen* screen = window.screen()) window.setGeometry(screen->availableGeometry());
  window.showMaximized();
  settle(3000);  // the start's tab loads
  pauseForShot(QStringLiteral("main"));

  // The catalogue search, as the search strip's worker calls it.
  korvena::Table found;
  {
    auto connection = program.session().baglanti().clone();
    connection->open();
    korvena::TServerMethods1Client server(*connection);
    found = server.StokAraGetir(args[3].toStdString(), program.session().bilgi());
  }
  if (found.rowCount() == 0) return fail(QStringLiteral("the search found nothing for ") + args[3]);
  say(QStringLiteral("search: %1 items, first %2").arg(found.rowCount()).arg(korvena::cellText(found, 0, "ADI")));

  // The demo basket emptied, then the item into it through the basket view
  // (the stock list's hand-off).
  korvena::basket::BasketService basket(program.session());
  if (!basket.hepsiniSil()) return fail(QStringLiteral("the basket could not be emptied"));
  {
    // The add runs on the basket's worker; its end is signalled.
    QEventLoop added;
    QObject::connect(&program.sepet(), &korvena::basket::TSepet::islemBitti, &added, &QEventLoop::quit);
    QTimer::singleShot(60000, &added, &QEventLoop::quit);
    program.sepet().addFromList(korvena::catalogue::SourceList::Search, found, 0, 2);
    added.exec();
  }
  const auto lines = basket.getir(false);
  if (!lines || lines->rowCount() != 1)
    return fail(QStringLiteral("the basket does not hold the one line added (%1 lines, stock %2)")
                    .arg(lines ? lines->rowCount() : -1)
                    .arg(korvena::cellInt(found, 0, "STOK_STOKNO")));
  say(QStringLiteral("basket: %1 line").arg(lines->rowCount()));

  // The order, as the confirmation window sends it.
  korvena::basket::SiparisBilgisi order;
  order.teslim = 1;
  order.kargoTuru = 1;
  order.kargoFirmasi = 1;
  order.aciklama = args[4].toStdString();
  bool sent = false;
  try {
    sent = basket.siparisKaydet(order, korvena::basket::yeniSiparisAnahtari());
  } catch (const std::exception& e) {
    return fail(QStringLiteral("the order was refused: ") + QString::fromUtf8(e.what()));
  }
  if (!sent) return fail(QStringLiteral("the order was not sent"));
  say(QStringLiteral("order sent: ") + args[4]);
  window.hide();
  return 0;
}
