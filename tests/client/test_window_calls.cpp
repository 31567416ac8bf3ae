// The windows' server calls with the server stopped: each call waits for a
// worker while the user interface runs on (a timer keeps firing), its window
// is disabled with its busy indicator meanwhile, and the action ends with one
// message (the report window's rule: none). The pool's workers are held until
// the timer has fired while the window was seen busy, so the observation does
// not depend on how fast the failure comes.
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>
#include <QtTest>

#include "client/app/main_window.h"
#include "client/balances/bakiyesiparisleru.h"
#include "client/balances/raporformu.h"
#include "client/balances/tumsiparisleru.h"
#include "client/basket/hizlisiparisu.h"
#include "client/catalogue/stokayarintiu.h"
#include "client/basket/sepetu.h"
#include "client/documents/kullanicikayitu.h"
#include "client/documents/mailformu.h"
#include "client/history/ayrintifaturau.h"
#include "client/history/ayrintisiparisu.h"
#include "client/history/ayrintitahsilatu.h"
#include "client/program/program.h"
#include "client/server/connection.h"
#include "client/session/session.h"
#include "client/signin/seccariu.h"
#include "client/ui/async.h"
#include "client/ui/utils_ui.h"
#include "client/ui/window_calls.h"
#include "tests/support/test_server.h"

namespace kt = korvena::testing;

namespace {

// Occupies every worker of the pool until released: a call started meanwhile
// waits in the pool's queue.
class PoolHold {
 public:
  // Starts one blocking task per worker that maxThreadCount allows. Once they all run, a call
  // queued afterwards can't start until release(); this is how each test keeps a call waiting for
  // as long as it needs.
  PoolHold() {
    QThreadPool& pool = korvena::asyncPool();
    for (int i = 0; i < pool.maxThreadCount(); ++i) {
      pool.start([this] {
        std::unique_lock lock(mutex_);
        // The predicate covers spurious wakeups and a release that comes before a task reaches
        // wait: free_ is already true, so the task returns at once.
        released_.wait(lock, [this] { return free_; });
      });
    }
  }
  // Releases on destruction too, so a test that returns early through QFAIL or QVERIFY doesn't
  // leave the pool's workers blocked for the following tests.
  ~PoolHold() { release(); }
  // Can be called more than once, here and from the destructor; the flag just stays true. The flag
  // is set under the lock and notify_all follows, so a waiter can't miss the change between its
  // check and its wait.
  void release() {
    {
      std::lock_guard lock(mutex_);
      free_ = true;
    }
    released_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable released_;
  bool free_ = false;
};

}  // namespace

// One TestServer serves the whole case, while each test function gets a fresh Program from init().
// mesajlar_ collects the text of every message box and error report through the hooks, so a row
// can count what the user would have seen.
class WindowCallsTest : public QObject {
  Q_OBJECT

  std::unique_ptr<kt::TestServer> sunucu_;
  std::unique_ptr<korvena::Program> p_;
  QStringList mesajlar_;

  korvena::Session& session() { return p_->session(); }
  QWidget* anaPencere() { return &p_->window(); }

 private slots:
  // The hooks take every message and error report in place of a dialog and answer mrOk. Without
  // them a stopped-server row would block on a modal box. The 1 ms connect retry wait keeps the
  // failing rows well inside their 30 s limit.
  void initTestCase() {
    Q_INIT_RESOURCE(korvena);
    sunucu_ = std::make_unique<kt::TestServer>();
    setConnectRetryWait(std::chrono::milliseconds(1));
    setMessageHook([this](const MessageRequest& m) {
      mesajlar_ << m.metin;
      return int(mrOk);
    });
    korvena::setErrorReportHook([this](const QString& metin) { mesajlar_ << metin; });
  }

  // A row that fails between stopping and restarting the server leaves it stopped, so it is
  // restarted here. Messages are cleared after sign-in and show(), so only the action's own
  // messages are counted.
  void init() {
    if (!sunucu_->running()) sunucu_->restart();
    p_ = std::make_unique<korvena::Program>();
    session().bilgi().Kopyala(sunucu_->signInDealerOn(session().baglanti()));
    p_->window().show();
    mesajlar_.clear();
  }

