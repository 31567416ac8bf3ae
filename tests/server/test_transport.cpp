// The transport end to end: the real client proxy and connection against the
// real order server (HTTP and HTTPS) over a fresh demo database.
#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "client/server/proxim.h"
#include "orderserver/storage/database.h"
#include "protocol/catalogue.h"
#include "protocol/objects_json.h"
#include "protocol/wire.h"
#include "tests/support/test_server.h"

namespace korvena {
namespace {

using namespace korvena::testing;
using json = nlohmann::json;

// Exact text the server sends with a 401 when a call has no valid session.
// CallsWithoutAValidSessionAreRefused compares e.what() against it character for character.
constexpr const char* kNoSession = "Oturum geçersiz. Lütfen yeniden giriş yapınız.";

// One signed-in client: the open connection, which now carries the session token, and the record
// that came back from BuyukGetir.
struct SignedIn {
  std::unique_ptr<Connection> connection;
  baglantiu::TSonucBilgisi record;
};

// Opens a connection with the given credentials and calls BuyukGetir for the machine id. A refused
// password still returns a record, so callers check the record and the token themselves. Only a
// missing answer throws here.
SignedIn signIn(const TestServer& server, const std::string& user, const std::string& password,
                const std::string& machineId) {
  // Each call gets its own connection from the server, so signed-in clients never share a session.
  SignedIn s{server.connection(), {}};
  s.connection->signInUser = user;
  s.connection->signInPassword = password;
  // The credentials must be set before open(). The test below shows the token appearing after the
  // BuyukGetir call, not at open().
  s.connection->open();
  TServerMethods1Client client(*s.connection);
  auto rec = client.BuyukGetir(machineId);
  // std::runtime_error is used rather than a test assertion, so a helper failure aborts the
  // calling test with a clear message.
  if (!rec) throw std::runtime_error("BuyukGetir answered none");
  s.record = *rec;
  return s;
}

// Posts a body straight to the server with httplib, bypassing the proxy's typed parameters.
// Malformed or wrongly typed arguments can reach the server this way. An empty token sends no
// Authorization header.
httplib::Result rawPost(const TestServer& server, const std::string& path, const std::string& body,
                        const std::string& token = {}) {
  httplib::Client c(server.host(), server.port());
  httplib::Headers headers;
  if (!token.empty()) headers.emplace("Authorization", "Bearer " + token);
  return c.Post(path.c_str(), headers, body, "application/json");
}

// Reads the "error" field of a JSON error body. Text that is not JSON, or JSON without that field,
// yields "<no error>", so a following find() simply fails. r is dereferenced, so callers assert
// the result first.
std::string errorOf(const httplib::Result& r) {
  // Passing allow_exceptions = false makes a parse failure return a discarded value instead of
  // throwing. is_object() is false for that value.
  auto doc = json::parse(r->body, nullptr, false);
  return doc.is_object() && doc.contains("error") ? doc["error"].get<std::string>() : std::string("<no error>");
}

// Stock number of a new stock row (one with a picture when there is one), read
// from the raw answer.
int firstStockNumber(Connection& c, int carino) {
  // Uses the untyped call so the raw packet's "columns" and "rows" arrays can be inspected
  // directly.
  json packet = c.call(*findMethod("YenilerVer2"), json::array({carino})).result;
  const auto& columns = packet.at("columns");
  const auto& rows = packet.at("rows");
  // Example: columns [STOKNO, ADI, RESIM] and rows [[10,"a",0],[12,"b",1]] give stokno = 0 and
  // picture = 2, and the function returns 12. With no RESIM column, or no row whose RESIM is 1, it
  // returns 10 from the first row.
  int stokno = -1, picture = -1;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    // Either column name is accepted; if both are present, the later one wins.
    if (columns[i].at("name") == "STOK_STOKNO" || columns[i].at("name") == "STOKNO") stokno = static_cast<int>(i);
    if (columns[i].at("name") == "RESIM") picture = static_cast<int>(i);
  }
  // An empty table or a missing stock column throws, instead of returning a number that later
  // calls would misuse.
  if (stokno < 0 || rows.empty()) throw std::runtime_error("no stock number in YenilerVer2");
  for (const auto& row : rows) {
    // A row with a picture is preferred, so an image fetch made with this number has data to
    // return.
    if (picture >= 0 && row.at(picture) == 1) return row.at(stokno).get<int>();
  }
  return rows.at(0).at(stokno).get<int>();
}

// Fixture that shares one TestServer across every TransportTest test. Baskets, sessions and the
// call log therefore carry over from test to test. That is why tests compare against counts read
// at their own start rather than fixed values.
class TransportTest : public ::testing::Test {
 protected:
  // Runs once before the first TransportTest test; the server is built here, not per test.
  static void SetUpTestSuite() { server_ = new TestServer(); }
  // Runs after the last test; the server is deleted and the pointer reset so no dangling value
  // remains.
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  static TestServer& server() { return *server_; }
  static TestServer* server_;
};
TestServer* TransportTest::server_ = nullptr;

// Covers open/close state on a live server, plus the error type and message prefix when the port
// refuses.
TEST_F(TransportTest, HealthCheckOpensAndAClosedPortRefuses) {
  auto c = server().connection();
  EXPECT_FALSE(c->isOpen());
  c->open();
  EXPECT_TRUE(c->isOpen());
  c->close();
  EXPECT_FALSE(c->isOpen());

  // A port nobody listens on: bound and released again.
  int freePort = 0;
  {
    // Binding to port 0 (sin_port is zeroed by the {} initializer) makes the kernel choose a free
    // port. getsockname reads that port back before the socket is closed.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    freePort = ntohs(addr.sin_port);
    ::close(fd);
  }
  Connection dead;
  dead.hostName = "127.0.0.1";
  dead.port = freePort;
  // A bounded connect timeout keeps a failed connect from hanging the test.
  dead.connectTimeoutMs = 2000;
  try {
    dead.open();
    FAIL() << "open() on a closed port succeeded";
  } catch (const ServerError& e) {
    // A refused connect is reported as a Connection error, distinct from a Server error that
    // carries an HTTP status.
    EXPECT_EQ(e.type, ServerError::Type::Connection);
    // rfind(prefix, 0) == 0 checks that the message starts with the prefix. Any detail after the
    // prefix may vary.
    EXPECT_EQ(std::string(e.what()).rfind("Sunucuya bağlanılamadı: ", 0), 0u) << e.what();
  }
  // A failed open() leaves the connection closed.
  EXPECT_FALSE(dead.isOpen());
  // A call on a closed connection never reaches the server.
  EXPECT_THROW(TServerMethods1Client(dead).TeslimVer(), ServerError);
}

// Checks that sign-in yields a token and a record whose password field is empty. The password must
// appear nowhere in the record's JSON form.
TEST_F(TransportTest, SignInSetsTheSessionAndNeverReturnsThePassword) {
  SignedIn dealer = signIn(server(), kDealerUser, kDealerPassword, kDealerMachineId);
  EXPECT_FALSE(dealer.connection->sessionToken.empty());
  EXPECT_TRUE(dealer.record.Varmi());
  EXPECT_EQ(dealer.record.ADI(), kDealerUser);
  EXPECT_TRUE(dealer.record.SIFRE().empty());
  // Serialising the whole record catches the password in any field, not only SIFRE.
  EXPECT_EQ(objectToJson(dealer.record).dump().find(kDealerPassword), std::string::npos);

  // The session carries the next call.
  TServerMethods1Client client(*dealer.connection);
  Table basket = client.SepetVer2(dealer.record.CARINO());
  EXPECT_GT(basket.columnCount(), 0);

  // A clone keeps the session; a new sign-in with a wrong password leaves none.
  auto other = dealer.connection->clone();
  EXPECT_FALSE(other->isOpen());
  EXPECT_EQ(other->sessionToken, dealer.connection->sessionToken);
  other->signInPassword = "yanlis-sifre";
  other->open();
  auto refused = TServerMethods1Client(*other).BuyukGetir(kDealerMachineId);
  ASSERT_TRUE(refused.has_value());
  // A refused sign-in still answers with a record that has Varmi() true, but ADI is empty and no
  // token is kept.
  EXPECT_TRUE(refused->Varmi());
  EXPECT_TRUE(refused->ADI().empty());
  EXPECT_TRUE(other->sessionToken.empty());

  // An unknown machine is told so, without a session.
  auto unknown = server().connection();
  unknown->signInUser = kDealerUser;
  unknown->signInPassword = kDealerPassword;
  unknown->open();
  auto rec = TServerMethods1Client(*unknown).BuyukGetir(kUnknownMachineId);
  ASSERT_TRUE(rec.has_value());
  // For an unknown machine Varmi() is false. This is how it differs from a wrong password.
  EXPECT_FALSE(rec->Varmi());
  EXPECT_TRUE(unknown->sessionToken.empty());
}

// Every token here, whether empty, short or 64 characters long, must be refused with the same 401
// and text.
TEST_F(TransportTest, CallsWithoutAValidSessionAreRefused) {
  for (const std::string& token : std::vector<std::string>{"", "bogus", std::string(64, 'a')}) {
    auto c = server().connection();
    // The token is set by hand and no sign-in call is made.
    c->sessionToken = token;
    c->open();
    try {
      TServerMethods1Client(*c).SepetVer2(1);
      FAIL() << "accepted token '" << token << "'";
    } catch (const ServerError& e) {
      EXPECT_EQ(e.type, ServerError::Type::Server);
      EXPECT_EQ(e.httpStatus, 401);
      EXPECT_STREQ(e.what(), kNoSession);
    }
  }
}

// A dealer asking for an account other than its own gets a 403 with the server's message intact.
// The same connection keeps working afterwards.
TEST_F(TransportTest, AMethodErrorReachesTheClientWithItsTurkishText) {
  SignedIn dealer = signIn(server(), kDealerUser, kDealerPassword, kDealerMachineId);
  TServerMethods1Client client(*dealer.connection);
  try {
    // CARINO() + 1 is only assumed to be a different account; the test relies on the demo data
    // having one there.
    client.SepetVer2(dealer.record.CARINO() + 1);  // another customer's account
    FAIL() << "a dealer read another account";
  } catch (const ServerError& e) {
    EXPECT_EQ(e.type, ServerError::Type::Server);
    EXPECT_EQ(e.httpStatus, 403);
    EXPECT_STREQ(e.what(), "Bu cari hesaba erişim yetkiniz yok.");
  }
  // The connection stays usable after a refused call.
  EXPECT_GT(client.SepetVer2(dealer.record.CARINO()).columnCount(), 0);
}

// Each case posts a raw body and expects a status plus part of the error text. All cases run under
// one valid session, so only the body or path is at fault.
TEST_F(TransportTest, MalformedRequestsAreRefusedWithAClearMessage) {
  SignedIn dealer = signIn(server(), kDealerUser, kDealerPassword, kDealerMachineId);
  const std::string token = dealer.connection->sessionToken;
  const std::string m = "/datasnap/TServerMethods1.";
  // 100 '[' and 100 ']' inside params nest arrays 100 deep within the object. The server must
  // refuse this as too deep rather than parse it.
  std::string deep = "{\"params\":[" + std::string(100, '[') + std::string(100, ']') + "]}";
  // what labels the case in failure output; path and body go on the wire unchanged.
  struct Case {
    const char* what;
    std::string path;
    std::string body;
    int status;
    std::string message;  // expected part of the error text
  };
  // 4294967296 is 2^32, which does not fit a 32-bit integer. 2 << 20 is 2,097,152 'x' characters,
  // more than 2 MiB in one string.
  const Case cases[] = {
      {"not JSON", m + "SepetVer2", "{params:", 400, "JSON"},
      {"no params array", m + "SepetVer2", R"({"args":[1]})", 400, "\"params\""},
      {"params not an array", m + "SepetVer2", R"({"params":5})", 400, "\"params\""},
      {"too few", m + "SepetVer2", R"({"params":[]})", 400, "Parametre sayısı hatalı"},
      {"too many", m + "SepetVer2", R"({"params":[1,2]})", 400, "Parametre sayısı hatalı"},
      {"text for integer", m + "SepetVer2", R"({"params":["1"]})", 400, "carino"},
      {"integer beyond 32 bits", m + "SepetVer2", R"({"params":[4294967296]})", 400, "carino"},
      {"wrong object type", m + "StokAraGetir",
       R"({"params":["fren",{"type":"baglantiu.TTusSonuclari","fields":{}}]})", 400, "bilgi"},
      {"too deep", m + "SepetVer2", deep, 400, "derin"},
      {"unknown method", m + "Yok", R"({"params":[]})", 404, "Bilinmeyen sunucu metodu: Yok"},
      {"unknown class", "/datasnap/TServerMethods2.SepetVer2", R"({"params":[1]})", 404, "Bilinmeyen"},
      {"oversized", m + "SepetVer2", "{\"params\":[\"" + std::string(2 << 20, 'x') + "\"]}", 413, "büyük"},
  };
  // ASSERT_TRUE stops the test if the request got no answer at all. errorOf then dereferences r.
  for (const Case& c : cases) {
    auto r = rawPost(server(), c.path, c.body, token);
    ASSERT_TRUE(r) << c.what;
    EXPECT_EQ(r->status, c.status) << c.what;
    EXPECT_NE(errorOf(r).find(c.message), std::string::npos) << c.what << ": " << errorOf(r);
  }
  // A method path is not a page.
  httplib::Client raw(server().host(), server().port());
  // A GET on a method path must return 404; only POST reaches a method.
  auto get = raw.Get((m + "SepetVer2").c_str());
  ASSERT_TRUE(get);
  EXPECT_EQ(get->status, 404);
}

// A call refused for its argument types must not change the basket. Row counts are compared with
// the count before the call, because the shared server may already hold lines.
TEST_F(TransportTest, ARefusedChangeChangesNothing) {
  SignedIn dealer = signIn(server(), kDealerUser, kDealerPassword, kDealerMachineId);
  TServerMethods1Client client(*dealer.connection);
  const int carino = dealer.record.CARINO();
  // The stock number comes from the raw packet, so the refused call names a real stock row.
  const int stokno = firstStockNumber(*dealer.connection, carino);
  const int before = client.SepetVer2(carino).rowCount();

  // The quantity as text: refused before any handler runs.
  json params = json::array({objectToJson(dealer.record), carino, stokno, "", "", "2", 18.0, 1.0, 0.0,
                             dealer.record.Sirano(), 0, 0.0, 0.0, 0.0});
  // The params follow SepetEkle2's order. The quantity is the string "2" where a number is
  // expected; the typed proxy would not let that through.
  auto r = rawPost(server(), "/datasnap/TServerMethods1.SepetEkle2", json{{"params", params}}.dump(),
                   dealer.connection->sessionToken);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 400);
  EXPECT_NE(errorOf(r).find("miktar"), std::string::npos) << errorOf(r);
  // The basket row count is unchanged after the refusal.
  EXPECT_EQ(client.SepetVer2(carino).rowCount(), before);

