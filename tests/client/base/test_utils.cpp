// Machine identity, folders, URL encoding and deployment settings.
#include <atomic>
#include <thread>

#include <httplib.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include "client/server/deployment.h"
#include "client/server/utils.h"

namespace {

// Builds a byte array with one byte per int, so the cases can make adapter addresses of any
// length, including the wrong length in the last mac case.
QByteArray mac(std::initializer_list<int> bytes) {
  QByteArray a;
  for (int b : bytes) a.append(static_cast<char>(b));
  return a;
}

// kZero is six zero bytes, which the chooser passes over while a later real address exists;
// kNoAnswer is empty, an adapter that answers nothing.
const QByteArray kZero = mac({0, 0, 0, 0, 0, 0});
const QByteArray kReal = mac({0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0xef});
const QByteArray kOther = mac({0xde, 0xad, 0xbe, 0xef, 0x00, 0x01});
const QByteArray kNoAnswer;

// Writes `content` at root/relative, creating the folders on the way.
void writeFile(const QString& root, const QString& relative, const QByteArray& content) {
  // The parent folders are made first because QFile::open does not create them; a failing QVERIFY
  // returns from this helper only, and the test is still marked failed.
  const QString path = root + QLatin1Char('/') + relative;
  QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly));
  f.write(content);
}

// Creates the whole folder chain under root, for cases where a folder's presence matters and no
// file in it does.
void makeDir(const QString& root, const QString& relative) {
  QVERIFY(QDir().mkpath(root + QLatin1Char('/') + relative));
}

// A loopback address-echo page answering what the test sets.
class EchoPage {
 public:
  // Binds to a free loopback port before listening on the worker thread, and spins until the
  // server reports running, so the first request cannot reach a socket that is not yet accepting.
  EchoPage() {
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) qFatal("no loopback port for the echo page");
    // Each request records its User-Agent header and gets whatever status and body answer() last
    // set.
    server_.Get("/ip.php", [this](const httplib::Request& req, httplib::Response& res) {
      userAgent_ = req.get_header_value("User-Agent");
      res.status = status_;
      res.set_content(body_, "text/plain");
    });
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::yield();
  }
  // stop() must come before join(), because listen_after_bind blocks the thread until the server
  // is stopped.
  ~EchoPage() {
    server_.stop();
    thread_.join();
  }
  QString url() const { return QStringLiteral("http://127.0.0.1:%1/ip.php").arg(port_); }
  // Sets the reply for the next requests; the test calls it before each DisIpAl.
  void answer(int status, std::string body) {
    status_ = status;
    body_ = std::move(body);
  }
  std::string userAgent() const { return userAgent_; }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  // 200 until a test says otherwise, so the page answers successfully by default.
  std::atomic<int> status_ = 200;
  std::string body_;
  std::string userAgent_;
};

}  // namespace

class TestUtils : public QObject {
  Q_OBJECT

 private slots:
  // The cases pin the chooser's rules: the first non-zero address wins, upper-case hex joined by
  // dashes; no adapters, or a silent or wrong-length adapter ahead of any real one, gives ""; an
  // all-zero address comes back only when no real one follows it.
  void macAddressChoosesFirstNonZeroAdapter() {
    struct Case {
      const char* what;
      QList<QByteArray> adapters;
      QString expected;
    };
    const QList<Case> cases = {
        {"first zero, second real", {kZero, kReal, kOther}, "00-1A-2B-3C-4D-EF"},
        {"first real", {kOther, kReal}, "DE-AD-BE-EF-00-01"},
        {"no adapter", {}, ""},
        {"first gives no answer", {kNoAnswer, kReal}, ""},
        {"all zero", {kZero, kZero}, "00-00-00-00-00-00"},
        {"zero, silent, zero", {kZero, kNoAnswer, kZero}, "00-00-00-00-00-00"},
        {"zero, silent, real", {kZero, kNoAnswer, kReal}, "00-1A-2B-3C-4D-EF"},
        {"wrong length counts as silent", {mac({1, 2, 3}), kReal}, ""},
    };
    // The list overload takes the adapters' answers in order; the call without arguments reads
    // this machine's adapters.
    for (const Case& c : cases) QCOMPARE(MacAdresiAl(c.adapters), c.expected);

    // This machine's answer has the same form whatever its adapters are.
    static const QRegularExpression form(QStringLiteral("^([0-9A-F]{2}-){5}[0-9A-F]{2}$"));
    // Checked only for form, because the adapters differ between machines: empty, or six
    // upper-case hex pairs joined by dashes.
    const QString own = MacAdresiAl();
    QVERIFY2(own.isEmpty() || form.match(own).hasMatch(), qPrintable(own));
  }

