// korvena-server: serves the order server and administers its database.
// Passwords are read from standard input (without echo on a terminal), never
// from the command line, where other users of the machine could see them.
#include <csignal>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <pthread.h>
#include <sys/resource.h>
#include <stdexcept>
#include <string>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "orderserver/demo/content.h"
#include "orderserver/demo/demo.h"
#include "orderserver/http/server.h"
#include "orderserver/methods/mail_relay.h"
#include "orderserver/methods/requests.h"
#include "orderserver/storage/database.h"
#include "orderserver/storage/settings.h"

namespace {

using namespace korvena::server;

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
constexpr std::size_t kMinPasswordLength = 8;
constexpr std::size_t kMaxPasswordLength = 256;

const char* kUsage =
    "Kullanım:\n"
    "  korvena-server serve --db DOSYA [--port 9090] [--bind 127.0.0.1] [--cert PEM --key PEM]\n"
    "                       [--files KLASÖR] [--version N] [--log DOSYA] [--keep-alive SANİYE]\n"
    "                       [--max-connections-per-address N] [--threads N]\n"
    "                       [--smtp-url smtp://SUNUCU:587 --smtp-from ADRES --smtp-to ADRES\n"
    "                        [--smtp-user KULLANICI --smtp-password-file DOSYA] [--smtp-ca PEM]\n"
    "                        [--smtp-starttls 1|0]]\n"
    "      Sipariş sunucusunu çalıştırır (Ctrl+C ile durur). --files: KorvenaSetup.exe ve\n"
    "      KorvenaSetup.exe.sig dosyalarının klasörü; --version: yayınlanan program sürümü;\n"
    "      --keep-alive: boştaki bağlantının bekletildiği süre (5); --max-connections-per-address:\n"
    "      bir adresten açık bağlantı sınırı (256); --threads: çağrıları işleyen iş parçacıkları\n"
    "      (0: çekirdek başına iki). --smtp-url: bayilerin istek ve maillerinin gönderileceği\n"
    "      SMTP aktarıcısı (smtps:// TLS; smtp:// STARTTLS zorunlu, --smtp-starttls 0 ile\n"
    "      kapatılır); verilmezse mailler kutuda bekler (korvena-server outbox).\n"
    "  korvena-server init --db DOSYA [--items N] [--seed S] --dealer-user KULLANICI\n"
    "                      --staff-user KULLANICI [--machine-id KIMLIK ...]\n"
    "      Yeni bir demo veritabanı oluşturur. Şifreler standart girdiden okunur:\n"
    "      ilk satır bayi, ikinci satır personel şifresi.\n"
    "  korvena-server user-password --db DOSYA --user KULLANICI\n"
    "      Kullanıcının şifresini değiştirir (şifre standart girdiden okunur).\n"
    "  korvena-server register-machine --db DOSYA --user KULLANICI --machine-id KIMLIK\n"
    "      Bilgisayar kimliğini kullanıcıya kaydeder.\n"
    "  korvena-server content --db DOSYA\n"
    "      Açılış ekranlarını, duyuruları, kayan yazıyı ve banner'ı listeler.\n"
    "  korvena-server screen-add --db DOSYA --title BAŞLIK --picture RESİM [--action ARAMA]\n"
    "                            [--order N] [--opening 0|1] [--announcement 0|1]\n"
    "      Açılış ekranı ya da duyuru ekler (JPEG/PNG). ARAMA: #KAMPANYA#, #YENİ#, aranacak\n"
    "      metin ya da boş; --opening: açılışta, --announcement: Duyurular sekmesinde (1).\n"
    "  korvena-server screen-remove --db DOSYA --id NO\n"
    "  korvena-server text-add --db DOSYA --text METİN [--order N] [--bold 0|1] [--color #RRGGBB]\n"
    "      Kayan yazıya bir satır ekler (düz metin).\n"
    "  korvena-server text-remove --db DOSYA --id NO\n"
    "  korvena-server banner-set --db DOSYA --picture GIF\n"
    "      Banner'ı değiştirir (hareketli GIF).\n"
    "  korvena-server banner-remove --db DOSYA\n"
    "      Banner'ı kaldırır; programlar kendi resmini gösterir.\n"
    "  korvena-server outbox --db DOSYA [--all 1] [--id N] [--done N]\n"
    "      Bayilerin istek ve maillerini listeler (gönderilmemiş olanlar ve karara\n"
    "      bağlanmamış istekler; --all 1: hepsi); --id: bir kaydın metnini gösterir;\n"
    "      --done: okunan kaydı gönderilmiş sayar (SMTP aktarıcısı olmadan).\n"
    "  korvena-server accept-request --db DOSYA --id N [--carino N]\n"
    "      Yeni kullanıcı veya şifre değiştirme isteğini kabul eder: kullanıcı yoksa\n"
    "      --carino carisine bayi olarak açılır, varsa şifresi istekteki şifre olur.\n"
    "      Şifre kimseye gösterilmez; istekte yalnızca özeti saklanır.\n";

struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// --name value pairs; a name given twice keeps every value in order.
class Arguments {
 public:
  Arguments(int argc, char** argv, int first, const std::vector<std::string>& known) {
    for (int i = first; i < argc; ++i) {
      std::string name = argv[i];
      if (name.rfind("--", 0) != 0) throw UsageError("Beklenmeyen bağımsız değişken: " + name);
      name = name.substr(2);
      if (std::find(known.begin(), known.end(), name) == known.end()) {
        throw UsageError("Bilinmeyen seçenek: --" + name);
      }
      if (i + 1 >= argc) throw UsageError("--" + name + " için bir değer gerekli.");
      values_[name].push_back(argv[++i]);
    }
  }
  std::optional<std::string> get(const std::string& name) const {
    auto it = values_.find(name);
    if (it == values_.end()) return std::nullopt;
    if (it->second.size() > 1) throw UsageError("--" + name + " bir kez verilmelidir.");
    return it->second.front();
  }
  std::string required(const std::string& name) const {
    auto v = get(name);
    if (!v || v->empty()) throw UsageError("--" + name + " gerekli.");
    return *v;
  }
  std::vector<std::string> all(const std::string& name) const {
    auto it = values_.find(name);
    return it == values_.end() ? std::vector<std::string>{} : it->second;
  }
  int integer(const std::string& name, int fallback, int low, int high) const {
    auto v = get(name);
    if (!v) return fallback;
    try {
      std::size_t used = 0;
      long long n = std::stoll(*v, &used);
      if (used != v->size() || n < low || n > high) throw std::out_of_range(name);
      return static_cast<int>(n);
    } catch (const std::logic_error&) {
      throw UsageError("--" + name + " " + std::to_string(low) + " ile " + std::to_string(high) +
                       " arasında bir tam sayı olmalıdır.");
    }
  }