  // The same through the connection: a ServerError with the server's text.
  try {
    // Connection::call takes untyped JSON, so the text quantity reaches the server here too. This
    // time the error arrives as a ServerError.
    dealer.connection->call(*findMethod("SepetEkle2"), params);
    FAIL() << "a quantity given as text was accepted";
  } catch (const ServerError& e) {
    EXPECT_EQ(e.type, ServerError::Type::Server);
    EXPECT_EQ(e.httpStatus, 400);
    EXPECT_NE(std::string(e.what()).find("miktar"), std::string::npos) << e.what();
  }
  // Even after two refusals, nothing was added.
  EXPECT_EQ(client.SepetVer2(carino).rowCount(), before);
}

// Two threads, each with its own cloned connection, run 25 rounds of two reads each. Every result
// must match the row count read beforehand on a single thread.
TEST_F(TransportTest, CallsInParallelThreadsEachOnTheirOwnConnection) {
  SignedIn dealer = signIn(server(), kDealerUser, kDealerPassword, kDealerMachineId);
  SignedIn staff = signIn(server(), kStaffUser, kStaffPassword, kStaffMachineId);
  const int carino = dealer.record.CARINO();
  // Expected counts are read before the threads start, and neither thread changes data, so the
  // counts should stay fixed.
  const int expectedBasket = TServerMethods1Client(*dealer.connection).SepetVer2(carino).rowCount();
  const int expectedDelivery = TServerMethods1Client(*staff.connection).TeslimVer().rowCount();

  // The counter is atomic because both threads increment it.
  std::atomic<int> failures{0};
  // One slot per thread, so each thread writes only its own string.
  std::vector<std::string> errors(2);
  auto work = [&](const Connection& base, int index) {
    try {
      // Each thread clones and opens its own connection, so no connection is used by two threads.
      // The base is only read.
      auto own = base.clone();
      own->open();
      TServerMethods1Client client(*own);
      for (int i = 0; i < 25; ++i) {
        if (client.SepetVer2(carino).rowCount() != expectedBasket) ++failures;
        if (client.TeslimVer().rowCount() != expectedDelivery) ++failures;
      }
    } catch (const std::exception& e) {
      // Any exception ends that thread's loop and is counted as one failure.
      errors[index] = e.what();
      ++failures;
    }
  };
  // std::cref passes the connection by reference, since std::thread copies its arguments
  // otherwise.
  std::thread a(work, std::cref(*dealer.connection), 0);
  std::thread b(work, std::cref(*staff.connection), 1);
  a.join();
  b.join();
  // Both thread messages are printed to help diagnose a failure.
  EXPECT_EQ(failures.load(), 0) << errors[0] << " | " << errors[1];
}