  // Each case builds a small sys/run tree and passes its root to DiskSeriNoAl, so every path the
  // reader follows is relative to that root.
  void diskSerialFromDeviceFiles() {
    struct Case {
      const char* what;
      QList<QPair<QString, QByteArray>> files;  // relative path -> content; content "/" makes a folder
      QString expected;
    };
    // A content of "/" marks an entry to create as a folder, since some cases only need a device
    // folder to exist.
    const QByteArray dir = "/";
    const QList<Case> cases = {
        {"controller serial, virtual disks skipped",
         {{"sys/block/loop0/dev", "7:0\n"},
          {"sys/block/dm-0/device", dir},
          {"sys/block/nvme0n1/device/serial", "  s3x9nx0m123456  \n"},
          {"sys/block/sda/device/serial", "OTHERDISK\n"}},
         "S3X9NX0M123456"},
        {"virtio disk serial",
         {{"sys/block/vda/device", dir}, {"sys/block/vda/serial", "qm00001\n"}},
         "QM00001"},
        {"udev database, short serial preferred",
         {{"sys/block/sda/device", dir},
          {"sys/block/sda/dev", "8:0\n"},
          {"run/udev/data/b8:0", "S:disk/by-id/ata-x\nE:ID_SERIAL=Maker_Model_wd-abc123\nE:ID_SERIAL_SHORT=wd-abc123\n"}},
         "WD-ABC123"},
        {"SCSI serial page",
         {{"sys/block/sda/device/vpd_pg80", QByteArray("\x00\x80\x00\x08  zx81ab", 12)}},
         "ZX81AB"},
        {"removable disk skipped",
         {{"sys/block/sda/device/serial", "USBSTICK"},
          {"sys/block/sda/removable", "1\n"},
          {"sys/block/sdb/device/serial", "fixed01"},
          {"sys/block/sdb/removable", "0\n"}},
         "FIXED01"},
        {"first disk without serial gives nothing",
         {{"sys/block/sda/device", dir}, {"sys/block/sdb/device/serial", "SECOND"}},
         ""},
        {"no disks", {{"sys/block/loop0/dev", "7:0\n"}}, ""},
        {"no sysfs", {}, ""},
    };
    // A fresh temporary root per case keeps files from one case out of the next.
    for (const Case& c : cases) {
      QTemporaryDir root;
      QVERIFY(root.isValid());
      for (const auto& [path, content] : c.files) {
        if (content == dir)
          makeDir(root.path(), path);
        else
          writeFile(root.path(), path, content);
      }
      // c.what becomes the failure message, so a mismatch names its case.
      QVERIFY2(DiskSeriNoAl(root.path()) == c.expected, c.what);
    }
  }

