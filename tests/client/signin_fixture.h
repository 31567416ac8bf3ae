// Shared parts of the sign-in, customer selection and update tests: a private
// home folder (settings, documents, application data), the real order server
// with passwords a capital-letter box can type, the deployment settings that
// point at it, and recorders for messages, error reports, program ends and
// the modal windows that open on the way.
#pragma once

#include <sodium.h>

#include <functional>
#include <memory>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "client/ui/async.h"
#include "client/server/deployment.h"
#include "client/ui/utils_ui.h"
#include "client/ui/program_exit.h"
#include "orderserver/demo/demo.h"
#include "orderserver/methods/auth.h"
#include "orderserver/storage/database.h"
#include "orderserver/storage/settings.h"
#include "tests/support/test_server.h"

namespace signintest {

// Passwords as the capital-letter boxes type them.
inline const QString kBayiSifre = QStringLiteral("BAYI-TEST-2026!");
inline const QString kPersonelSifre = QStringLiteral("PERSONEL-TEST-2026!");
inline const QString kPasifSifre = QStringLiteral("PASIF-2026!");
inline const char* kPasifMakine = "TESTMAKINE-PASIF-01";

// Before QApplication: HOME and the XDG folders in a temporary folder, no
// D-Bus session (so no credential store), the web engine without a GPU.
inline void ortamHazirla() {
  static QTemporaryDir home;
  qputenv("HOME", home.path().toUtf8());
  qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toUtf8());
  qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/.local/share")).toUtf8());
  qputenv("XDG_CACHE_HOME", (home.path() + QStringLiteral("/.cache")).toUtf8());
  qunsetenv("XDG_DOCUMENTS_DIR");
  qunsetenv("DBUS_SESSION_BUS_ADDRESS");
  qunsetenv("KORVENA_CONFIG");
  qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  korvena::server::setPasswordHashCost(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN);
}

// The real order server with capital-letter passwords and an inactive user
// registered on kPasifMakine.
class Sunucu {
 public:
  explicit Sunucu(korvena::testing::TestServerOptions options = {})
      : server_(std::make_unique<korvena::testing::TestServer>(std::move(options))) {
    korvena::server::Database db(server_->databasePath());
    korvena::server::setUserPassword(db, korvena::testing::kDealerUser, kBayiSifre.toStdString());
    korvena::server::setUserPassword(db, korvena::testing::kStaffUser, kPersonelSifre.toStdString());
    korvena::server::setUserPassword(db, "PASIFBAYI", kPasifSifre.toStdString());
    korvena::server::registerMachine(db, "PASIFBAYI", kPasifMakine);
  }

  korvena::testing::TestServer& operator*() { return *server_; }
  korvena::testing::TestServer* operator->() { return server_.get(); }

  // Runs `f` on the server's database (setup steps of a test).
  void veritabani(const std::function<void(korvena::server::Database&)>& f) {
    korvena::server::Database db(server_->databasePath());
    f(db);
  }

  QString kok() const { return QStringLiteral("http://127.0.0.1:%1/").arg(server_->port()); }

  // Settings that point every address at this server; the public and the
  // internal server are both 127.0.0.1 unless a test changes them.
  DeploymentSettings ayarlar() const {
    DeploymentSettings s;
    s.publicServer = QStringLiteral("127.0.0.1");
    s.internalServer = QStringLiteral("127.0.0.1");
    s.port = server_->port();
    s.internalWebRoot = kok();
    s.publicWebRoot = QStringLiteral("http://localhost:%1/").arg(server_->port());
    s.addressEchoUrl = kok() + QStringLiteral("ip.php");
    s.downloadUrl = kok() + QStringLiteral("exe/KorvenaSetup.exe");
    return s;
  }

  // The main window's connection before the sign-in: the public server.
  void baglantiHazirla(korvena::Connection& c) const {
    server_->describe(c);
    c.sessionToken.clear();
  }

 private:
  std::unique_ptr<korvena::testing::TestServer> server_;
};

// Types `text` into `w` key by key, Turkish letters included.
inline void tusla(QWidget* w, const QString& text) {
  for (const QChar c : text) {
    if (c.unicode() < 128)
      QTest::keyClick(w, c.toLatin1());
    else
      QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
  }
}

// Records every MesajGoster (answered with OK), error report and program end.
class Kayitci {
 public:
  Kayitci() {
    setMessageHook([this](const MessageRequest& m) {
      mesajlar.push_back(m);
      return int(mrOk);
    });
    korvena::setErrorReportHook([this](const QString& text) { hatalar << text; });
    korvena::setProgramEnder([this](int code) { cikislar.push_back(code); });
    setConnectRetryWait(std::chrono::milliseconds(1));
  }
  ~Kayitci() {
    setMessageHook({});
    korvena::setErrorReportHook({});
    korvena::setProgramEnder({});
    setConnectRetryWait(std::chrono::milliseconds(500));
  }
  QStringList mesajMetinleri() const {
    QStringList out;
    for (const MessageRequest& m : mesajlar) out << m.metin;
    return out;
  }

  std::vector<MessageRequest> mesajlar;
  QStringList hatalar;
  std::vector<int> cikislar;
};

// Hands every modal window that opens to `isle`, once each, while it lives,
// as it is shown (before anything it queues for itself has run). Plain
// message boxes are answered with OK and their texts recorded, unless `isle`
// takes them.
class ModalIzleyici : public QObject {
 public:
  using Isleyici = std::function<bool(QWidget* modal)>;  // true: handled

  explicit ModalIzleyici(Isleyici isle = {}) : isle_(std::move(isle)) { qApp->installEventFilter(this); }
  ~ModalIzleyici() override { qApp->removeEventFilter(this); }

  QStringList kutular;     // texts of the plain message boxes answered
  QStringList pencereler;  // object names of the modal windows seen, in order

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Show || !watched->isWidgetType()) return false;
    auto* w = static_cast<QWidget*>(watched);
    if (!w->isWindow() || !w->isModal()) return false;
    for (const QPointer<QWidget>& seen : seen_)
      if (seen == w) return false;
    seen_.push_back(w);
    pencereler << w->objectName();
    if (isle_ && isle_(w)) return false;
    if (auto* box = qobject_cast<QMessageBox*>(w)) {
      kutular << box->text();
      QTimer::singleShot(0, box, [box] { box->button(QMessageBox::Ok)->click(); });
    }
    return false;
  }

 private:
  Isleyici isle_;
  std::vector<QPointer<QWidget>> seen_;
};

}  // namespace signintest

#define KORVENA_SIGNIN_TEST_MAIN(TestClass)   \
  int main(int argc, char** argv) {           \
    signintest::ortamHazirla();               \
    Q_INIT_RESOURCE(korvena);                 \
    QApplication app(argc, argv);             \
    TestClass test;                           \
    return QTest::qExec(&test, argc, argv);   \
  }
