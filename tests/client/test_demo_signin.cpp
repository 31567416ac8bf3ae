// The demo set-up as scripts/run.sh makes it: a fresh demo database created by
// scripts/demo-db.sh with this computer registered, the real korvena-server
// program serving it, and both demo users of scripts/demo.env signing in with
// the machine identifier korvena-machineid prints, through the client's
// connection and method client.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include "client/server/connection.h"
#include "client/server/proxim.h"

namespace {

// Bounds every wait on a child process below (start, output, exit) at 120000 ms, two minutes each,
// so a program that never answers ends the test instead of stalling it.
constexpr int kPatienceMs = 120000;  // against a hang only

QString sourceDir() { return qEnvironmentVariable("KORVENA_SOURCE_DIR"); }

// The build tree's programs, beside this test's folder.
QString program(const QString& relative) {
  return QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/..")).absoluteFilePath(relative);
}

// Reads scripts/demo.env as KEY=VALUE lines; a file that can't be opened gives an empty map, which
// the checks on the two user names then report.
QMap<QString, QString> demoSettings() {
  QMap<QString, QString> out;
  QFile f(sourceDir() + QStringLiteral("/scripts/demo.env"));
  if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return out;
  for (const QString& line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
    // Lines starting with '#' and lines without '=' are skipped.
    if (line.startsWith(QLatin1Char('#')) || !line.contains(QLatin1Char('='))) continue;
    // The key is the text before the first '=' and the value all text after it, both trimmed: "X =
    // a=b" gives X → "a=b". A repeated key replaces the earlier value.
    out.insert(line.section(QLatin1Char('='), 0, 0).trimmed(), line.section(QLatin1Char('='), 1).trimmed());
  }
  return out;
}

// Runs a program to its end; its standard output, or a failure with its errors.
QString run(const QString& name, const QStringList& args, const QProcessEnvironment& env, bool* ok) {
  QProcess p;
  p.setProcessEnvironment(env);
  // A program that can't be started also fails waitForFinished, so it ends with *ok false.
  p.start(name, args);
  *ok = p.waitForFinished(kPatienceMs) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
  // Standard error is logged only when the run failed.
  if (!*ok) qWarning().noquote() << name << args << QString::fromUtf8(p.readAllStandardError());
  // The trimmed standard output is returned even on failure, so each caller checks *ok before
  // using it.
  return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

}  // namespace

class DemoSignInTest : public QObject {
  Q_OBJECT