  // The identifier comes from the disk source first and from the MAC source only when the disk
  // text is blank after trimming; blanks inside are removed either way.
  void machineIdentifier() {
    const MachineIdReplacement none;
    int macCalls = 0;
    // Each source is a callable that counts its calls, so the test can prove the MAC source is
    // consulted only when it is needed.
    auto macOf = [&macCalls](QString text) {
      return [&macCalls, text] {
        ++macCalls;
        return text;
      };
    };
    auto disk = [](QString text) { return [text] { return text; }; };

    // "  AB 12 CD  34 " loses every blank and becomes "AB12CD34"; macCalls stays 0 because the
    // disk gave a usable text.
    QCOMPARE(BilgisayarIdAl(none, disk("  AB 12 CD  34 "), macOf("00-11-22-33-44-55")), QString("AB12CD34"));
    QCOMPARE(macCalls, 0);
    QCOMPARE(BilgisayarIdAl(none, disk(" WD-1 2 3 "), macOf("X")), QString("WD-123"));
    // An empty disk text and one of only blanks both fall through to the MAC source, which brings
    // the call count to 2.
    QCOMPARE(BilgisayarIdAl(none, disk(""), macOf(" 00-1A-2B-3C-4D-EF ")), QString("00-1A-2B-3C-4D-EF"));
    QCOMPARE(BilgisayarIdAl(none, disk("   "), macOf("00-1A-2B-3C-4D-EF")), QString("00-1A-2B-3C-4D-EF"));
    QCOMPARE(macCalls, 2);
    // With both sources empty the result is a null QString, not an error.
    QCOMPARE(BilgisayarIdAl(none, disk(""), macOf("")), QString());

    // The first rule holds a blank inside its second serial; only its first serial is used below.
    const MachineIdReplacement rule{"SERIAL1", "SER IAL2", "123456789012"};
    const MachineIdReplacement rule2{"SERIAL1", "SERIAL2", "123456789012"};
    // The disk text is trimmed and stripped of blanks before the comparison: " SERIAL1 " and "SERI
    // AL2" both match and are replaced, while "SERIAL12" does not match as a whole.
    QCOMPARE(BilgisayarIdAl(rule, disk(" SERIAL1 "), macOf("")), QString("123456789012"));
    QCOMPARE(BilgisayarIdAl(rule2, disk("SERI AL2"), macOf("")), QString("123456789012"));
    QCOMPARE(BilgisayarIdAl(rule2, disk("SERIAL12"), macOf("")), QString("SERIAL12"));
    QCOMPARE(BilgisayarIdAl(rule2, disk("serial1"), macOf("")), QString("serial1"));  // exact comparison
    // An unset serial never matches an empty identifier, an unset replacement never applies.
    QCOMPARE(BilgisayarIdAl(MachineIdReplacement{"", "", "123456789012"}, disk(""), macOf("")), QString());
    QCOMPARE(BilgisayarIdAl(MachineIdReplacement{"SERIAL1", "", ""}, disk("SERIAL1"), macOf("")),
             QString("SERIAL1"));

    // On this machine: whatever the sources give, no blank survives.
    QVERIFY(!BilgisayarIdAl(none).contains(QLatin1Char(' ')));
  }

  // Expectations: blanks and non-ASCII become %-escapes of their UTF-8 bytes; '+' is escaped in
  // the path but kept in the query; only the first '?' starts the query; the listed unsafe
  // characters are escaped in both parts; unreserved characters and sub-delimiters stay as they
  // are.
  void urlEncoding() {
    struct Case {
      QString url;
      QString expected;
    };
    const QList<Case> cases = {
        {"http://host/formmailgonder.aspx?carino=0&kullanici= &id=AB12",
         "http://host/formmailgonder.aspx?carino=0&kullanici=%20&id=AB12"},
        {"http://web.example:8080/a b/c d.aspx?x=y z", "http://web.example:8080/a%20b/c%20d.aspx?x=y%20z"},
        {QString::fromUtf8("http://h/ş/ğü.php?ad=Işık"), "http://h/%C5%9F/%C4%9F%C3%BC.php?ad=I%C5%9F%C4%B1k"},
        {"http://h/a+b/c+d.php?q=1+2", "http://h/a%2Bb/c%2Bd.php?q=1+2"},
        {"http://h/p?a=1&b=2?c=3", "http://h/p?a=1&b=2?c=3"},
        {"http://h/*<>#%\"{}|\\^[]`", "http://h/%2A%3C%3E%23%25%22%7B%7D%7C%5C%5E%5B%5D%60"},
        {"http://h/x?v=*<>#%\"{}|\\^[]`", "http://h/x?v=%2A%3C%3E%23%25%22%7B%7D%7C%5C%5E%5B%5D%60"},
        {"http://h/t\tn?x=\n", "http://h/t%09n?x=%0A"},
        {"http://h/safe-._~!$'(),;:@/", "http://h/safe-._~!$'(),;:@/"},
        {"http://h?a=b c", "http://h?a=b%20c"},
        {"http://h", "http://h"},
        {"https://user@h:1/", "https://user@h:1/"},
    };
    // Each URL is encoded on its own; the cases share no state.
    for (const Case& c : cases) QCOMPARE(UrlKodla(c.url), c.expected);
  }

