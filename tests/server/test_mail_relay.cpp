// The outbox of requests and mails: delivery through an SMTP relay (an SMTP
// sink on loopback, started here), retries with growing delays, the bound on
// waiting messages, and the staff's commands: listing and accepting requests.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "orderserver/methods/auth.h"
#include "orderserver/methods/mail_relay.h"
#include "orderserver/methods/requests.h"
#include "orderserver/storage/settings.h"
#include "tests/server/history_fixture.h"
#include "tests/support/test_server.h"

// The process environment, passed on unchanged to the spawned SMTP sink.
extern char** environ;

namespace korvena::server::test {
namespace {

// Binds a TCP socket to loopback with port 0, so the kernel picks a port, reads that port back
// with getsockname, then closes the socket and returns the number for a server to listen on.
int freePort() {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(s);
  return ntohs(a.sin_port);
}

// True when a TCP connect to the loopback port succeeds, that is, when something is listening
// there; used both as the readiness probe and by running().
bool accepts(int port) {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(s);
  return ok;
}

// Debian's aiosmtpd on a free loopback port, keeping what it receives in a
// Maildir; with a certificate it offers (and requires) STARTTLS.
class SmtpSink {
 public:
  // With no certificate the sink speaks plain SMTP; with one, the TLS options are added before the
  // handler options, so the argument order is the sink's options first and then the Maildir
  // handler with its folder.
  explicit SmtpSink(const std::string& certFile = {}, const std::string& keyFile = {}) {
    folder_ = korvena::testing::makeTempFolder("korvena-smtp");
    port_ = freePort();
    std::vector<std::string> args = {"/usr/bin/python3", "-m", "aiosmtpd", "-n", "-l",
                                     "127.0.0.1:" + std::to_string(port_)};
    if (!certFile.empty()) args.insert(args.end(), {"--tlscert", certFile, "--tlskey", keyFile});
    args.insert(args.end(), {"-c", "aiosmtpd.handlers.Mailbox", folder_ + "/maildir"});
    std::vector<char*> argv;
    // argv points into the strings of args, which outlive the spawn; the null entry ends the list
    // as exec-style calls expect.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // Its own report (the refused handshake of a test included) goes to a file.
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    const std::string log = folder_ + "/sink.log";
    // Standard output is opened on the log in append mode and standard error is then made a copy
    // of it, so both streams land in one file inside the temporary folder.
    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&files, STDOUT_FILENO, STDERR_FILENO);
    // posix_spawn does not search PATH, which is why argv[0] is an absolute interpreter path; on
    // failure pid_ stays 0, the wait loop below is skipped and running() reports false.
    if (::posix_spawn(&pid_, argv[0], &files, nullptr, argv.data(), environ) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&files);
    // Ready when it accepts a connection (or given up after 20 s).
    for (int i = 0; pid_ && i < 400 && !accepts(port_); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // Stops the sink with SIGTERM and reaps it with waitpid before the folder is removed, so the
  // process no longer writes into it.
  ~SmtpSink() {
    if (pid_) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
    korvena::testing::removeFolder(folder_);
  }
  // Needs both a spawned process and a listening port, so a sink that started but never bound
  // still reports false.
  bool running() const { return pid_ != 0 && accepts(port_); }
  int port() const { return port_; }
  // Reads every file in the Maildir "new" subfolder whole, as bytes; the order follows the
  // directory iteration, which is unspecified, and a missing folder (nothing received yet) gives
  // an empty list.
  std::vector<std::string> messages() const {
    std::vector<std::string> out;
    const auto dir = std::filesystem::path(folder_) / "maildir" / "new";
    if (!std::filesystem::exists(dir)) return out;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
      std::ifstream in(e.path(), std::ios::binary);
      std::ostringstream s;
      s << in.rdbuf();
      out.push_back(s.str());
    }
    return out;
  }