// Makes calls that log a success, a sign-in with a wrong password and a refused token. Then every
// log line is checked: it must hold none of the secret strings and must name the expected calls.
TEST_F(TransportTest, TheCallLogNamesCallsButNeverSecrets) {
  SignedIn dealer = signIn(server(), kDealerUser, kDealerPassword, kDealerMachineId);
  TServerMethods1Client client(*dealer.connection);
  client.SepetVer2(dealer.record.CARINO());
  client.TeslimVer();
  auto wrong = server().connection();
  wrong->signInUser = kStaffUser;
  wrong->signInPassword = "Yanlis-Sifre-123";
  wrong->open();
  TServerMethods1Client(*wrong).BuyukGetir(kStaffMachineId);
  auto bogus = server().connection();
  // This token is not a valid session; it is listed among the secrets because a refused token must
  // not be logged either.
  bogus->sessionToken = "c2VjcmV0LXRva2Vu";
  bogus->open();
  EXPECT_THROW(TServerMethods1Client(*bogus).TeslimVer(), ServerError);

  const std::string token = dealer.connection->sessionToken;
  // user:password base64-encoded is the form an HTTP Basic credential takes, so it must not appear
  // either.
  const std::string basic = std::string(kDealerUser) + ":" + kDealerPassword;
  // "Basic " and "Bearer " catch header values copied into the log. "$argon2" is the prefix of an
  // argon2 password hash.
  const std::vector<std::string> secrets = {kDealerPassword, "Yanlis-Sifre-123", token, bogus->sessionToken,
                                            base64Encode(Bytes(basic.begin(), basic.end())), "Basic ",
                                            "Bearer ", "$argon2"};
  auto lines = server().logLines();
  ASSERT_FALSE(lines.empty());
  bool sawBasket = false, sawSignIn = false, sawRefusal = false;
  for (const auto& line : lines) {
    // Every line is checked against every secret; a failing line is printed with the failure.
    for (const auto& secret : secrets) EXPECT_EQ(line.find(secret), std::string::npos) << line;
    // Log lines name the method and user between spaces. A successful call ends with ok.
    if (line.find(" SepetVer2 user=TESTBAYI ") != std::string::npos && line.find(" ok") != std::string::npos)
      sawBasket = true;
    if (line.find(" BuyukGetir user=TESTBAYI ") != std::string::npos) sawSignIn = true;
    // A call without a session is logged with user=- and the status it got.
    if (line.find(" TeslimVer user=- ") != std::string::npos && line.find("error 401") != std::string::npos)
      sawRefusal = true;
  }
  EXPECT_TRUE(sawBasket);
  EXPECT_TRUE(sawSignIn);
  EXPECT_TRUE(sawRefusal);
}