  // A 200 answer with surrounding blanks and CR/LF yields the bare address, and the request must
  // carry exactly this browser User-Agent.
  void externalAddress() {
    EchoPage page;
    page.answer(200, "  203.0.113.7 \r\n");
    QCOMPARE(DisIpAl(page.url()), QString("203.0.113.7"));
    QCOMPARE(page.userAgent(), std::string("Mozilla/5.0 (Windows NT 6.1; WOW64; rv:12.0) Gecko/20100101 Firefox/12.0"));

    // Each of these gives an empty result: a status other than 200, an empty body, markup, an
    // incomplete dotted quad, or a body of 5000 characters.
    const QList<QPair<int, std::string>> failures = {
        {404, "203.0.113.7"},
        {500, ""},
        {200, "<html>giriş yapın</html>"},
        {200, ""},
        {200, "203.0.113"},
        {200, std::string(5000, '1')},
    };
    for (const auto& [status, body] : failures) {
      page.answer(status, body);
      QCOMPARE(DisIpAl(page.url()), QString());
    }
    // An empty URL and a non-http scheme also give an empty result.
    QCOMPARE(DisIpAl(QString()), QString());
    QCOMPARE(DisIpAl(QStringLiteral("ftp://127.0.0.1/ip.php")), QString());

    // Nothing listens on a port just released.
    int closedPort = 0;
    {
      // The probe lives only inside the braces, so its socket is closed before DisIpAl tries that
      // port.
      httplib::Server probe;
      closedPort = probe.bind_to_any_port("127.0.0.1");
    }
    QCOMPARE(DisIpAl(QStringLiteral("http://127.0.0.1:%1/ip.php").arg(closedPort)), QString());
  }

  // The internal address must parse as IPv4, and the documents folder is returned without a
  // trailing slash.
  void localFacts() {
    QHostAddress address;
    QVERIFY(address.setAddress(IcIpAl()));
    QCOMPARE(address.protocol(), QAbstractSocket::IPv4Protocol);
    QVERIFY(!BelgelerKlasoruAl().endsWith(QLatin1Char('/')));
  }