 private:
  std::string folder_;
  int port_ = 0;
  pid_t pid_ = 0;
};

// Base64 of a string's bytes, used to look for text in a mail whose body is sent transfer-encoded.
std::string base64Of(const std::string& s) { return base64Encode(Bytes(s.begin(), s.end())); }

class MailRelayTest : public HistoryFixture {
 protected:
  // A password that must never show up in delivered mail or outbox text; the tests search for it
  // plainly and in base64.
  static constexpr const char* kSecret = "Yeni-Gizli-Parola-42";

  // The sixteen positional arguments of the request methods: the machine first, the subject
  // second, and the user name, password and reply address at positions 12, 13 and 14;
  // MailGonserCariNormal takes a message body appended as a seventeenth.
  std::vector<json> requestArgs(const std::string& subject, const std::string& user, const std::string& password) {
    return {kDealerMachine, subject, "DEMİR OTO", "Sanayi Sitesi", "", "ÇANKAYA", "ANKARA", "0312 000 00 00", "",
            "", "", "Ahmet Demir", user, password, "ahmet@example.com", ""};
  }
  // The newest outbox row, taken as the highest SIRANO.
  int lastMessage() { return static_cast<int>(scalar("SELECT MAX(SIRANO) FROM mail_kutusu")); }
  // Packs DURUM, DENEME and SONRAKI_DENEME into one "state/attempts/next" string so a test can
  // compare all three at once; an unknown row gives an empty string.
  std::string stateOf(int sirano) {
    Statement st = db().prepare("SELECT DURUM || '/' || DENEME || '/' || SONRAKI_DENEME FROM mail_kutusu WHERE SIRANO = ?");
    st.bind(1, sirano);
    return st.step() ? st.getText(0) : std::string();
  }
  // A plain SMTP relay on loopback with STARTTLS not required; tests change single fields of the
  // result.
  MailRelaySettings relay(int port) {
    MailRelaySettings s;
    s.url = "smtp://127.0.0.1:" + std::to_string(port);
    s.requireStartTls = false;
    s.from = "b2b@korvena.example";
    s.to = "satis@korvena.example";
    s.timeoutSeconds = 20;
    return s;
  }
};

TEST_F(MailRelayTest, ComposedMailKeepsTheSendersTextOutOfTheHeaders) {
  MailRelaySettings s = relay(25);
  // The subject and reply address carry CRLF followed by a Bcc line, and the body carries CRLF dot
  // CRLF, the SMTP end-of-data sequence.
  const std::string m = composeMail(s, 7, "Konu\r\nBcc: kurban@example.com", "a@b.example\r\nBcc: x@y.example",
                                    "Gövde\r\n.\r\nson", 1760000000);
  // The header block ends at the first blank line, so any injected header would have to appear
  // before it.
  const std::string head = m.substr(0, m.find("\r\n\r\n"));
  // The injected Bcc must not become a header, and an address holding CRLF yields no Reply-To at
  // all; the subject is sent as a UTF-8 base64 encoded word instead.
  EXPECT_EQ(head.find("Bcc:"), std::string::npos);
  EXPECT_EQ(head.find("Reply-To"), std::string::npos);
  EXPECT_NE(head.find("Subject: =?UTF-8?B?"), std::string::npos);
  // The body travels base64-encoded, so its lone dot line cannot end the SMTP data early.
  EXPECT_NE(m.find(base64Of("Gövde\r\n.\r\nson")), std::string::npos);
  // A plain address, by contrast, does give a Reply-To header.
  EXPECT_NE(composeMail(s, 7, "K", "ahmet@example.com", "x", 0).find("Reply-To: <ahmet@example.com>\r\n"),
            std::string::npos);
  s.from = "b2b@korvena.example>\r\nBcc: x@y";
  // checkMailRelaySettings returns a list of problems, empty when the settings are usable; a
  // sender with CRLF is one problem, an http URL another.
  EXPECT_FALSE(checkMailRelaySettings(s).empty());
  EXPECT_FALSE(checkMailRelaySettings(relay(25)).size());
  MailRelaySettings http = relay(25);
  http.url = "http://127.0.0.1/";
  EXPECT_FALSE(checkMailRelaySettings(http).empty());
}

// Two server instances over one database deliver the outbox side by side:
// every mail reaches the relay once.
TEST_F(MailRelayTest, TwoInstancesSendEveryMailOnce) {
  // Six mails are queued first, then two threads each open their own database connection and
  // deliver at the same time, so the count check proves no mail was sent twice or skipped.
  SmtpSink sink;
  ASSERT_TRUE(sink.running());
  const Session s = dealer();
  constexpr int kMails = 6;
  for (int i = 0; i < kMails; ++i) {
    std::vector<json> mail = requestArgs("Soru " + std::to_string(i), kDealerName, "");
    mail.push_back("Merhaba");
    ASSERT_EQ(call("MailGonserCariNormal", mail, s).result.get<int>(), 1);
  }
  // Each thread writes only its own slot, and the threads are joined before the slots are read.
  int sent[2] = {0, 0};
  {
    std::vector<std::thread> instances;
    for (int i = 0; i < 2; ++i) {
      // Captures by reference, except the thread index, which is copied.
      instances.emplace_back([&, i] {
        Database own(databasePath(), Database::Schema::AsItIs);
        sent[i] = deliverDueMail(own, relay(sink.port()), 1760000000);
      });
    }
    for (auto& t : instances) t.join();
  }
  // The instances' counts must add up to six and the sink must hold exactly six messages.
  EXPECT_EQ(sent[0] + sent[1], kMails);
  EXPECT_EQ(sink.messages().size(), static_cast<std::size_t>(kMails));
}

// A request and a mail reach the sink; the request's password is nowhere in
// what the sink received, in the outbox or in the composed text.
TEST_F(MailRelayTest, RequestAndMailReachTheSmtpSink) {
  SmtpSink sink;
  ASSERT_TRUE(sink.running());
  const Session s = dealer();
  ASSERT_EQ(call("MailGonserCari", requestArgs("Şifre Değiştirme İsteği", kDealerName, kSecret), s).result.get<int>(), 1);
  // The subject starts with spaces and the body holds a comma and double quotes.
  std::vector<json> mail = requestArgs("  Fiyat sorusu", kDealerName, "");
  mail.push_back("Merhaba,\"Fren balatası\" fiyatı nedir?");
  ASSERT_EQ(call("MailGonserCariNormal", mail, s).result.get<int>(), 1);
  const int last = lastMessage();

  // Both queued rows are sent in one call; stateOf's first 13 characters are "gonderildi", the
  // slash, one attempt and the slash before the next-attempt time.
  EXPECT_EQ(deliverDueMail(db(), relay(sink.port()), 1760000000), 2);
  EXPECT_EQ(stateOf(last).substr(0, 13), "gonderildi/1/");
  const auto received = sink.messages();
  ASSERT_EQ(received.size(), 2u);
  std::string all;
  for (const std::string& m : received) all += m;
  EXPECT_NE(all.find("To: <satis@korvena.example>"), std::string::npos);
  EXPECT_NE(all.find("Reply-To: <ahmet@example.com>"), std::string::npos);
  // Sixty base64 characters encode the first 45 bytes exactly, independent of what follows, so
  // this prefix of the stored text must appear in what the sink received.
  EXPECT_NE(all.find(base64Of(outboxText(db(), last)).substr(0, 60)), std::string::npos);
  // The password must be absent in clear and in base64 from what was delivered.
  EXPECT_EQ(all.find(kSecret), std::string::npos);
  EXPECT_EQ(all.find(base64Of(kSecret)), std::string::npos);
  // Every outbox entry listed with false is checked too, not only the delivered mail.
  for (const OutboxEntry& e : outboxEntries(db(), false)) EXPECT_EQ(outboxText(db(), e.sirano).find(kSecret), std::string::npos);
  // Delivered: nothing is sent twice.
  EXPECT_EQ(deliverDueMail(db(), relay(sink.port()), 1760000100), 0);
  EXPECT_EQ(sink.messages().size(), 2u);
}

TEST_F(MailRelayTest, StartTlsIsRequiredAndUsed) {
  // A self-signed certificate in its own folder; the sink built with it insists on STARTTLS.
  const std::string dir = korvena::testing::makeTempFolder("korvena-smtp-cert");
  const std::string cert = dir + "/cert.pem", key = dir + "/key.pem";
  korvena::testing::makeSelfSignedCertificate(cert, key);
  {
    // The sink lives in this block so it is stopped before the certificate folder is removed.
    SmtpSink sink(cert, key);
    ASSERT_TRUE(sink.running());
    ASSERT_EQ(call("MailGonserCari", requestArgs("B2B Yeni Kullanıcı İstek", "YENIBAYI", kSecret), dealer())
                  .result.get<int>(), 1);
    MailRelaySettings s = relay(sink.port());
    s.requireStartTls = true;
    // An unknown certificate is refused...
    EXPECT_EQ(deliverDueMail(db(), s, 1760000000), 0);
    // "bekliyor/1/" is 11 characters: the message is still waiting and one attempt was counted.
    EXPECT_EQ(stateOf(lastMessage()).substr(0, 11), "bekliyor/1/");
    EXPECT_TRUE(sink.messages().empty());
    // ...the trusted one is used.
    s.caFile = cert;
    // One hour later the retry is due; with the certificate given as caFile the handshake is
    // accepted and the waiting message goes out.
    EXPECT_EQ(deliverDueMail(db(), s, 1760000000 + 3600), 1);
    EXPECT_EQ(sink.messages().size(), 1u);
  }
  korvena::testing::removeFolder(dir);
}

// Attempts at 30, 60, 120 s ... apart; after the last one the message is
// marked failed and stays in the outbox for staff.
TEST_F(MailRelayTest, FailedDeliveryIsRetriedLaterThenMarked) {
  ASSERT_EQ(call("MailGonserCari", requestArgs("Şifre Değiştirme İsteği", kDealerName, kSecret), dealer())
                .result.get<int>(), 1);
  const int id = lastMessage();
  // A port just found free, so the connection is refused and every attempt fails.
  MailRelaySettings s = relay(freePort());  // nothing listens there
  s.maxAttempts = 3;
  s.retryBaseSeconds = 30;
  const std::int64_t t0 = 1760000000;
  EXPECT_EQ(deliverDueMail(db(), s, t0), 0);
  // First failure at t0: one attempt, next one due 30 s later.
  EXPECT_EQ(stateOf(id), "bekliyor/1/" + std::to_string(t0 + 30));
  EXPECT_EQ(deliverDueMail(db(), s, t0 + 29), 0);
  EXPECT_EQ(stateOf(id), "bekliyor/1/" + std::to_string(t0 + 30));  // not yet due: not tried
  EXPECT_EQ(deliverDueMail(db(), s, t0 + 30), 0);
  // Second attempt at t0 + 30 fails; the delay doubles to 60 s, so the next one is due at t0 + 90.
  EXPECT_EQ(stateOf(id), "bekliyor/2/" + std::to_string(t0 + 90));
  EXPECT_EQ(deliverDueMail(db(), s, t0 + 90), 0);
  // The third attempt reaches maxAttempts, so the state becomes "hata" with three attempts.
  EXPECT_EQ(stateOf(id).substr(0, 7), "hata/3/");
  // The failed message is still in the open list, with its last error text kept.
  const auto open = outboxEntries(db(), true);
  ASSERT_FALSE(open.empty());
  EXPECT_EQ(open.back().sirano, id);
  EXPECT_FALSE(open.back().sonHata.empty());

  // The outbox is the database: a restart (a new connection) still has it.
  Database again(databasePath());
  Statement st = again.prepare("SELECT COUNT(*) FROM mail_kutusu WHERE SIRANO = ?");
  st.bind(1, id);
  ASSERT_TRUE(st.step());
  EXPECT_EQ(st.getInt(0), 1);
}

TEST_F(MailRelayTest, OutboxIsBounded) {
  // The bound counts waiting messages; rows the fixture left waiting may already use part of it.
  setSetting(db(), settings::kOutboxLimit, "2");
  const Session s = dealer();
  const std::int64_t before = scalar("SELECT COUNT(*) FROM mail_kutusu");
  auto send = [&] { return call("MailGonserCari", requestArgs("İstek", kDealerName, ""), s).result.get<int>(); };
  const std::int64_t waiting = scalar("SELECT COUNT(*) FROM mail_kutusu WHERE DURUM = 'bekliyor'");
  // Sends only as many as are needed to reach two waiting messages; none when two or more already
  // wait.
  for (std::int64_t i = waiting; i < 2; ++i) EXPECT_EQ(send(), 1);
  try {
    send();
    ADD_FAILURE() << "a full outbox took a message";
  } catch (const MethodError& e) {
    // A full outbox refuses with status 503.
    EXPECT_EQ(e.status, 503);
  }
  // Rows added are max(0, 2 - waiting): with none waiting two rows are added, with three waiting
  // none.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM mail_kutusu"), before + std::max<std::int64_t>(0, 2 - waiting));
}

// Without a relay staff read a message and mark it: it leaves the open list
// and makes room in the bounded outbox.
TEST_F(MailRelayTest, MessagesReadByStaffLeaveTheOpenList) {
  setSetting(db(), settings::kOutboxLimit, "1");
  // Marks every existing row as sent so the bound of one starts with nothing waiting.
  db().exec("UPDATE mail_kutusu SET DURUM = 'gonderildi'");
  std::vector<json> mail = requestArgs("Konu", kDealerName, "");
  mail.push_back("Mesaj");
  ASSERT_EQ(call("MailGonserCariNormal", mail, dealer()).result.get<int>(), 1);
  const int id = lastMessage();
  EXPECT_THROW(call("MailGonserCariNormal", mail, dealer()), MethodError);  // full
  ASSERT_EQ(outboxEntries(db(), true).size(), 1u);
  // Marking by hand takes the message off the open list; marking it again, or an unknown number,
  // throws.
  markOutboxDelivered(db(), id);
  EXPECT_TRUE(outboxEntries(db(), true).empty());
  EXPECT_EQ(stateOf(id).substr(0, 11), "gonderildi/");
  EXPECT_THROW(markOutboxDelivered(db(), id), std::runtime_error);  // not waiting any more
  EXPECT_THROW(markOutboxDelivered(db(), 999999), std::runtime_error);
  // With nothing waiting the same mail is accepted again.
  EXPECT_EQ(call("MailGonserCariNormal", mail, dealer()).result.get<int>(), 1);  // room again
}

TEST_F(MailRelayTest, AcceptingAPasswordChangeGivesTheStoredHash) {
  const Session s = dealer();
  // The request names the user as "hbayi", while the account expected to change is kDealerName.
  ASSERT_EQ(call("MailGonserCari", requestArgs("Şifre Değiştirme İsteği", "hbayi", kSecret), s).result.get<int>(), 1);
  const int id = lastMessage();
  const auto open = outboxEntries(db(), true);
  ASSERT_FALSE(open.empty());
  EXPECT_EQ(open.back().sirano, id);
  // An undecided request has an empty KARAR.
  EXPECT_EQ(open.back().karar, "");

  // A password change needs no account number, so nullopt is passed and no user is created.
  const AcceptedRequest done = acceptRequest(db(), id, std::nullopt);
  EXPECT_FALSE(done.created);
  EXPECT_EQ(done.user, kDealerName);
  Statement st = db().prepare("SELECT SIFRE_HASH FROM kullanici WHERE ADI = ?");
  st.bind(1, std::string(kDealerName));
  ASSERT_TRUE(st.step());
  // The stored hash now verifies the requested password and no longer the old one.
  EXPECT_TRUE(verifyPassword(st.getText(0), kSecret));
  EXPECT_FALSE(verifyPassword(st.getText(0), kDealerPassword));
  // The user's sessions are removed, and the row's KARAR becomes "kabul"; a second acceptance
  // throws.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM oturum WHERE SIRANO = ?", s.userId), 0);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM mail_kutusu WHERE SIRANO = ? AND KARAR = 'kabul'", id), 1);
  EXPECT_THROW(acceptRequest(db(), id, std::nullopt), std::runtime_error);  // decided already
}

TEST_F(MailRelayTest, AcceptingANewUserRequestCreatesTheDealer) {
  // The user name is given with surrounding spaces and in lower case; the account created is named
  // "YENIBAYI".
  ASSERT_EQ(call("MailGonserCari", requestArgs("B2B Yeni Kullanıcı İstek", " yenibayi ", kSecret), dealer())
                .result.get<int>(), 1);
  const int id = lastMessage();
  const std::int64_t users = scalar("SELECT COUNT(*) FROM kullanici");
  // A new user needs an existing account: none, or an unknown one, throws and leaves both the user
  // count and the request undecided.
  EXPECT_THROW(acceptRequest(db(), id, std::nullopt), std::runtime_error);  // no account given
  EXPECT_THROW(acceptRequest(db(), id, 999999), std::runtime_error);       // no such account
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM kullanici"), users);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM mail_kutusu WHERE SIRANO = ? AND KARAR = ''", id), 1);