// Covers the plain pages served beside the method calls: the caller's address, the request form
// and the download path with no folder configured.
TEST_F(TransportTest, TheServedPages) {
  httplib::Client raw(server().host(), server().port());
  // The page returns only the client's address. Here that is loopback, since the client and server
  // run on the same host.
  auto ip = raw.Get("/ip.php");
  ASSERT_TRUE(ip);
  EXPECT_EQ(ip->status, 200);
  EXPECT_EQ(ip->body, "127.0.0.1");

  // The form is prefilled from the query, with markup escaped.
  auto form = raw.Get("/formmailgonder.aspx?carino=0&kullanici=%20&id=AB%22%3E%3Cscript%3Ex");
  ASSERT_TRUE(form);
  EXPECT_EQ(form->status, 200);
  EXPECT_NE(form->body.find("Korvena B2B İstek Formu"), std::string::npos);
  EXPECT_NE(form->body.find("value=\"AB&quot;&gt;&lt;script&gt;x\""), std::string::npos);
  // No raw <script> tag may appear anywhere in the page.
  EXPECT_EQ(form->body.find("<script>"), std::string::npos);

  // Counts the form rows stored for this id by opening the database file directly. Each call opens
  // a fresh handle, so it sees what the server committed.
  auto outbox = [&] {
    server::Database db(server().databasePath());
    auto st = db.prepare("SELECT COUNT(*) FROM mail_kutusu WHERE TUR = 'istek' AND BILGISAYARID = 'WEBFORM-1'");
    st.step();
    return st.getInt(0);
  };
  const auto before = outbox();
  // yetkili is missing from this post, so the form must be refused.
  auto missing = raw.Post("/formmailgonder.aspx", "id=WEBFORM-1&firmaadi=Demir+Oto&telefon=0212",
                          "application/x-www-form-urlencoded");
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 400);
  // The message names the missing field.
  EXPECT_NE(missing->body.find("Lütfen zorunlu alanları doldurunuz: Yetkili"), std::string::npos);
  // Fields already filled in come back in the re-shown form.
  EXPECT_NE(missing->body.find("value=\"Demir Oto\""), std::string::npos);  // what was typed stays
  EXPECT_EQ(outbox(), before);

  // A complete post; + and %XX are decoded as form encoding.
  auto sent = raw.Post("/formmailgonder.aspx",
                       "carino=0&kullanici=&id=WEBFORM-1&firmaadi=Demir+Oto&yetkili=Ay%C5%9Fe+Y%C4%B1lmaz"
                       "&telefon=0212+555+00+00&eposta=ayse%40demiroto.com.tr&sehir=%C4%B0stanbul&mesaj=Merhaba",
                       "application/x-www-form-urlencoded");
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->status, 200);
  EXPECT_NE(sent->body.find("Talebiniz alınmıştır"), std::string::npos);
  // Exactly one row is added by a successful post.
  EXPECT_EQ(outbox(), before + 1);

  // No download folder configured.
  auto setup = raw.Get("/exe/KorvenaSetup.exe");
  // No files folder was configured, so the installer path answers 404.
  ASSERT_TRUE(setup);
  EXPECT_EQ(setup->status, 404);
}

// A server is started with a files folder holding only the installer. It must serve that file byte
// for byte and nothing else.
TEST(TransportFiles, TheInstallerIsServedExactlyFromItsFolder) {
  const std::string folder = makeTempFolder("korvena-files-");
  // 300 * 1024 + 17 = 307,217 bytes. This is not a round size, so a truncated or padded body shows
  // up in the size check.
  std::string payload(300 * 1024 + 17, '\0');
  // Each byte depends on its position, so a shifted or reordered range makes the comparison fail.
  for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>((i * 131 + 7) % 251);
  std::ofstream(folder + "/KorvenaSetup.exe", std::ios::binary) << payload;
  {
    TestServerOptions options;
    options.filesDir = folder;
    // The server lives in the inner block, so it is destroyed before the folder is removed.
    TestServer server(options);
    httplib::Client raw(server.host(), server.port());
    auto exe = raw.Get("/exe/KorvenaSetup.exe");
    ASSERT_TRUE(exe);
    EXPECT_EQ(exe->status, 200);
    EXPECT_EQ(exe->body.size(), payload.size());
    EXPECT_TRUE(exe->body == payload);
    auto sig = raw.Get("/exe/KorvenaSetup.exe.sig");  // not published
    ASSERT_TRUE(sig);
    EXPECT_EQ(sig->status, 404);
    // A path climbing out of the folder must not be answered with 200.
    auto other = raw.Get("/exe/../korvena.db");
    ASSERT_TRUE(other);
    EXPECT_NE(other->status, 200);
  }
  // Cleanup runs only if no ASSERT inside the block returned early.
  removeFolder(folder);
}

// Only korvena.deb and korvena.deb.sig are published, and only under /deb/. Other files in the
// folder and the other download path are refused.
TEST(TransportFiles, TheDebianPackageAndItsSignatureAreServedUnderDeb) {
  const std::string folder = makeTempFolder("korvena-files-");
  std::string package(200 * 1024 + 3, '\0');
  for (std::size_t i = 0; i < package.size(); ++i) package[i] = static_cast<char>((i * 89 + 5) % 253);
  // 64 bytes of one value; the content does not matter, only that it comes back unchanged.
  const std::string signature(64, '\x5a');
  std::ofstream(folder + "/korvena.deb", std::ios::binary) << package;
  std::ofstream(folder + "/korvena.deb.sig", std::ios::binary) << signature;
  // A second .deb file in the folder, used to check that only the fixed name is served.
  std::ofstream(folder + "/other.deb", std::ios::binary) << "x";
  {
    TestServerOptions options;
    options.filesDir = folder;
    TestServer server(options);
    httplib::Client raw(server.host(), server.port());
    auto deb = raw.Get("/deb/korvena.deb");
    ASSERT_TRUE(deb);
    EXPECT_EQ(deb->status, 200);
    EXPECT_TRUE(deb->body == package);
    // The package is sent as plain binary.
    EXPECT_EQ(deb->get_header_value("Content-Type"), "application/octet-stream");
    auto sig = raw.Get("/deb/korvena.deb.sig");
    ASSERT_TRUE(sig);
    EXPECT_EQ(sig->status, 200);
    EXPECT_EQ(sig->body, signature);
    // Only the fixed names: neither another file of the folder nor the package under /exe/.
    for (const char* path : {"/deb/other.deb", "/exe/korvena.deb", "/deb/KorvenaSetup.exe", "/deb/../korvena.db"}) {
      // Each refused path gets its own ASSERT, so a missing answer names the path.
      auto refused = raw.Get(path);
      ASSERT_TRUE(refused) << path;
      EXPECT_NE(refused->status, 200) << path;
    }
  }
  // Cleanup runs after the server block has closed.
  removeFolder(folder);
}

