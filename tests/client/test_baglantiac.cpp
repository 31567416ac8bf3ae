// Opening a connection with retries: attempts, waits and the one message,
// against a closed loopback port and a real order server.
#include <atomic>
#include <thread>

#include <QTcpServer>
#include <QThread>
#include <QtTest>

#include "client/server/connection.h"
#include "client/ui/utils_ui.h"
#include "protocol/table.h"
#include "tests/support/test_server.h"

namespace {

constexpr int kPatienceMs = 60000;

// A loopback port nobody listens on.
int closedPort() {
  // Port 0 lets the system pick a free port, which is read and then released; if listening fails,
  // port 1 is used instead.
  QTcpServer probe;
  if (!probe.listen(QHostAddress::LocalHost, 0)) return 1;
  const int port = probe.serverPort();
  probe.close();
  return port;
}

}  // namespace

class BaglantiAcTest : public QObject {
  Q_OBJECT

  std::atomic<int> waits_{0};
  QList<MessageRequest> messages_;
  std::atomic<QThread*> messageThread_{nullptr};

 private slots:
  void init() {
    waits_ = 0;
    messages_.clear();
    messageThread_ = nullptr;
    // The retry wait is replaced by a counter, so failed attempts neither sleep nor go uncounted.
    setConnectRetryWait([this] { ++waits_; });
    setMessageHook([this](const MessageRequest& r) {
      messages_ << r;
      messageThread_ = QThread::currentThread();
      return int(mrOk);
    });
  }
  void cleanup() {
    // The counting function is removed before the plain 500 ms wait is set again for whatever runs
    // later.
    setConnectRetryWait(std::function<void()>{});
    setConnectRetryWait(std::chrono::milliseconds(500));
    setMessageHook({});
  }

  void unreachable_data() {
    QTest::addColumn<int>("flag");
    QTest::addColumn<int>("messages");
    // Only flag 1 produces the failure message; flag 0 and any other value, here 2, fail silently.
    QTest::newRow("flag 1 tells the user") << 1 << 1;
    QTest::newRow("flag 0 is silent") << 0 << 0;
    QTest::newRow("other flags are silent") << 2 << 0;
  }
  void unreachable() {
    QFETCH(int, flag);
    QFETCH(int, messages);
    korvena::Connection c;
    c.hostName = "127.0.0.1";
    c.port = closedPort();
    // Bounds each single attempt, so eleven failed attempts finish well within the test's
    // patience.
    c.connectTimeoutMs = 2000;
    QVERIFY(!BaglantiAc(c, flag));
    QVERIFY(!c.isOpen());
    QCOMPARE(waits_.load(), 11);  // one wait after every failed attempt, the last included
    QCOMPARE(messages_.size(), messages);
    if (messages == 1) {
      QCOMPARE(messages_[0].metin, QStringLiteral("Bağlantı Kurulamıyor Lütfen Tekrar Deneyin ...!"));
      QCOMPARE(messages_[0].tur, int(mtHata));
      QVERIFY(messages_[0].dugmeler == Buttons({mbOK}));
      QCOMPARE(messages_[0].varsayilan, int(mbOK));
    }
  }

  void shortenedSleepStillCountsAttempts() {
    // With the counter removed and a zero-length wait, waits_ stays 0; the check is that all
    // attempts still run to the single final message.
    setConnectRetryWait(std::function<void()>{});
    setConnectRetryWait(std::chrono::milliseconds(0));
    korvena::Connection c;
    c.hostName = "127.0.0.1";
    c.port = closedPort();
    QVERIFY(!BaglantiAc(c, 1));
    QCOMPARE(messages_.size(), 1);
  }

  void reachableServerOpensAtOnce() {
    korvena::testing::TestServer server;
    auto c = server.connection();
    QVERIFY(BaglantiAc(*c, 1));
    QVERIFY(c->isOpen());
    QCOMPARE(waits_.load(), 0);
    QVERIFY(messages_.isEmpty());
    // An open connection is closed first and opened again.
    QVERIFY(BaglantiAc(*c, 1));
    QVERIFY(c->isOpen());
    c->close();
  }

  void serverComingBackDuringRetries() {
    korvena::testing::TestServer server;
    server.stop();
    // The server restarts during the third wait, so attempts one to three fail and the fourth
    // succeeds, giving 3 waits and no message.
    setConnectRetryWait([&] {
      if (++waits_ == 3) server.restart();
    });
    auto c = server.connection();
    QVERIFY(BaglantiAc(*c, 1));
    QCOMPARE(waits_.load(), 3);
    QVERIFY(messages_.isEmpty());
    c->close();
  }

  void workerFailureMessageShownOnUiThread() {
    std::atomic<int> result{-1};
    const int port = closedPort();
    std::thread worker([&] {
      korvena::Connection c;
      c.hostName = "127.0.0.1";
      c.port = port;
      // BaglantiAc runs off the UI thread while QTRY keeps the main loop spinning, so a message
      // handed to the UI thread can be shown there.
      result = BaglantiAc(c, 1) ? 1 : 0;
    });
    QTRY_VERIFY_WITH_TIMEOUT(result.load() != -1, kPatienceMs);
    worker.join();
    QCOMPARE(result.load(), 0);
    QCOMPARE(messages_.size(), 1);
    // The hook ran on the main thread, not the worker, so the failure message was moved to the UI
    // thread.
    QCOMPARE(messageThread_.load(), QThread::currentThread());
  }

  void decimalFormatOnDoubleColumnsOnly() {
    korvena::Table t;
    t.addColumn("MIKTAR", korvena::FieldType::Double);
    t.addColumn("ADET", korvena::FieldType::Integer);
    t.addColumn("TUTAR", korvena::FieldType::Currency);
    t.addColumn("ADI", korvena::FieldType::Text);
    t.setDisplayFormat(2, "#,###,##.00");
    // Only the Double column gets the default format; the Currency column keeps the format set on
    // it, and the Integer and Text columns stay empty.
    OndalikBicimAyarla(t);
    QCOMPARE(t.column(0).displayFormat, std::string("#,###,##0.00"));
    QCOMPARE(t.column(1).displayFormat, std::string());
    QCOMPARE(t.column(2).displayFormat, std::string("#,###,##.00"));
    QCOMPARE(t.column(3).displayFormat, std::string());
  }

  void userSeparatorsFollowTheLocale() {
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
    // 1234567.891 is shown with two decimals, using the default locale's group and decimal
    // separators.
    QCOMPARE(formatForUser(1234567.891), QStringLiteral("1.234.567,89"));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QCOMPARE(formatForUser(1234567.891), QStringLiteral("1,234,567.89"));
    // With "#,###,##.00" no integer digit is required, so 0.5 prints as ".50".
    QCOMPARE(formatForUser(0.5, "#,###,##.00"), QStringLiteral(".50"));
    // The saved locale is restored so later tests see the separators they started with.
    QLocale::setDefault(before);
  }
};

QTEST_MAIN(BaglantiAcTest)
#include "test_baglantiac.moc"