 private:
  std::map<std::string, std::vector<std::string>> values_;
};

// One line of standard input; on a terminal the prompt is shown and the typing
// is not echoed.
std::string readSecretLine(const std::string& prompt) {
  const bool terminal = isatty(STDIN_FILENO);
  termios saved{};
  if (terminal) {
    std::fprintf(stderr, "%s", prompt.c_str());
    std::fflush(stderr);
    tcgetattr(STDIN_FILENO, &saved);
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
  }
  std::string line;
  const bool got = static_cast<bool>(std::getline(std::cin, line));
  if (terminal) {
    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    std::fprintf(stderr, "\n");
  }
  if (!got) throw std::runtime_error("Şifre okunamadı (standart girdi boş).");
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

std::string readPassword(const std::string& prompt, const std::string& who) {
  std::string password = readSecretLine(prompt);
  if (password.size() < kMinPasswordLength) {
    throw std::runtime_error(who + " şifresi en az " + std::to_string(kMinPasswordLength) + " karakter olmalıdır.");
  }
  if (password.size() > kMaxPasswordLength) {
    throw std::runtime_error(who + " şifresi en fazla " + std::to_string(kMaxPasswordLength) +
                             " karakter olabilir.");
  }
  return password;
}

int serve(const Arguments& args) {
  ServerOptions options;
  options.databasePath = args.required("db");
  options.port = args.integer("port", 9090, 0, 65535);
  options.bindAddress = args.get("bind").value_or("127.0.0.1");
  options.certFile = args.get("cert").value_or("");
  options.keyFile = args.get("key").value_or("");
  options.filesDir = args.get("files").value_or("");
  options.keepAliveSeconds = args.integer("keep-alive", options.keepAliveSeconds, 1, 3600);
  options.maxConnectionsPerAddress =
      args.integer("max-connections-per-address", options.maxConnectionsPerAddress, 1, 100000);
  options.handlerThreads = args.integer("threads", options.handlerThreads, 0, 256);
  if (options.certFile.empty() != options.keyFile.empty()) {
    throw UsageError("--cert ve --key birlikte verilmelidir.");
  }
  if (!std::filesystem::exists(options.databasePath)) {
    throw std::runtime_error("Veritabanı bulunamadı: " + options.databasePath +
                             " (önce 'korvena-server init' ile oluşturunuz)");
  }
  FILE* logFile = nullptr;
  if (auto path = args.get("log")) {
    logFile = std::fopen(path->c_str(), "a");
    if (!logFile) throw std::runtime_error("Günlük dosyası açılamadı: " + *path);
    options.log = [logFile](const std::string& line) {
      std::fprintf(logFile, "%s\n", line.c_str());
      std::fflush(logFile);
    };
  }
  if (args.get("version")) {
    const int version = args.integer("version", 1, 1, 1000000);
    Database db(options.databasePath);
    setSetting(db, settings::kProgramVersion, std::to_string(version));
  }

  // SIGINT/SIGTERM are taken by a waiting thread, which stops the server.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  // Every open connection is a descriptor: allow as many as the system lets us.
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
  }

  std::unique_ptr<MailRelay> relay;
  if (auto url = args.get("smtp-url")) {
    MailRelaySettings mail;
    mail.url = *url;
    mail.from = args.get("smtp-from").value_or("");
    mail.to = args.get("smtp-to").value_or("");
    mail.user = args.get("smtp-user").value_or("");
    mail.caFile = args.get("smtp-ca").value_or("");
    mail.requireStartTls = args.integer("smtp-starttls", 1, 0, 1) == 1;
    if (auto file = args.get("smtp-password-file")) {
      std::FILE* f = std::fopen(file->c_str(), "r");
      if (!f) throw std::runtime_error("SMTP şifre dosyası açılamadı: " + *file);
      char line[512] = {};
      if (std::fgets(line, sizeof line, f)) mail.password = line;
      std::fclose(f);
      while (!mail.password.empty() && (mail.password.back() == '\n' || mail.password.back() == '\r'))
        mail.password.pop_back();
    }
    if (const std::string problem = checkMailRelaySettings(mail); !problem.empty()) throw UsageError(problem);
    relay = std::make_unique<MailRelay>(options.databasePath, mail, options.log);
  }

  OrderServer server(options);
  server.bind();
  if (relay) relay->start();
  std::thread waiter([&] {
    int received = 0;
    sigwait(&signals, &received);
    server.stop();
  });
  std::fprintf(stderr, "Sipariş sunucusu %s://%s:%d adresinde çalışıyor.\n", server.https() ? "https" : "http",
               options.bindAddress.c_str(), server.port());
  server.run();
  // run() also returns when listening fails; wake the waiting thread then.
  pthread_kill(waiter.native_handle(), SIGTERM);
  waiter.join();
  if (relay) relay->stop();
  if (logFile) std::fclose(logFile);
  std::fprintf(stderr, "Sipariş sunucusu durdu.\n");
  return kExitOk;
}

int init(const Arguments& args) {
  DemoOptions demo;
  const std::string path = args.required("db");
  demo.stockItems = args.integer("items", demo.stockItems, 1, 1000000);
  demo.seed = static_cast<std::uint32_t>(args.integer("seed", static_cast<int>(demo.seed), 0, 2147483647));
  demo.dealerUser = args.required("dealer-user");
  demo.staffUser = args.required("staff-user");
  demo.machineIds = args.all("machine-id");
  if (demo.dealerUser == demo.staffUser) throw UsageError("Bayi ve personel kullanıcı adları farklı olmalıdır.");
  if (std::filesystem::exists(path)) {
    throw std::runtime_error("Veritabanı dosyası zaten var: " + path + " (mevcut veriler korunur)");
  }
  demo.dealerPassword = readPassword("Bayi şifresi: ", "Bayi");
  demo.staffPassword = readPassword("Personel şifresi: ", "Personel");
  try {
    Database db(path);
    generateDemo(db, demo);
  } catch (...) {
    // A half-filled database is of no use; the next init starts clean.
    std::error_code ec;
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path + suffix, ec);
    throw;
  }
  std::fprintf(stderr, "Demo veritabanı oluşturuldu: %s\n", path.c_str());
  return kExitOk;
}