  // XDG_CONFIG_HOME is restored right after the call and before any check, because a failing
  // QCOMPARE returns at once and would otherwise leave the override in place; isNull tells an
  // unset variable from one set to an empty value.
  void settingsFolderIsCreated() {
    QTemporaryDir home;
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + QStringLiteral("/config")));
    const QString folder = AyarKlasoruAl();
    if (saved.isNull())
      qunsetenv("XDG_CONFIG_HOME");
    else
      qputenv("XDG_CONFIG_HOME", saved);

    // The settings folder must be korvena under the configured folder, and the call must have
    // created it.
    QCOMPARE(folder, home.path() + QStringLiteral("/config/korvena"));
    QVERIFY(QFileInfo(folder).isDir());
  }

  // The values include a comma and a non-ASCII letter in a path, a non-ASCII host and a base64
  // key; "sub" does not exist yet, so save has to create it.
  void deploymentSettingsRoundTrip() {
    QTemporaryDir dir;
    DeploymentSettings s;
    s.publicServer = "siparis.example.com";
    s.internalServer = "10.0.0.5";
    s.port = 9443;
    s.tls = true;
    s.caCertFile = dir.path() + "/ca, kök.pem";
    s.publicWebRoot = "http://www.example.com/";
    s.internalWebRoot = "http://10.0.0.6/";
    s.addressEchoUrl = "http://echo.example.com/ip.php";
    s.downloadUrl = "http://indir.example.com/exe/KorvenaSetup.exe";
    s.packageUrl = "https://indir.example.com/paket/korvena_2.deb";
    s.productWebSite = QString::fromUtf8("https://www.örnek.example/");
    s.updatePublicKey = QString::fromLatin1(QByteArray(32, '\x5a').toBase64());
    s.diskSerial1 = "WD-ABC";
    s.diskSerial2 = "S3X9";
    s.replacementId = "123456789012";
    const QString path = dir.path() + "/sub/korvena.conf";
    QVERIFY(s.save(path));

    const DeploymentSettings r = DeploymentSettings::load(path);
    // The load problems are joined into the failure message, so an unexpected problem is shown in
    // full.
    QVERIFY2(r.problems.isEmpty(), qPrintable(r.problems.join('\n')));
    QCOMPARE(r.sourcePath, path);
    QCOMPARE(r.publicServer, s.publicServer);
    QCOMPARE(r.internalServer, s.internalServer);
    QCOMPARE(r.port, 9443);
    QCOMPARE(r.tls, true);
    QCOMPARE(r.caCertFile, s.caCertFile);
    QCOMPARE(r.publicWebRoot, s.publicWebRoot);
    QCOMPARE(r.internalWebRoot, s.internalWebRoot);
    QCOMPARE(r.addressEchoUrl, s.addressEchoUrl);
    QCOMPARE(r.downloadUrl, s.downloadUrl);
    QCOMPARE(r.packageUrl, s.packageUrl);
    QCOMPARE(r.productWebSite, s.productWebSite);
    // The key is compared as decoded bytes, so the stored spelling may differ as long as it
    // decodes to the same 32 bytes.
    QCOMPARE(r.updatePublicKeyBytes(), QByteArray(32, '\x5a'));
    QCOMPARE(r.diskSerial1, s.diskSerial1);
    QCOMPARE(r.diskSerial2, s.diskSerial2);
    QCOMPARE(r.replacementId, s.replacementId);

    // Found through the environment before any other place.
    qputenv("KORVENA_CONFIG", QFile::encodeName(path));
    // load() without a path must take the file named by KORVENA_CONFIG; the variable is unset
    // right away so later loads are not affected.
    const DeploymentSettings viaEnv = DeploymentSettings::load();
    qunsetenv("KORVENA_CONFIG");
    QCOMPARE(viaEnv.sourcePath, path);
    QCOMPARE(viaEnv.port, 9443);
  }

  void deploymentSettingsDefaultsAndBadValues() {
    const DeploymentSettings d;
    QCOMPARE(d.publicServer, QString("127.0.0.1"));
    QCOMPARE(d.internalServer, QString("127.0.0.1"));
    QCOMPARE(d.port, 9090);
    QCOMPARE(d.tls, false);
    QVERIFY(d.addressEchoUrl.isEmpty() && d.diskSerial1.isEmpty() && d.replacementId.isEmpty());

    QTemporaryDir dir;
    const QString path = dir.path() + "/korvena.conf";
    // The port is out of range, tls cannot be read as a boolean and the key is too short: three
    // problems, each bad value falling back to its default, while the valid address is kept and
    // the comma in the URL does not split it.
    writeFile(dir.path(), "korvena.conf",
              "[sunucu]\ngenel_adres = 192.0.2.1\nport = 70000\ntls = belki\n"
              "[guncelleme]\nacik_anahtar = kisa\n"
              "[web]\nip_sayfasi = http://e.example/ip.php?a=1,2\n");
    const DeploymentSettings r = DeploymentSettings::load(path);
    QCOMPARE(r.publicServer, QString("192.0.2.1"));
    QCOMPARE(r.port, 9090);
    QCOMPARE(r.tls, false);
    QCOMPARE(r.problems.size(), 3);
    QVERIFY(r.updatePublicKeyBytes().isEmpty());
    QCOMPARE(r.addressEchoUrl, QString("http://e.example/ip.php?a=1,2"));

    // A missing file keeps every default, leaves sourcePath empty and reports exactly one problem.
    const DeploymentSettings missing = DeploymentSettings::load(dir.path() + "/yok.conf");
    QCOMPARE(missing.port, 9090);
    QVERIFY(missing.sourcePath.isEmpty());
    QCOMPARE(missing.problems.size(), 1);

    // A hex key is accepted as well.
    DeploymentSettings hexKey;
    // Sixty-four hex digits decode to 32 bytes: "aa" pairs give 0xaa each.
    hexKey.updatePublicKey = QString(64, QLatin1Char('a'));
    QCOMPARE(hexKey.updatePublicKeyBytes(), QByteArray(32, '\xaa'));
  }
};

// Only core and test classes are used here, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestUtils)
#include "test_utils.moc"