  // Windows held in a row's kendi are already gone when the test function returns, so the Program
  // goes last.
  void cleanup() { p_.reset(); }

  // Both hooks capture this, so they are cleared before the test object is destroyed.
  void cleanupTestCase() {
    korvena::setErrorReportHook({});
    setMessageHook({});
  }

  // pencere picks the window and action in the test's if-chain. mesaj is the expected number of
  // collected texts: 0 for reports, which stay silent, and 2 for mail, which reports the
  // connection failure and then its own failure.
  void stoppedServerKeepsTheWindowAlive_data() {
    QTest::addColumn<QString>("pencere");
    QTest::addColumn<int>("mesaj");
    QTest::newRow("customer search") << "seccari arama" << 1;
    QTest::newRow("customer selection's counts") << "seccari sayilar" << 1;
    QTest::newRow("balances command") << "bakiyeler" << 1;
    QTest::newRow("balances window opening") << "bakiyeler acilis" << 1;
    QTest::newRow("all orders opening") << "tum siparisler" << 1;
    QTest::newRow("reports, silent when unreachable") << "raporlar" << 0;
    QTest::newRow("order detail") << "siparis ayrintisi" << 1;
    QTest::newRow("invoice detail") << "fatura ayrintisi" << 1;
    QTest::newRow("collection detail") << "tahsilat ayrintisi" << 1;
    QTest::newRow("request window's send") << "istek" << 1;
    QTest::newRow("mail window, then its own failure") << "mail" << 2;
    QTest::newRow("quick order match") << "hizli siparis" << 1;
    QTest::newRow("stock lists' basket question") << "sepet" << 1;
    QTest::newRow("stock detail's numbers and picture, one message") << "stok ayrintisi" << 1;
  }