 private slots:
  void bothDemoUsersSignInOnTheRegisteredComputer() {
    const QString server = program(QStringLiteral("orderserver/korvena-server"));
    const QString machineIdTool = program(QStringLiteral("client/korvena-machineid"));
    QVERIFY2(QFile::exists(server), qPrintable(server + QStringLiteral(" is not built")));
    QVERIFY2(QFile::exists(machineIdTool), qPrintable(machineIdTool + QStringLiteral(" is not built")));
    const QMap<QString, QString> demo = demoSettings();
    QVERIFY(!demo.value(QStringLiteral("DEMO_DEALER_USER")).isEmpty());
    QVERIFY(!demo.value(QStringLiteral("DEMO_STAFF_USER")).isEmpty());

    // The temporary home holds the config folders and the database, and is removed when the test
    // ends.
    QTemporaryDir home;
    QVERIFY(home.isValid());
    // The same environment goes to all three child programs, so none of them reads the account's
    // real settings or KORVENA_CONFIG.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/.config"));
    env.remove(QStringLiteral("KORVENA_CONFIG"));
    env.insert(QStringLiteral("KORVENA_DEMO_ITEMS"), QStringLiteral("300"));

    bool ok = false;
    // The identifier is both registered by demo-db.sh and sent by BuyukGetir, so both must come
    // from this one run under this environment.
    const QString machineId = run(machineIdTool, {}, env, &ok);
    QVERIFY2(ok && !machineId.isEmpty(), "korvena-machineid gave no identifier");

    const QString db = home.filePath(QStringLiteral("korvena.db"));
    run(QStringLiteral("bash"), {sourceDir() + QStringLiteral("/scripts/demo-db.sh"), server, db, machineId}, env, &ok);
    QVERIFY2(ok, "scripts/demo-db.sh failed");

    QProcess serve;
    serve.setProcessEnvironment(env);
    // Standard error is made the read channel, so waitForReadyRead below wakes on the server's
    // messages.
    serve.setProcessChannelMode(QProcess::SeparateChannels);
    serve.setReadChannel(QProcess::StandardError);
    // Port 0 on the loopback address leaves the choice of port to the system; the test learns it
    // from the server's output.
    serve.start(server, {QStringLiteral("serve"), QStringLiteral("--db"), db, QStringLiteral("--port"),
                         QStringLiteral("0"), QStringLiteral("--bind"), QStringLiteral("127.0.0.1")});
    QVERIFY(serve.waitForStarted(kPatienceMs));
    // The server names its port on its first line.
    QString said;
    // A colon, digits and a blank: a line with ":41234 " yields 41234.
    const QRegularExpression portOf(QStringLiteral(":(\\d+) "));
    // Output gathers until a port is seen, the server exits, or no output comes for kPatienceMs.
    while (!portOf.match(said).hasMatch() && serve.state() == QProcess::Running &&
           serve.waitForReadyRead(kPatienceMs))
      said += QString::fromUtf8(serve.readAllStandardError());
    // With no match the capture is empty and toInt gives 0, which the next check rejects while
    // printing everything the server said.
    const int port = portOf.match(said).captured(1).toInt();
    QVERIFY2(port > 0, qPrintable(said));
    // The port answers at once; sign-in waits until the search index is ready
    // (the health check says "starting" until then).
    while (!said.contains(QStringLiteral("arama dizini")) && serve.state() == QProcess::Running &&
           serve.waitForReadyRead(kPatienceMs))
      said += QString::fromUtf8(serve.readAllStandardError());
    // The loop above stops at any line naming "arama dizini", so this checks the whole ready
    // phrase.
    QVERIFY2(said.contains(QStringLiteral("arama dizini hazır")), qPrintable(said));

    // Holds demo.env keys, not values, plus the MusteriTipi expected for that user: 3 for the
    // dealer, 1 for staff.
    struct User {
      const char* name;
      const char* password;
      int type;
    };
    for (const User& u : {User{"DEMO_DEALER_USER", "DEMO_DEALER_PASSWORD", 3},
                          User{"DEMO_STAFF_USER", "DEMO_STAFF_PASSWORD", 1}}) {
      const std::string user = demo.value(QLatin1String(u.name)).toStdString();
      // Each user gets a fresh connection and so a fresh sign-in.
      korvena::Connection c;
      c.hostName = "127.0.0.1";
      c.port = port;
      c.context = "datasnap/";
      c.signInUser = user;
      c.signInPassword = demo.value(QLatin1String(u.password)).toStdString();
      c.open();
      korvena::TServerMethods1Client client(c);
      // An empty result means the call itself failed; Varmi then tells whether the account was
      // found.
      const auto record = client.BuyukGetir(machineId.toStdString());
      QVERIFY2(record.has_value(), user.c_str());
      QVERIFY2(record->Varmi(), user.c_str());
      QCOMPARE(record->ADI(), user);
      QCOMPARE(record->MusteriTipi(), u.type);
      // A non-empty session token shows the sign-in happened over this connection.
      QVERIFY2(!c.sessionToken.empty(), user.c_str());
      c.close();
    }
    // The server must stop within the wait after terminate.
    serve.terminate();
    QVERIFY(serve.waitForFinished(kPatienceMs));
  }
};

QTEST_GUILESS_MAIN(DemoSignInTest)
#include "test_demo_signin.moc"