int userPassword(const Arguments& args) {
  const std::string path = args.required("db");
  const std::string user = args.required("user");
  if (!std::filesystem::exists(path)) throw std::runtime_error("Veritabanı bulunamadı: " + path);
  std::string password = readPassword("Yeni şifre: ", "Kullanıcı");
  if (isatty(STDIN_FILENO) && readSecretLine("Yeni şifre (tekrar): ") != password) {
    throw std::runtime_error("Şifreler aynı değil; şifre değiştirilmedi.");
  }
  Database db(path);
  setUserPassword(db, user, password);
  std::fprintf(stderr, "Şifre değiştirildi: %s\n", user.c_str());
  return kExitOk;
}

int registerMachineCommand(const Arguments& args) {
  const std::string path = args.required("db");
  if (!std::filesystem::exists(path)) throw std::runtime_error("Veritabanı bulunamadı: " + path);
  Database db(path);
  const std::string user = args.required("user");
  const std::string machineId = args.required("machine-id");
  registerMachine(db, user, machineId);
  std::fprintf(stderr, "Bilgisayar kaydedildi: %s -> %s\n", machineId.c_str(), user.c_str());
  return kExitOk;
}

Database openExisting(const Arguments& args) {
  const std::string path = args.required("db");
  if (!std::filesystem::exists(path)) throw std::runtime_error("Veritabanı bulunamadı: " + path);
  return Database(path);
}