  // Drives one row: builds the row's window and action, stops the server, holds the pool, runs the
  // action, then lets the event loop spin until the call has ended. The 0 ms timer checks the
  // window on each pass, so the row passes only if the loop kept running while the call waited.
  void stoppedServerKeepsTheWindowAlive() {
    QFETCH(QString, pencere);
    QFETCH(int, mesaj);
    // Windows built from bilgi get this copy of the session's record, not the session's own.
    baglantiu::TSonucBilgisi bilgi;
    bilgi.Kopyala(session().bilgi());
    korvena::Connection& bag = session().baglanti();

    // The window to watch and the action; windows of their own live here.
    std::unique_ptr<QWidget> kendi;
    // Rows that open no window of their own act from the main window, so that window's WindowCalls
    // is the one watched.
    QWidget* izlenen = anaPencere();
    std::function<void()> eylem;
    // Some calls of a window aren't tracked by its WindowCalls. This predicate lets the wait cover
    // them as well; only the stock detail row replaces it.
    std::function<bool()> digerleriBitti = [] { return true; };  // calls of the window besides its WindowCalls
    if (pencere == "seccari arama") {
      auto* w = new korvena::signin::Tseccari(bag, session().bilgi());
      kendi.reset(w);
      w->show();
      izlenen = w;
      eylem = [w] { QTest::keyClick(w->NEdit1, Qt::Key_Return); };
    } else if (pencere == "seccari sayilar") {
      // With the counts call failing, the selection must return false instead of opening anything.
      eylem = [&] { QVERIFY(!korvena::signin::CariSecimiGoster(anaPencere(), bag, session().bilgi(), {})); };
    } else if (pencere == "bakiyeler") {
      auto* w = new korvena::balances::Tbakiyesiparisler(bag, bilgi, korvena::balances::Kullanim::SiparisBakiyeleri);
      kendi.reset(w);
      w->show();
      izlenen = w;
      eylem = [w] { w->BakiyeYukle(); };
    } else if (pencere == "bakiyeler acilis") {
      eylem = [&] {
        // Each opener's callback QFAILs, so a failed call that still opened its window fails the
        // row.
        korvena::balances::BakiyeleriGoster(bag, bilgi, korvena::balances::Kullanim::SiparisBakiyeleri, anaPencere(),
                                            [](korvena::balances::Tbakiyesiparisler&) { QFAIL("opened"); });
      };
    } else if (pencere == "tum siparisler") {
      eylem = [&] {
        korvena::balances::TumSiparisleriGoster(bag, bilgi, 0, anaPencere(),
                                                [](korvena::balances::Ttumsiparisler&) { QFAIL("opened"); });
      };
    } else if (pencere == "raporlar") {
      auto* w = new korvena::balances::Traporform(bag, bilgi);
      kendi.reset(w);
      w->show();
      izlenen = w;
      eylem = [w] { w->GosterClick(); };
    } else if (pencere == "siparis ayrintisi") {
      eylem = [&] {
        korvena::history::SiparisAyrintisiGoster(session(), anaPencere(), 1,
                                                 [](korvena::history::Tayrinti_siparis&) { QFAIL("opened"); });
      };
    } else if (pencere == "fatura ayrintisi") {
      eylem = [&] {
        korvena::history::FaturaAyrintisiGoster(session(), anaPencere(), 1,
                                                [](korvena::history::Tayrinti_fatura&) { QFAIL("opened"); });
      };
    } else if (pencere == "tahsilat ayrintisi") {
      // Not reached: the window opens empty after the message.
      eylem = [&] {
        // This window does open after the message. The zero timer queues reject() so the dialog
        // closes once its event loop runs, not while it is being set up.
        korvena::history::TahsilatAyrintisiGoster(session(), anaPencere(), 1, [](korvena::history::Tayrinti_tahsilat& d) {
          QTimer::singleShot(0, &d, &QDialog::reject);
        });
      };
    } else if (pencere == "istek") {
      // Every listed field is filled before the send, so the single expected message is the
      // connection failure, as checked below.
      auto w = korvena::documents::Tkullanicikayit::Yeni(anaPencere(), bilgi, bag);
      for (QLineEdit* e : {w->firmaadi, w->adres1, w->ilce, w->sehir, w->telefon, w->yetkili, w->kullaniciadi,
                           w->sifre, w->mail})
        e->setText(QStringLiteral("X"));
      w->show();
      izlenen = w.get();
      // The lambda captures the raw pointer before ownership moves into kendi; after the move w is
      // empty.
      eylem = [w = w.get()] { w->Button2Click(); };
      kendi = std::move(w);
    } else if (pencere == "mail") {
      auto w = korvena::documents::Tmailform::Ac(anaPencere(), bilgi, bag);
      w->baslik->setText(QStringLiteral("Konu"));
      w->konu->setPlainText(QStringLiteral("Metin"));
      w->show();
      izlenen = w.get();
      eylem = [w = w.get()] { w->Button1Click(); };
      kendi = std::move(w);
    } else if (pencere == "hizli siparis") {
      auto* w = new korvena::basket::THizliSiparis(session(), anaPencere());
      kendi.reset(w);
      w->listeMemo->setPlainText(QStringLiteral("ABC123\t2"));
      w->show();
      izlenen = w;
      eylem = [w] { w->EslestirClick(); };
    } else if (pencere == "stok ayrintisi") {
      // Both of the window's calls fail: it says so once.
      auto* w = new korvena::catalogue::Tstokayarinti(anaPencere());
      kendi.reset(w);
      w->show();
      izlenen = w;
      // The picture request is tracked outside WindowCalls, so the wait also runs until the window
      // stops expecting its picture.
      digerleriBitti = [w] { return !w->resimBekleniyor(); };
      eylem = [w, &bag] {
        korvena::catalogue::StokResmiGetir(bag, 1, *w);
        korvena::catalogue::CaprazNumaralariGetir(bag, 1, *w);
      };
    } else if (pencere == "sepet") {
      eylem = [&] { p_->sepet().ensureLoaded(); };
    } else {
      QFAIL("unknown window");
    }

    // Taken before the server stops and before the action, so the timer watches the same object
    // throughout.
    korvena::WindowCalls& cagrilar = korvena::WindowCalls::of(izlenen);
    sunucu_->stop();
    int tik = 0, mesguldeTik = 0;
    bool kapali = false, gosterge = false;
    // Created after the server stops and before the action: the action's call can only queue and
    // stay busy until the timer releases the pool.
    auto tutucu = std::make_unique<PoolHold>();
    QTimer saat;
    // A 0 ms interval fires on every pass of the event loop, so tik counts loop passes while the
    // action is under way.
    saat.setInterval(0);
    // kapali and gosterge latch: one busy tick with the window disabled or the indicator visible
    // is enough.
    connect(&saat, &QTimer::timeout, this, [&] {
      ++tik;
      if (!cagrilar.busy()) return;
      ++mesguldeTik;
      kapali = kapali || !izlenen->isEnabled();
      gosterge = gosterge || cagrilar.indicator()->isVisible();
      // Seen alive and busy a few times: the call may go on.
      if (mesguldeTik == 3) tutucu->release();
    });
    saat.start();
    // The action only queues its call. The timer first fires inside QTRY below, so the first tick
    // already sees the call pending.
    eylem();
    // QTRY keeps processing events while it polls, up to 30000 ms. On timeout the message gives
    // the tick counts and whether the call is still busy.
    QTRY_VERIFY2_WITH_TIMEOUT(mesguldeTik >= 3 && !cagrilar.busy() && digerleriBitti(), qPrintable(QStringLiteral("%1 ticks, %2 busy, busy now: %3").arg(tik).arg(mesguldeTik).arg(cagrilar.busy())), 30000);
    saat.stop();
    tutucu.reset();
    // The server is restarted before the checks, so the next row starts with it running even if a
    // check below fails.
    sunucu_->restart();
    QVERIFY(kapali);
    QVERIFY(gosterge);
    QVERIFY(izlenen->isEnabled());
    QVERIFY(!cagrilar.indicator()->isVisible());
    QCOMPARE(mesajlar_.size(), mesaj);
    // These five rows are only counted. For the rest, the first text must be the
    // connection-failure message.
    if (mesaj > 0 && pencere != "seccari arama" && pencere != "seccari sayilar" && pencere != "bakiyeler" &&
        pencere != "bakiyeler acilis" && pencere != "tum siparisler")
      QCOMPARE(mesajlar_.first(), kConnectionFailedMessage);
  }