// A stream method whose answer the test decides: what the stream holds and the
// byte count announced beside it.
struct StreamPlan {
  // The length the handler's stream reports.
  std::int64_t streamSize = 0;
  // The byte count returned as the call's out value. It may differ from streamSize to test the
  // client's check.
  std::int64_t announced = 0;
  // With -1 the read callback always returns the requested length. Otherwise reads past this
  // offset return 0.
  std::int64_t endsAfter = -1;  // the source runs dry after this many bytes (-1: never)
};

// Position-dependent byte used both to fill streams and to check them on arrival.
char patternByte(std::int64_t i) { return static_cast<char>((i * 131 + 7) % 251); }

// Replaces the server's BannerResimVer handler with one driven by plan. The plan is shared, so the
// test can change it after the server has started.
TestServerOptions plannedBanner(std::shared_ptr<StreamPlan> plan) {
  TestServerOptions o;
  // The plan is read when a call arrives, not when the server starts. One server can therefore
  // serve different plans in turn.
  o.adjustHandlers = [plan](server::HandlerTable& t) {
    // The handler ignores the call context and its parameters.
    t["BannerResimVer"] = {[plan](server::CallContext&, const std::vector<json>&) {
                             server::CallResult r;
                             // The announced count is the method's single out value.
                             r.outs.push_back(plan->announced);
                             server::StreamResult s;
                             s.size = plan->streamSize;
                             // endsAfter is copied when the call starts, so changing the plan
                             // mid-stream does not affect that stream.
                             const std::int64_t limit = plan->endsAfter;
                             // Called with a byte offset and a buffer, it returns how many bytes
                             // it wrote.
                             s.read = [limit](std::int64_t offset, char* out, std::size_t length) -> std::size_t {
                               std::size_t n = length;
                               // Example: limit 70000, offset 65536, length 65536 gives n = 4464.
                               // At offset 70000, n becomes max(0, 0) = 0.
                               if (limit >= 0) n = std::min<std::int64_t>(n, std::max<std::int64_t>(0, limit - offset));
                               for (std::size_t i = 0; i < n; ++i) out[i] = patternByte(offset + i);
                               return n;
                             };
                             // The stream is moved into the result, and the handler returns.
                             r.stream = std::move(s);
                             return r;
                           }};
  };
  return o;
}

// A stream of 5 MiB plus 123 bytes must arrive in more than one block, with begin() called once
// with the full size. All bytes must arrive in order, and the out value must equal the announced
// count.
TEST(TransportStreams, AStreamArrivesInBlocksWithItsExactSize) {
  auto plan = std::make_shared<StreamPlan>();
  TestServer server(plannedBanner(plan));
  auto c = server.signInDealer();
  // The plan is set after sign-in; only the BannerResimVer call reads it.
  plan->streamSize = plan->announced = 5 * 1024 * 1024 + 123;

  std::vector<std::int64_t> begins;
  std::int64_t received = 0;
  int blocks = 0;
  bool inOrder = true;
  // The sink receives the stream instead of the reply holding it.
  StreamSink sink;
  // begin() records each size it is given; exactly one call is expected.
  sink.begin = [&](std::int64_t size) { begins.push_back(size); };
  // Returning true from block() lets the stream continue.
  sink.block = [&](const char* data, std::size_t length) {
    EXPECT_EQ(begins.size(), 1u) << "a block before begin()";
    // received is the offset of this block's first byte, so each byte is checked against its
    // absolute position.
    for (std::size_t i = 0; i < length; ++i) inOrder = inOrder && data[i] == patternByte(received + i);
    received += static_cast<std::int64_t>(length);
    ++blocks;
    return true;
  };
  // An empty params array, since BannerResimVer takes no arguments here.
  CallReply reply = c->call(*findMethod("BannerResimVer"), json::array(), &sink);
  ASSERT_EQ(begins.size(), 1u);
  EXPECT_EQ(begins[0], plan->streamSize);
  EXPECT_EQ(received, plan->streamSize);
  // More than one block shows the 5 MiB stream was not delivered as a single buffer.
  EXPECT_GT(blocks, 1);
  EXPECT_TRUE(inOrder);
  ASSERT_EQ(reply.outs.size(), 1u);
  EXPECT_EQ(reply.outs[0].get<std::int64_t>(), plan->announced);

  // Through the proxy: the same bytes, kept because the count matches.
  std::int64_t size = -1;
  // Without a sink, the proxy collects the bytes and sets size from the out value.
  Bytes data = TServerMethods1Client(*c).BannerResimVer(size);
  EXPECT_EQ(size, plan->announced);
  ASSERT_EQ(static_cast<std::int64_t>(data.size()), plan->streamSize);
  EXPECT_EQ(static_cast<char>(data[4096]), patternByte(4096));
}