korvena::Bytes readPicture(const std::string& path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec) throw std::runtime_error("Resim dosyası okunamadı: " + path);
  if (size > 64u * 1024 * 1024) throw std::runtime_error("Resim dosyası çok büyük: " + path);
  std::ifstream in(path, std::ios::binary);
  korvena::Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.good() && !in.eof()) throw std::runtime_error("Resim dosyası okunamadı: " + path);
  return bytes;
}

bool flag(const Arguments& args, const std::string& name, bool fallback) {
  return args.integer(name, fallback ? 1 : 0, 0, 1) == 1;
}

int contentCommand(const std::string& command, int argc, char** argv) {
  if (command == "content") {
    Database db = openExisting(Arguments(argc, argv, 2, {"db"}));
    std::fprintf(stdout, "%s", describeContent(db).c_str());
    return kExitOk;
  }
  if (command == "screen-add") {
    const Arguments args(argc, argv, 2, {"db", "title", "picture", "action", "order", "opening", "announcement"});
    ScreenInput screen;
    screen.title = args.required("title");
    screen.picture = readPicture(args.required("picture"));
    screen.action = args.get("action").value_or("");
    screen.order = args.integer("order", 0, 0, 1000000);
    screen.opening = flag(args, "opening", true);
    screen.announcement = flag(args, "announcement", true);
    Database db = openExisting(args);
    std::fprintf(stderr, "Ekran eklendi: %d\n", addScreen(db, screen));
    return kExitOk;
  }
  if (command == "text-add") {
    const Arguments args(argc, argv, 2, {"db", "text", "order", "bold", "color"});
    Database db = openExisting(args);
    const int number = addScrollingText(db, args.required("text"), args.integer("order", 0, 0, 1000000),
                                        flag(args, "bold", false), args.get("color").value_or(""));
    std::fprintf(stderr, "Kayan yazı satırı eklendi: %d\n", number);
    return kExitOk;
  }
  if (command == "screen-remove" || command == "text-remove") {
    const Arguments args(argc, argv, 2, {"db", "id"});
    Database db = openExisting(args);
    args.required("id");
    const int number = args.integer("id", 0, 1, 2147483647);
    if (command == "screen-remove")
      removeScreen(db, number);
    else
      removeScrollingText(db, number);
    std::fprintf(stderr, "Silindi: %d\n", number);
    return kExitOk;
  }
  if (command == "banner-set") {
    const Arguments args(argc, argv, 2, {"db", "picture"});
    const korvena::Bytes gif = readPicture(args.required("picture"));
    Database db = openExisting(args);
    std::fprintf(stderr, "Banner değiştirildi: %d\n", setBanner(db, gif));
    return kExitOk;
  }
  if (command == "banner-remove") {
    Database db = openExisting(Arguments(argc, argv, 2, {"db"}));
    removeBanner(db);
    std::fprintf(stderr, "Banner kaldırıldı.\n");
    return kExitOk;
  }
  return -1;
}