  // A window closed while its call waits for a worker: the call is dropped,
  // nothing is shown, and the window's opener goes on.
  void closingTheWindowCancelsItsCall() {
    // Here the server is running: the call never gets a worker, because the pool stays held until
    // the window has been closed.
    auto* w = new korvena::balances::Tbakiyesiparisler(session().baglanti(), session().bilgi(),
                                                         korvena::balances::Kullanim::SiparisBakiyeleri);
    std::unique_ptr<QWidget> sahip(w);
    w->show();
    korvena::WindowCalls& cagrilar = korvena::WindowCalls::of(w);
    QSignalSpy bitti(&cagrilar, &korvena::WindowCalls::finished);
    {
      PoolHold tutucu;
      // The continuation QFAILs if a dropped call still reaches it.
      w->BakiyeYukle([] { QFAIL("the continuation of a cancelled call ran"); });
      QVERIFY(cagrilar.busy());
      QVERIFY(!w->isEnabled());
      w->close();
      QVERIFY(!cagrilar.busy());
      QVERIFY(w->isEnabled());
      QCOMPARE(bitti.count(), 1);
    }
    // Leaving the block released the pool. The queued task may now start, so the test waits until
    // no worker is active before checking that nothing was shown or loaded.
    QTest::qWait(0);
    QTRY_COMPARE(korvena::asyncPool().activeThreadCount(), 0);
    QCoreApplication::processEvents();
    QVERIFY(mesajlar_.isEmpty());
    // An empty table shows the dropped call loaded no rows into the window.
    QCOMPARE(w->bakiyesepet.rowCount(), 0);
  }
};

// HOME and XDG_CONFIG_HOME are set before QApplication exists, so the program's settings land in
// the temporary directory. That directory is removed when main returns.
int main(int argc, char** argv) {
  // A user of its own: nothing is written into the real home.
  QTemporaryDir home;
  qputenv("HOME", home.path().toUtf8());
  qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toUtf8());
  QApplication app(argc, argv);
  WindowCallsTest t;
  return QTest::qExec(&t, argc, argv);
}

#include "test_window_calls.moc"