// The proxy keeps the bytes only when the stream's length equals a non-zero announced count. A
// source that ends early fails the call instead.
TEST(TransportStreams, BytesThatDoNotMatchTheirCountAreDropped) {
  auto plan = std::make_shared<StreamPlan>();
  TestServer server(plannedBanner(plan));
  auto c = server.signInDealer();
  TServerMethods1Client client(*c);
  struct Case {
    std::int64_t streamSize, announced;
    bool kept;
  };
  // Only matching non-zero pairs are kept: 1000/2000 and 2000/1000 are dropped, and so are 0/0 and
  // 500/0.
  const Case cases[] = {
      {3000, 3000, true},  {1024, 1024, true},  {1000, 2000, false},
      {2000, 1000, false}, {0, 0, false},       {500, 0, false},
  };
  // One connection serves every case, because a dropped stream is not an error.
  for (const Case& k : cases) {
    plan->streamSize = k.streamSize;
    plan->announced = k.announced;
    std::int64_t size = -1;
    Bytes data = client.BannerResimVer(size);
    EXPECT_EQ(size, k.announced) << k.streamSize << "/" << k.announced;
    // size always reports the announced value, even when the bytes are dropped.
    EXPECT_EQ(data.size(), k.kept ? static_cast<std::size_t>(k.streamSize) : 0u) << k.streamSize << "/" << k.announced;
  }

  // A source that runs dry mid-way never passes for a short stream: the call fails.
  plan->streamSize = plan->announced = 200000;
  // The server reports 200000 bytes but the source stops after 70000. The call must fail as a
  // connection error, not return a short stream.
  plan->endsAfter = 70000;
  std::int64_t size = -1;
  try {
    client.BannerResimVer(size);
    FAIL() << "a cut stream was accepted";
  } catch (const ServerError& e) {
    EXPECT_EQ(e.type, ServerError::Type::Connection) << e.what();
  }
  // The next call on a fresh connection works again.
  plan->endsAfter = -1;
  // A new signed-in connection is used for the retry after the failed stream.
  auto again = server.signInDealer();
  EXPECT_EQ(TServerMethods1Client(*again).BannerResimVer(size).size(), 200000u);
}

// The server is started with TLS and a certificate made for the test. The connection must use
// https, must refuse without that certificate, and plain HTTP to the TLS port must fail.
TEST(TransportHttps, CallsTravelOverTlsWithACertificateMadeForTheTest) {
  TestServerOptions options;
  // https = true makes the server listen with TLS, and makes the connections it hands out use that
  // scheme and trust file.
  options.https = true;
  TestServer server(options);
  SignedIn dealer = signIn(server, kDealerUser, kDealerPassword, kDealerMachineId);
  EXPECT_EQ(dealer.connection->scheme(), "https");
  EXPECT_FALSE(dealer.connection->sessionToken.empty());
  TServerMethods1Client client(*dealer.connection);
  EXPECT_GT(client.SepetVer2(dealer.record.CARINO()).columnCount(), 0);

  // Without the test's certificate among the trusted ones the server is refused.
  auto untrusted = server.connection();
  // With the CA file cleared, the test's certificate cannot be verified, and open() fails as a
  // Connection error.
  untrusted->tls.caCertFile.clear();
  try {
    untrusted->open();
    FAIL() << "an unknown certificate was trusted";
  } catch (const ServerError& e) {
    EXPECT_EQ(e.type, ServerError::Type::Connection);
  }
  // Plain HTTP to the TLS port gets nowhere.
  auto plain = server.connection();
  // Plain HTTP against a TLS listener gets no valid answer.
  plain->tls.enabled = false;
  EXPECT_THROW(plain->open(), ServerError);
}

// Stops and restarts one server. While stopped, calls fail as Connection errors. After the restart
// the port is the same and the old token still works.
TEST(TransportRestart, TheServerComesBackOnTheSamePortWithItsSessions) {
  TestServer server;
  auto c = server.signInDealer();
  TServerMethods1Client client(*c);
  const int port = server.port();
  EXPECT_GT(client.TeslimVer().rowCount(), 0);

  // The client object is kept across the stop and reused after the restart.
  server.stop();
  try {
    client.TeslimVer();
    FAIL() << "a stopped server answered";
  } catch (const ServerError& e) {
    EXPECT_EQ(e.type, ServerError::Type::Connection);
  }
  // The restarted server must come back on the same port, so the connection's host and port remain
  // valid.
  server.restart();
  EXPECT_EQ(server.port(), port);
  // The connection is opened again before calling; its session token is unchanged.
  c->open();
  EXPECT_GT(client.TeslimVer().rowCount(), 0);  // the stored session still holds
}

}  // namespace
}  // namespace korvena