int outboxCommand(const Arguments& args) {
  const std::string path = args.required("db");
  if (!std::filesystem::exists(path)) throw std::runtime_error("Veritabanı bulunamadı: " + path);
  Database db(path);
  if (args.get("done")) {
    const int id = args.integer("done", 0, 1, 2147483647);
    markOutboxDelivered(db, id);
    std::fprintf(stderr, "Kayıt %d gönderilmiş sayıldı.\n", id);
    return kExitOk;
  }
  if (args.get("id")) {
    std::fprintf(stdout, "%s", outboxText(db, args.integer("id", 0, 1, 2147483647)).c_str());
    return kExitOk;
  }
  const bool all = args.integer("all", 0, 0, 1) == 1;
  const auto entries = outboxEntries(db, !all);
  std::fprintf(stdout, "%-6s %-5s %-19s %-10s %-6s %-7s %-16s %-24s %s\n", "NO", "TÜR", "TARİH", "DURUM", "KARAR",
               "DENEME", "KULLANICI", "FİRMA", "BAŞLIK");
  for (const OutboxEntry& e : entries) {
    std::fprintf(stdout, "%-6d %-5s %-19s %-10s %-6s %-7d %-16s %-24s %s\n", e.sirano, e.tur.c_str(),
                 e.tarih.substr(0, 19).c_str(), e.durum.c_str(), e.karar.empty() ? "-" : e.karar.c_str(), e.deneme,
                 e.kullaniciadi.c_str(), e.firmaadi.c_str(), e.baslik.c_str());
    if (!e.sonHata.empty()) std::fprintf(stdout, "       son hata: %s\n", e.sonHata.c_str());
  }
  std::fflush(stdout);
  std::fprintf(stderr, "%zu kayıt.\n", entries.size());
  return kExitOk;
}

int acceptRequestCommand(const Arguments& args) {
  const std::string path = args.required("db");
  if (!std::filesystem::exists(path)) throw std::runtime_error("Veritabanı bulunamadı: " + path);
  Database db(path);
  std::optional<int> carino;
  if (args.get("carino")) carino = args.integer("carino", 0, 1, 2147483647);
  const AcceptedRequest done = acceptRequest(db, args.integer("id", 0, 1, 2147483647), carino);
  std::fprintf(stderr, done.created ? "Kullanıcı açıldı: %s\n" : "Şifre değiştirildi: %s\n", done.user.c_str());
  return kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "%s", kUsage);
    return kExitUsage;
  }
  const std::string command = argv[1];
  if (command == "--help" || command == "-h" || command == "help") {
    std::fprintf(stdout, "%s", kUsage);
    return kExitOk;
  }
  try {
    if (command == "serve") {
      return serve(Arguments(argc, argv, 2, {"db", "port", "bind", "cert", "key", "files", "version", "log", "keep-alive",
                                                "max-connections-per-address", "threads", "smtp-url", "smtp-from", "smtp-to",
                                                "smtp-user", "smtp-password-file", "smtp-ca", "smtp-starttls"}));
    }
    if (command == "init") {
      return init(Arguments(argc, argv, 2, {"db", "items", "seed", "dealer-user", "staff-user", "machine-id"}));
    }
    if (command == "user-password") return userPassword(Arguments(argc, argv, 2, {"db", "user"}));
    if (command == "register-machine") {
      return registerMachineCommand(Arguments(argc, argv, 2, {"db", "user", "machine-id"}));
    }
    if (const int code = contentCommand(command, argc, argv); code >= 0) return code;
    if (command == "outbox") return outboxCommand(Arguments(argc, argv, 2, {"db", "all", "id", "done"}));
    if (command == "accept-request") return acceptRequestCommand(Arguments(argc, argv, 2, {"db", "id", "carino"}));
    throw UsageError("Bilinmeyen komut: " + command);
  } catch (const UsageError& e) {
    std::fprintf(stderr, "Hata: %s\n\n%s", e.what(), kUsage);
    return kExitUsage;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Hata: %s\n", e.what());
    return kExitFailure;
  }
}