  // Account 2 is accepted; the new user gets MUSTERITIPI 3, that account as CARINO, the request's
  // email and name, and its machine as first argument.
  const AcceptedRequest done = acceptRequest(db(), id, 2);
  EXPECT_TRUE(done.created);
  EXPECT_EQ(done.user, "YENIBAYI");
  Statement st = db().prepare(
      "SELECT k.SIFRE_HASH, k.MUSTERITIPI, k.CARINO, k.EMAIL, k.ADSOYAD, m.BILGISAYARID FROM kullanici k"
      " JOIN kullanici_makine m ON m.SIRANO = k.SIRANO WHERE k.ADI = 'YENIBAYI'");
  ASSERT_TRUE(st.step());
  EXPECT_TRUE(verifyPassword(st.getText(0), kSecret));
  EXPECT_EQ(st.getInt(1), 3);
  EXPECT_EQ(st.getInt(2), 2);
  EXPECT_EQ(st.getText(3), "ahmet@example.com");
  EXPECT_EQ(st.getText(4), "Ahmet Demir");
  EXPECT_EQ(st.getText(5), kDealerMachine);
}

TEST_F(MailRelayTest, RefusedRequestsChangeNothing) {
  const Session s = dealer();
  // Another user's password cannot be changed by a dealer's request.
  ASSERT_EQ(call("MailGonserCari", requestArgs("Şifre Değiştirme İsteği", kStaffName, kSecret), s).result.get<int>(), 1);
  const int other = lastMessage();
  // A mail is not a request; a request without a password has nothing to set.
  std::vector<json> mail = requestArgs("Konu", kDealerName, kSecret);
  mail.push_back("Mesaj");
  ASSERT_EQ(call("MailGonserCariNormal", mail, s).result.get<int>(), 1);
  const int plain = lastMessage();
  ASSERT_EQ(call("MailGonserCari", requestArgs("Şifre Değiştirme İsteği", kDealerName, ""), s).result.get<int>(), 1);
  const int noPassword = lastMessage();
  // All password hashes in one string, compared before and after the refused acceptances.
  auto hashes = [&] {
    std::string all;
    Statement st = db().prepare("SELECT SIFRE_HASH FROM kullanici ORDER BY SIRANO");
    while (st.step()) all += st.getText(0) + ",";
    return all;
  };
  const std::string before = hashes();
  // Every case, an unknown number included, throws, and the streamed id names the one that did
  // not.
  for (int id : {other, plain, noPassword, 999999}) EXPECT_THROW(acceptRequest(db(), id, 1), std::runtime_error) << id;
  EXPECT_EQ(hashes(), before);
}

}  // namespace
}  // namespace korvena::server::test