namespace korvena {
namespace {

using namespace korvena::testing;

// The first row's value of the first of `columns` the table has; 0 when none.
int firstInt(const Table& t, std::initializer_list<const char*> columns) {
  // Example: for TeslimVer with {"TESLIMID","SIRANO","ID"}, if only SIRANO exists, row 0's SIRANO
  // is returned. An empty table returns 0 whatever the columns.
  for (const char* c : columns) {
    // toInt converts the cell's value; the result is narrowed to int.
    if (t.columnIndex(c) >= 0 && t.rowCount() > 0) return static_cast<int>(toInt(t.value(0, c)));
  }
  return 0;
}

// Calls each method the program uses against a fresh demo database, in an order where later calls
// use ids read by earlier ones. Failures are gathered rather than stopping the test, so one broken
// method does not hide the others. The set of called names must equal the catalogue's called
// methods, so any method marked called there needs a call here.
TEST(TransportAllMethods, EveryOperationTheProgramCallsAnswersOnTheDemoDatabase) {
  TestServer server;
  SignedIn dealer = signIn(server, kDealerUser, kDealerPassword, kDealerMachineId);
  SignedIn staff = signIn(server, kStaffUser, kStaffPassword, kStaffMachineId);
  const int carino = dealer.record.CARINO();
  const int verenid = staff.record.Sirano();
  // Staff act for the dealer's account, as after the customer selection.
  baglantiu::TSonucBilgisi acting;
  // Starts from the staff record and then takes the dealer's account fields.
  acting.Kopyala(staff.record);
  acting.SetCARINO(carino);
  acting.Setcarikod(dealer.record.carikod());
  acting.SetCariAdi(dealer.record.CariAdi());
  TServerMethods1Client s(*staff.connection);
  TServerMethods1Client d(*dealer.connection);
  // A date range wide enough to take in any demo row.
  const double from = encodeDate(2000, 1, 1), to = encodeDate(2099, 12, 31);

  // Names are recorded even when a call throws, so the coverage check below is independent of
  // success.
  std::set<std::string> exercised;
  std::vector<std::string> failures;
  // Runs one named call, turning any exception into a failure line instead of ending the test.
  auto call = [&](const std::string& name, const std::function<void()>& body) {
    // The name is recorded first, so a throwing body still counts as exercised.
    exercised.insert(name);
    try {
      body();
    } catch (const std::exception& e) {
      failures.push_back(name + ": " + e.what());
    }
  };
  // Records a failure for a table with no columns and passes the table on unchanged.
  auto table = [&](const std::string& name, Table t) {
    if (t.columnCount() == 0) failures.push_back(name + ": a table without columns");
    return t;
  };
  // Every stream here has content in the demo data, delivered whole.
  auto stream = [&](const std::string& name, const Bytes& data, std::int64_t count) {
    // A stream passes only with a positive count that equals the number of bytes received.
    if (count <= 0 || static_cast<std::int64_t>(data.size()) != count) {
      failures.push_back(name + ": " + std::to_string(data.size()) + " bytes for a count of " + std::to_string(count));
    }
  };

  // Signs in again on a fresh connection, since the shared dealer connection already holds a
  // session.
  call("BuyukGetir", [&] {
    auto c = server.connection();
    c->signInUser = kDealerUser;
    c->signInPassword = kDealerPassword;
    c->open();
    auto rec = TServerMethods1Client(*c).BuyukGetir(kDealerMachineId);
    if (!rec || rec->CARINO() != carino || c->sessionToken.empty()) failures.push_back("BuyukGetir: no sign-in");
  });
  // These stay 0 if their call fails; SiparisKaydet then receives 0.
  int teslim = 0, kargo = 0;
  // The delivery id is read from the first matching column of row 0.
  call("TeslimVer", [&] { teslim = firstInt(table("TeslimVer", s.TeslimVer()), {"TESLIMID", "SIRANO", "ID"}); });
  call("KargoVer", [&] { kargo = firstInt(table("KargoVer", s.KargoVer()), {"KARGOID", "SIRANO", "ID"}); });
  call("KargolarVer", [&] { table("KargolarVer", s.KargolarVer(1)); });
  // This is read outside call(), so a failure here throws and ends the test before any basket call
  // runs.
  const int stokno = firstStockNumber(*staff.connection, carino);
  call("YenilerVer2", [&] { table("YenilerVer2", s.YenilerVer2(carino)); });
  call("KampanyaliVer2", [&] { table("KampanyaliVer2", d.KampanyaliVer2(carino, dealer.record.SaticiNo())); });
  call("StokAraGetir", [&] { table("StokAraGetir", s.StokAraGetir("FREN", acting)); });
  call("ResimVer5", [&] {
    std::int64_t boy = -1;
    Bytes b = s.ResimVer5(stokno, boy);
    stream("ResimVer5", b, boy);
  });

  // The basket line added here is the one later calls read, update and delete.
  call("SepetEkle2", [&] { s.SepetEkle2(acting, carino, stokno, "", "", 2, 18, 0, 0, verenid, 0, 0, 0, 0); });
  call("CaprazNoVer", [&] { table("CaprazNoVer", s.CaprazNoVer(stokno)); });
  call("HizliSiparisEslestir", [&] {
    // Two codes joined by a newline must give two rows, one per code, even when no stock matches.
    const Table t = table("HizliSiparisEslestir", d.HizliSiparisEslestir(dealer.record, carino, "YOK-BOYLE\nKOD"));
    // The row count is checked in addition to the column check done by table().
    if (t.rowCount() != 2) failures.push_back("HizliSiparisEslestir: a row per code expected");
  });
  call("HizliSiparisEkle", [&] {
    // The line is given as "stock;quantity", and the method must report 1.
    if (s.HizliSiparisEkle(acting, carino, std::to_string(stokno) + ";1", "all-50-1") != 1)
      failures.push_back("HizliSiparisEkle: the line was not added");
  });
  int line = 0;
  // line is row 0's SIRANO from the basket, used by the update, selection and delete calls below.
  call("SepetVer2", [&] { line = firstInt(table("SepetVer2", s.SepetVer2(carino)), {"SIRANO"}); });
  call("SepetGuncelle2",
       [&] { s.SepetGuncelle2(acting, carino, stokno, "", "", 3, 18, 0, 0, verenid, line, 0, 0, 0); });
  call("SepetSecimGuncelle", [&] { s.SepetSecimGuncelle(line, 1); });
  call("SepetSayisi", [&] { s.SepetSayisi(acting); });
  call("CariSepetVer", [&] { table("CariSepetVer", s.CariSepetVer(acting, 1)); });
  // kargo is passed in two positions, as the call's signature takes it.
  call("SiparisKaydet", [&] { s.SiparisKaydet(acting, carino, teslim, kargo, "Deneme", verenid, kargo, "all-48-1"); });

  int order = 0;
  // order is the first previous order's IDNO, used by the detail calls.
  call("OncekiSiparisler", [&] { order = firstInt(table("OncekiSiparisler", s.OncekiSiparisler(carino)), {"IDNO"}); });
  call("SiparisAyrintisi2", [&] { table("SiparisAyrintisi2", s.SiparisAyrintisi2(carino, order)); });
  call("SiparisAytintisiDip", [&] { s.SiparisAytintisiDip(carino, order); });
  call("TumSiparislerVer", [&] { table("TumSiparislerVer", s.TumSiparislerVer(carino, stokno)); });

  int movement = 0, pos = 0;
  call("CariEkstreVer", [&] { movement = firstInt(table("CariEkstreVer", s.CariEkstreVer(carino)), {"IDNO"}); });
  call("FaturaGetir", [&] { table("FaturaGetir", s.FaturaGetir(carino, movement)); });
  call("FaturaAltGetir", [&] { table("FaturaAltGetir", s.FaturaAltGetir(movement)); });
  call("Tahsilat", [&] { table("Tahsilat", s.Tahsilat(movement)); });
  // Falls back to the account movement when no virtual POS payment exists.
  int posMovement = movement;
  {
    // The database file is read directly to find a paid movement.
    server::Database db(server.databasePath());  // a movement paid by virtual POS
    auto st = db.prepare("SELECT IDNO FROM sanalpos_odeme ORDER BY SIRANO LIMIT 1");
    // Only the first row by SIRANO is used.
    if (st.step()) posMovement = static_cast<int>(st.getInt(0));
  }
  // pos stays 0 if this call fails.
  call("SanalposSiranoVer", [&] { pos = s.SanalposSiranoVer(posMovement); });
  call("SAnalPosPdfVer", [&] {
    std::int64_t boy = -1;
    Bytes b = s.SAnalPosPdfVer(pos, boy);
    stream("SAnalPosPdfVer", b, boy);
  });

  // Declared outside the lambda so that balanceLine can be read after the call.
  Table balances;
  call("BakiyelerVer2", [&] { balances = table("BakiyelerVer2", s.BakiyelerVer2(carino)); });
  // Read outside call(), so a failed BakiyelerVer2 gives an empty table and 0.
  const int balanceLine = firstInt(balances, {"SIRANO"});
  // All three balance changes act on the same line.
  call("BakiyeDegistir", [&] { s.BakiyeDegistir(acting, 0, balanceLine, 0, 1, 1, ""); });
  call("BakiyeFiyatDegistir", [&] { s.BakiyeFiyatDegistir(acting, 0, balanceLine, 0, 1, 1, "", 10, 0); });
  call("BakiyeDuzenle", [&] { s.BakiyeDuzenle(acting, 0, balanceLine, 0, 1, 1, ""); });

  call("CariAra", [&] { table("CariAra", s.CariAra(acting, "OTO")); });
  call("TusSonuclariVer", [&] { s.TusSonuclariVer(acting); });
  call("BalonGetir", [&] { table("BalonGetir", d.BalonGetir(dealer.record)); });

  int document = 0;
  // document is row 0's SIRANO from the file list.
  call("DosyaListesi2", [&] { document = firstInt(table("DosyaListesi2", s.DosyaListesi2()), {"SIRANO"}); });
  call("BelgeIndir", [&] {
    std::int64_t size = -1;
    // adi is an out parameter that BelgeIndir fills with the file name.
    std::string adi = "önceki";
    Bytes b = s.BelgeIndir(document, size, adi);
    stream("BelgeIndir", b, size);
    if (size > 0 && adi.empty()) failures.push_back("BelgeIndir: no file name");
  });
  call("KayanYaziGetir", [&] { s.KayanYaziGetir(); });
  call("BannerResimVer", [&] {
    std::int64_t size = -1;
    Bytes b = s.BannerResimVer(size);
    stream("BannerResimVer", b, size);
  });
  int screens = 0;
  call("AcilisReklamAdet", [&] { screens = s.AcilisReklamAdet(); });
  // Asks for the first screen when there is one, and for screen 0 otherwise.
  call("AcilisREklamVer", [&] { s.AcilisREklamVer(screens > 0 ? 1 : 0); });
  call("AcilisEkranlarVer", [&] { s.AcilisEkranlarVer(); });
  call("RaporGetir", [&] {
    std::int64_t size = -1;
    // from and to bound the report; size receives the byte count.
    Bytes b = s.RaporGetir(6, 0, 0, carino, ".", from, to, size);
    stream("RaporGetir", b, size);
  });
  call("RaporAlinanSiparisler", [&] { table("RaporAlinanSiparisler", s.RaporAlinanSiparisler(acting, from, to)); });
  call("RaporEnCokSatilanStoklar",
       [&] { table("RaporEnCokSatilanStoklar", s.RaporEnCokSatilanStoklar(acting, from, to)); });

  // Stays empty if the call throws.
  std::optional<mobilstokunit::TMobilCariBilgisi> card;
  call("MobilCariBilgisiGetir", [&] { card = d.MobilCariBilgisiGetir(0, kDealerMachineId); });
  // A default card is used when none came back, so the two mail calls still run.
  const auto f = card.value_or(mobilstokunit::TMobilCariBilgisi{});
  call("MailGonserCari", [&] {
    d.MailGonserCari(kDealerMachineId, "Yeni kullanıcı", f.CARIADI(), f.ADRES1(), f.ADRES2(), f.ILCE(), f.SEHIR(),
                     f.TEL1(), f.FAX1(), f.VERGIDAIRESI(), f.VERGINO(), f.YETKILI(), "yeni.kullanici",
                     "Gizli-Sifre-1", f.MAIL(), "");
  });
  call("MailGonserCariNormal", [&] {
    d.MailGonserCariNormal(kDealerMachineId, "Konu", f.CARIADI(), f.ADRES1(), f.ADRES2(), f.ILCE(), f.SEHIR(),
                           f.TEL1(), f.FAX1(), f.VERGIDAIRESI(), f.VERGINO(), f.YETKILI(), f.KULLANICIADI(),
                           f.SIFRE(), f.MAIL(), "", "Merhaba,\"Dünya\"");
  });
  call("CariDurumVer", [&] { d.CariDurumVer(carino); });

  call("SepetSatirSil", [&] { s.SepetSatirSil(acting, line, "silindi"); });
  call("SepetHepsiniSil", [&] { s.SepetHepsiniSil(acting); });

  // Each gathered failure is reported separately, and the coverage check still runs.
  for (const auto& failure : failures) ADD_FAILURE() << failure;

  // The operations above are exactly the methods the program calls.
  std::set<std::string> catalogue;
  // Only catalogue entries marked called take part in the comparison.
  for (const MethodDef& m : methodCatalogue()) {
    if (m.called) catalogue.insert(std::string(m.name));
  }
  // The count is fixed at 51, so adding or removing a called method means updating this number and
  // the calls above.
  EXPECT_EQ(catalogue.size(), 51u);
  // Set equality catches a method called here but not marked in the catalogue, and the reverse.
  EXPECT_EQ(exercised, catalogue);
}

// Downloads each listed document with a progress sink. Every non-empty one must announce its size
// once, arrive in blocks of at most 1024 bytes and add up to that size. A sink that stops must
// cancel the call.
TEST(TransportAllMethods, ADocumentDownloadReportsItsProgressInBlocks) {
  TestServer server;
  auto c = server.signInDealer();
  TServerMethods1Client client(*c);
  Table files = client.DosyaListesi2();
  ASSERT_GT(files.rowCount(), 0);
  // checked counts non-empty documents; firstNonEmpty is kept for the cancel case.
  int checked = 0, firstNonEmpty = 0;
  for (int row = 0; row < files.rowCount(); ++row) {
    std::int64_t size = -1, begun = -1, received = 0;
    std::string adi;
    bool small = true;
    StreamSink progress;
    progress.begin = [&](std::int64_t n) { begun = n; };
    progress.block = [&](const char*, std::size_t n) {
      // small turns false once any block exceeds 1024 bytes.
      small = small && n <= 1024;
      received += static_cast<std::int64_t>(n);
      return true;
    };
    // The file id is row's SIRANO.
    Bytes data = client.BelgeIndir(static_cast<int>(toInt(files.value(row, "SIRANO"))), size, adi, progress);
    // Empty documents are skipped; the size checks apply only to documents with content.
    if (size == 0) continue;
    // The first non-empty document is remembered for the cancellation test.
    if (checked++ == 0) firstNonEmpty = static_cast<int>(toInt(files.value(row, "SIRANO")));
    // begin() must have received the same size as the out value.
    EXPECT_EQ(begun, size);
    EXPECT_EQ(received, size);
    EXPECT_TRUE(small);
    EXPECT_EQ(static_cast<std::int64_t>(data.size()), size);
    EXPECT_FALSE(adi.empty());
  }
  // At least one document must have had content, or nothing above was checked.
  ASSERT_GT(checked, 0);

  // A progress receiver that gives up cancels the call.
  StreamSink cancel;
  // Returning false from the first block stops the stream. begin is left unset.
  cancel.block = [](const char*, std::size_t) { return false; };
  std::int64_t size = 0;
  std::string adi;
  // Stopping from the sink surfaces as a ServerError.
  EXPECT_THROW(client.BelgeIndir(firstNonEmpty, size, adi, cancel), ServerError);
}

}  // namespace
}  // namespace korvena
