// korvena-server: serves the order server and administers its database.
// Passwords are read from standard input (without echo on a terminal), never
// from the command line, where other users of the machine could see them.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <sqlite3.h>
#include <algorithm>
#include <cstdlib>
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

#include <boost/asio/ip/address.hpp>

#include "orderserver/demo/content.h"
#include "orderserver/demo/demo.h"
#include "orderserver/http/server.h"
#include "orderserver/integration/api_store.h"
#include "orderserver/integration/webhook.h"
#include "orderserver/integration/integration.h"
#include "orderserver/logline.h"
#include "orderserver/methods/mail_relay.h"
#include "orderserver/methods/requests.h"
#include "orderserver/printable.h"
#include "orderserver/storage/copy.h"
#include "orderserver/storage/database.h"
#include "orderserver/storage/settings.h"

namespace {

using namespace korvena::server;

// Exit codes: 0 on success, 1 when a command fails while running (any std::exception that reaches
// main), and 2 for a usage or configuration-line error. import also returns 3 when rows were
// skipped.
constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
// readPassword checks these bounds against the byte length of the line it read, after a trailing
// carriage return is removed. A 7-byte or a 257-byte password is refused before any database is
// opened.
constexpr std::size_t kMinPasswordLength = 8;
constexpr std::size_t kMaxPasswordLength = 256;

#ifndef KORVENA_VERSION
// A build may pass the version string as a preprocessor definition. Without one, the literal "0"
// is joined into the --version output and the startup log line by string-literal concatenation.
#define KORVENA_VERSION "0"
#endif

// The full help text, which is also the source of each command's own help. commandUsage finds a
// command's paragraph by looking for lines that start with two spaces and the program name. A new
// command must start its paragraph that way, and its continuation lines must be indented further.
const char* kUsage =
    "Kullanım:\n"
    "  korvena-server --version | --help\n"
    "      Programın sürümünü ya da bu yardımı yazar. KOMUT --help: o komutun yardımı.\n"
    "  korvena-server serve [--config DOSYA] --db DOSYA [--port 9090] [--bind 127.0.0.1] [--cert PEM --key PEM]\n"
    "                       [--files KLASÖR] [--documents KLASÖR] [--log DOSYA] [--keep-alive SANİYE]\n"
    "                       [--max-connections-per-address N] [--max-connections N] [--threads N]\n"
    "                       [--trusted-proxy ADRES,...] [--index-dir KLASÖR] [--order-spool KLASÖR]\n"
    "                       [--smtp-url smtp://SUNUCU:587 --smtp-from ADRES --smtp-to ADRES\n"
    "                        [--smtp-user KULLANICI --smtp-password-file DOSYA] [--smtp-ca PEM]\n"
    "                        [--smtp-starttls 1|0]]\n"
    "                       [--webhook-retry-base SANİYE] [--webhook-attempts N] [--webhook-timeout SANİYE]\n"
    "                       [--webhook-ca PEM] [--webhook-keep-days GÜN]\n"
    "      Sipariş sunucusunu çalıştırır (Ctrl+C ile durur). --db: SQLite veritabanı dosyası\n"
    "      ya da postgresql://KULLANICI@SUNUCU:5432/VERITABANI (birden çok sunucu aynı\n"
    "      PostgreSQL veritabanında birlikte çalışır; diskteki belgeler için --documents\n"
    "      verilmelidir). Bütün komutların --db'si böyledir. --files: güncelleme dosyalarının\n"
    "      klasörü (KorvenaSetup.exe, korvena.deb ve imzaları .sig; /exe/ ve /deb/ altında\n"
    "      verilir); --documents: diskte tutulan belgelerin klasörü (veritabanının yanındaki\n"
    "      belgeler/; bunun dışındaki dosyalar verilmez); --log: günlük dosyası (SIGHUP ile\n"
    "      yeniden açılır; verilmezse standart hata); --keep-alive: boştaki bağlantının\n"
    "      bekletildiği süre (5); --max-connections-per-address: bir adresten açık\n"
    "      bağlantı sınırı (256); --max-connections: toplam açık bağlantı sınırı (8000;\n"
    "      aşılınca en uzun süredir boşta bekleyen bağlantı kapatılır); --threads: çağrıları\n"
    "      işleyen iş parçacıkları\n"
    "      (0: çekirdek başına iki); --trusted-proxy: önündeki vekil sunucuların adresleri\n"
    "      (virgülle); onlardan gelen çağrılarda arayanın adresi X-Forwarded-For'un son\n"
    "      adresidir (giriş ve sayfa sınırları bayileri sayar); --index-dir: stok arama\n"
    "      dizini dosyasının klasörü (dosya veritabanı adresinden adlandırılır; verilmezse\n"
    "      SQLite dosyasının yanında DOSYA.arama-dizini, PostgreSQL'de dosya tutulmaz ve\n"
    "      dizin her açılışta kurulur). --order-spool: her yeni sipariş bu klasöre kendi dosyası\n"
    "      olarak yazılır (siparis-NO.json; önce geçici adla yazılıp diske işlenir, sonra adı\n"
    "      verilir). --smtp-url: bayilerin istek ve maillerinin gönderileceği\n"
    "      SMTP aktarıcısı (smtps:// TLS; smtp:// STARTTLS zorunlu, --smtp-starttls 0 ile\n"
    "      kapatılır); verilmezse mailler kutuda bekler (korvena-server outbox).\n"
    "      --webhook-retry-base: teslim edilemeyen webhook'un ilk bekleme süresi (30; her\n"
    "      denemede iki katı, en çok bir saat); --webhook-attempts: deneme sayısı (10);\n"
    "      --webhook-timeout: bir denemenin süre sınırı (15); --webhook-ca: https://\n"
    "      webhook adresleri için güvenilen sertifikalar (verilmezse sistemin);\n"
    "      --webhook-keep-days: teslim edilmiş, bırakılmış ya da iptal olmuş webhook\n"
    "      olaylarının denemeleriyle saklandığı gün sayısı (30; 0: hep saklanır).\n"
    "      --config: \"anahtar = değer\" satırlarıyla yapılandırma dosyası (anahtarlar\n"
    "      seçeneklerin adları: db, port, smtp-url, ...; # ile başlayan satır açıklamadır);\n"
    "      verilmezse varsa /etc/korvena/korvena-server.conf okunur. Komut satırındaki\n"
    "      seçenek dosyadakinin önüne geçer. Dosyada da yoksa: KORVENA_DB (veritabanı)\n"
    "      ve KORVENA_SMTP_PASSWORD_FILE (SMTP şifre dosyası) ortam değişkenleri.\n"
    "  korvena-server program-version --db DOSYA [--set N]\n"
    "      Programlara sunulan program sürümünü yazar; --set ile değiştirir. Daha yüksek\n"
    "      bir sürüm, girişte programları güncellemeye yönlendirir.\n"
    "  korvena-server backup --db DOSYA --to YEDEK\n"
    "      Veritabanının tutarlı bir yedeğini alır (sunucu çalışırken de). YEDEK dosyası\n"
    "      varsa üzerine yazılmaz; yedek alındıktan sonra bütünlüğü denetlenir.\n"
    "  korvena-server copy --from DOSYA --to postgresql://KULLANICI@SUNUCU/VERITABANI\n"
    "      SQLite veritabanını boş bir PostgreSQL veritabanına aktarır (tek işlemde;\n"
    "      sonunda her tablonun kayıt sayısı ve tutarları iki tarafta denetlenir).\n"
    "  korvena-server init --db DOSYA [--items N] [--seed S] --dealer-user KULLANICI\n"
    "                      --staff-user KULLANICI [--machine-id KIMLIK ...]\n"
    "      Yeni bir demo veritabanı oluşturur. Şifreler standart girdiden okunur:\n"
    "      ilk satır bayi, ikinci satır personel şifresi. Tek --machine-id iki\n"
    "      kullanıcıya da kaydedilir; iki tane verilirse ilki bayinin, ikincisi personelin.\n"
    "  korvena-server import --db DOSYA TÜR VERİ_DOSYASI [--format csv|xlsx|jsonl] [--dry-run] [--snapshot]\n"
    "                        [--skip-bad] [--batch-rows N]\n"
    "      Arka ofisin verisini aktarır. TÜR: stock, accounts, conditions, staff, users, machines,\n"
    "      movements, invoices, invoice-lines, collections, card-payments, documents, cargo,\n"
    "      order-states, order-lines (Türkçe adları da olur: stok, cari, kosul, ...). Dosya CSV\n"
    "      (UTF-8 ya da Windows-1254; ; , ya da sekme ile ayrılmış), XLSX ya da JSON Lines;\n"
    "      sütun adları docs/integration.md'dedir (import --describe hepsini yazar). Önce bütün\n"
    "      dosya denetlenir; hatalı satır varsa hiçbir şey yazılmaz (--skip-bad: hatalılar atlanır\n"
    "      ve listelenir). --dry-run: yalnızca denetler ve sayar; --snapshot: dosyada olmayanlar\n"
    "      pasif yapılır; --batch-rows N: N satırlık işlemlerle yazar (varsayılan: tek işlem).\n"
    "      Çıkış kodu: 0 tamam, 1 hiçbir şey yazılmadı ya da yarıda kaldı, 3 satır atlandı.\n"
    "  korvena-server export orders --db DOSYA --after AKISNO [--format csv|xlsx|jsonl] [--to DOSYA]\n"
    "                        [--limit N]\n"
    "      AKISNO'dan sonra gelen ya da durumu değişen siparişleri satırlarıyla yazar (akış\n"
    "      sırasıyla; her sipariş bir kez). Son akış numarası standart hataya yazılır: bir sonraki\n"
    "      çağrı --after ile ondan devam eder. --to verilmezse standart çıktıya (xlsx'te gerekli).\n"
    "  korvena-server integration-key --db DOSYA --name AD --scopes YETKI,...\n"
    "  korvena-server integration-key --db DOSYA --revoke AD | --list\n"
    "  korvena-server integration-key --db DOSYA --webhook AD --webhook-url URL | --webhook-off AD\n"
    "  korvena-server integration-key --db DOSYA --webhook-events [--order SIPARISNO]\n"
    "      Arka ofisin /api/v1/ için anahtarını yapar ve bir kez yazar (yalnızca özeti saklanır),\n"
    "      iptal eder ya da anahtarları listeler. Yetkiler: catalogue:write, accounts:write,\n"
    "      documents:write, orders:read, orders:write. --webhook: her yeni sipariş anahtarın\n"
    "      webhook adresine imzalı olarak gönderilir (http:// ya da https://; anahtarın\n"
    "      orders:read yetkisi olmalı); imza sırrı bir kez yazılır. --webhook-off: kaldırır.\n"
    "      --webhook-events: son webhook olayları ve denemeleri.\n"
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
    "  korvena-server accept-request --db DOSYA --id N [--carino N] [--user KULLANICI]\n"
    "      Yeni kullanıcı veya şifre değiştirme isteğini kabul eder: kullanıcı yoksa\n"
    "      --carino carisine bayi olarak açılır, varsa şifresi istekteki şifre olur.\n"
    "      Şifre kimseye gösterilmez; istekte yalnızca özeti saklanır. Web istek\n"
    "      formundan gelen istekte (şifresiz) bilgisayar, formdaki ya da --user ile\n"
    "      verilen kullanıcıya kaydedilir; kullanıcı yoksa şifresiz açılır (şifresi\n"
    "      user-password ile verilir).\n";

// Thrown for a malformed command line. main catches it, prints the message and then the command's
// usage paragraph (or all of kUsage when there is none), and exits with 2.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};
// A line of the configuration file that is refused: its message names the
// file and the line, and is reported alone (the usage would not help).
struct ConfigLineError : UsageError {
  using UsageError::UsageError;
};

// --name value pairs; a name given twice keeps every value in order.
class Arguments {
 public:
  // Parses argv from index `first` as strict "--name value" pairs. Every token must start with
  // "--", must be in `known`, and must be followed by a value, even a value that itself starts
  // with "--". For example, "--db x --port" fails on the missing value, while "--db --port" stores
  // "--port" as the db value.
  Arguments(int argc, char** argv, int first, const std::vector<std::string>& known) {
    for (int i = first; i < argc; ++i) {
      std::string name = argv[i];
      if (name.rfind("--", 0) != 0) throw UsageError("Beklenmeyen bağımsız değişken: " + name);
      name = name.substr(2);
      if (std::find(known.begin(), known.end(), name) == known.end()) {
        throw UsageError("Bilinmeyen seçenek: --" + name);
      }
      if (i + 1 >= argc) throw UsageError("--" + name + " için bir değer gerekli.");
      // A repeated name is appended, not replaced. get() refuses it later, while all() returns
      // every value in command-line order, as init does for --machine-id.
      values_[name].push_back(argv[++i]);
    }
  }
  // Fills in a value not given on the command line (from the configuration
  // file or the environment); `origin` names where it came from in messages.
  void setDefault(const std::string& name, const std::string& value, const std::string& origin) {
    // A command-line value always wins. readServeConfig runs before the environment loop in
    // serveArguments, so the file also beats the environment: command line, then file, then
    // environment.
    if (values_.count(name)) return;
    values_[name].push_back(value);
    // Only defaulted values get an origin. This lets where() and fail() tell a value from the file
    // or the environment apart from one typed as a flag.
    origins_[name] = origin;
  }
  std::optional<std::string> get(const std::string& name) const {
    auto it = values_.find(name);
    if (it == values_.end()) return std::nullopt;
    // A name given twice is refused here, on its first read, not while parsing. Options meant to
    // repeat are read through all() instead.
    if (it->second.size() > 1) throw UsageError("--" + name + " bir kez verilmelidir.");
    return it->second.front();
  }
  std::string required(const std::string& name) const {
    auto v = get(name);
    // An empty value counts as missing, so "--db ''" is reported the same way as an absent --db.
    // When the value came from a file or environment variable, the message names that origin
    // instead of the flag.
    if (!v || v->empty()) fail(name, where(name) + " gerekli.");
    return *v;
  }
  // A refused value: a line of the configuration file when it came from there.
  [[noreturn]] void fail(const std::string& name, const std::string& message) const {
    // The origin of a configuration-file value contains " satır ", because readServeConfig labels
    // it "<path> satır <n> (<key>)"; environment origins do not. A bad environment value therefore
    // raises a plain UsageError, which prints the usage, while a bad file value gets the bare
    // message.
    if (origins_.count(name) && origins_.at(name).find(" satır ") != std::string::npos) {
      throw ConfigLineError(message);
    }
    throw UsageError(message);
  }
  // "--name", or the configuration file's line that gave the value.
  std::string where(const std::string& name) const {
    auto it = origins_.find(name);
    return it == origins_.end() ? "--" + name : it->second;
  }
  std::vector<std::string> all(const std::string& name) const {
    auto it = values_.find(name);
    return it == values_.end() ? std::vector<std::string>{} : it->second;
  }
  // Reads an optional integer in [low, high] and returns `fallback` when the option is absent; the
  // fallback itself is not range-checked. The whole string must be consumed: for "12x", stoll
  // stops after 2 of 3 characters and the value is refused. "99999999999" parses as long long and
  // then fails the range test, so it never overflows int.
  int integer(const std::string& name, int fallback, int low, int high) const {
    auto v = get(name);
    if (!v) return fallback;
    try {
      std::size_t used = 0;
      // stoll skips leading whitespace and accepts a sign, so " 42" and "+42" pass. Since `used`
      // must equal the size, any trailing text fails.
      long long n = std::stoll(*v, &used);
      if (used != v->size() || n < low || n > high) throw std::out_of_range(name);
      return static_cast<int>(n);
    } catch (const std::logic_error&) {
      fail(name, where(name) + " " + std::to_string(low) + " ile " + std::to_string(high) +
                     " arasında bir tam sayı olmalıdır.");
    }
  }

 private:
  // Values keyed by option name without the leading dashes, each with every value in the order
  // given.
  std::map<std::string, std::vector<std::string>> values_;
  // Where a defaulted value came from: a configuration-file line label or an environment
  // variable's name.
  std::map<std::string, std::string> origins_;
};

// Read only when --config is absent and this file exists. A missing default file is not an error;
// a missing --config file is.
const char* kDefaultConfig = "/etc/korvena/korvena-server.conf";

// The option names serve accepts, and the only keys the configuration file may use. A new serve
// option must be added here, or neither the flag nor the key will be accepted. "config" and
// "version" are added for the command line only.
const std::vector<std::string> kServeKeys{"db",        "port",      "bind",      "cert",
                                          "key",       "files",     "documents", "log",       "keep-alive",
                                          "max-connections-per-address",         "max-connections",
                                          "threads",   "trusted-proxy",
                                          "index-dir", "order-spool",
                                          "smtp-url",  "smtp-from", "smtp-to",   "smtp-user",
                                          "smtp-password-file",     "smtp-ca",   "smtp-starttls",
                                          "webhook-retry-base",     "webhook-attempts", "webhook-timeout",
                                          "webhook-ca",             "webhook-keep-days"};

// Strips spaces, tabs and carriage returns at both ends, so a CRLF file reads like an LF one. For
// example, "  db = x\r" becomes "db = x"; an all-blank string yields "".
std::string trimmed(const std::string& s) {
  const auto first = s.find_first_not_of(" \t\r");
  if (first == std::string::npos) return "";
  return s.substr(first, s.find_last_not_of(" \t\r") + 1 - first);
}

// The serve configuration file: "key = value" lines with the flags' names as
// keys, '#' comment lines and empty lines. Values given on the command line
// win; a key twice, an unknown key or a line without '=' is refused with its
// line number.
void readServeConfig(const std::string& path, Arguments& args) {
  std::ifstream in(path);
  // A file that cannot be opened is a runtime error (exit 1), not a usage error.
  if (!in) throw std::runtime_error("Yapılandırma dosyası açılamadı: " + path);
  // Maps each key to the line number that first gave it, so that a repeat can name both lines.
  std::map<std::string, int> seen;
  std::string line;
  // Numbering starts at 1 and counts blank and comment lines too, so the reported numbers match an
  // editor's.
  for (int number = 1; std::getline(in, line); ++number) {
    const std::string text = trimmed(line);
    if (text.empty() || text.front() == '#') continue;
    const std::string at = path + " satır " + std::to_string(number);
    const auto eq = text.find('=');
    if (eq == std::string::npos) throw ConfigLineError(at + ": \"anahtar = değer\" biçiminde olmalıdır.");
    const std::string key = trimmed(text.substr(0, eq));
    const std::string value = trimmed(text.substr(eq + 1));
    if (std::find(kServeKeys.begin(), kServeKeys.end(), key) == kServeKeys.end()) {
      throw ConfigLineError(at + ": bilinmeyen anahtar \"" + key + "\".");
    }
    // Checked before the empty-value test, so a repeated key is reported even when its second
    // value is empty.
    if (auto it = seen.find(key); it != seen.end()) {
      throw ConfigLineError(at + ": \"" + key + "\" anahtarı " + std::to_string(it->second) +
                       ". satırda da verilmiş.");
    }
    seen[key] = number;
    if (value.empty()) throw ConfigLineError(at + ": \"" + key + "\" için bir değer gerekli.");
    // setDefault ignores the value when the flag was given on the command line. The line has still
    // been validated above, so a bad line fails even when the command line would override it.
    args.setDefault(key, value, at + " (" + key + ")");
  }
}

// Command line, then the configuration file (--config, or the default one
// when it exists), then the environment: KORVENA_DB, KORVENA_SMTP_PASSWORD_FILE.
Arguments serveArguments(int argc, char** argv) {
  // Only serve reads a configuration file and the environment; the other commands take flags
  // alone.
  std::vector<std::string> known = kServeKeys;
  known.push_back("config");
  known.push_back("version");
  Arguments args(argc, argv, 2, known);
  // An explicit --config turns off the default file. "--config ''" is refused rather than falling
  // back to the default.
  if (auto config = args.get("config")) {
    if (config->empty()) throw UsageError("--config için bir dosya gerekli.");
    readServeConfig(*config, args);
  } else if (std::filesystem::exists(kDefaultConfig)) {
    readServeConfig(kDefaultConfig, args);
  }
  // Environment variables come last and fill only names that are still unset. An empty variable is
  // treated as unset.
  for (const auto& [name, variable] : {std::pair<std::string, const char*>{"db", "KORVENA_DB"},
                                       {"smtp-password-file", "KORVENA_SMTP_PASSWORD_FILE"}}) {
    const char* value = std::getenv(variable);
    if (value && *value) args.setDefault(name, value, std::string(variable) + " ortam değişkeni");
  }
  return args;
}

// One line of standard input; on a terminal the prompt is shown and the typing
// is not echoed.
std::string readSecretLine(const std::string& prompt) {
  // Echo is switched off only when standard input is a terminal. Piped input (for example, init's
  // two lines) is read as is, with no prompt.
  const bool terminal = isatty(STDIN_FILENO);
  termios saved{};
  if (terminal) {
    std::fprintf(stderr, "%s", prompt.c_str());
    std::fflush(stderr);
    // The original terminal settings are saved and restored after the line is read, even when
    // getline fails. The newline printed afterwards moves past the prompt, since the Enter key was
    // not echoed.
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
  // End of input before any line means no password was given. An empty line is returned as "", and
  // readPassword then refuses it by length.
  if (!got) throw std::runtime_error("Şifre okunamadı (standart girdi boş).");
  // Drops a carriage return left by a CRLF line, so a password piped from a CRLF file does not
  // carry it.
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

// Where the log lines go: a file (appended to; reopened on SIGHUP, so that a
// rotated file is let go) or standard error.
class LogSink {
 public:
  // An empty path means standard error. A non-empty path must open now, so serve fails at startup
  // rather than running without its log.
  explicit LogSink(std::string path) : path_(std::move(path)) {
    if (path_.empty()) return;
    file_ = open();
    if (!file_) throw std::runtime_error("Günlük dosyası açılamadı: " + path_);
  }
  ~LogSink() {
    if (file_) std::fclose(file_);
  }
  LogSink(const LogSink&) = delete;
  LogSink& operator=(const LogSink&) = delete;

  // The mutex serializes writers from the server, relay and spooler threads and keeps reopen()
  // from swapping file_ during a write. Each line is flushed at once, so the file stays current.
  void write(const std::string& line) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::FILE* out = file_ ? file_ : stderr;
    std::fprintf(out, "%s\n", line.c_str());
    std::fflush(out);
  }
  // Keeps the old file when the new one cannot be opened, and says so in it.
  void reopen() {
    // With no path there is nothing to reopen; standard error is left alone.
    if (path_.empty()) return;
    // The new file is opened before the lock is taken, so writers wait only for the swap. When the
    // open fails the old file stays in use, which is why file_ is never null inside this method.
    std::FILE* fresh = open();
    std::lock_guard<std::mutex> lock(mutex_);
    if (!fresh) {
      std::fprintf(file_, "%s\n", logLine(LogLevel::Error, "günlük dosyası yeniden açılamadı: " + path_).c_str());
      std::fflush(file_);
      return;
    }
    std::fclose(file_);
    file_ = fresh;
    std::fprintf(file_, "%s\n", logLine(LogLevel::Info, "günlük dosyası yeniden açıldı").c_str());
    std::fflush(file_);
  }

 private:
  std::FILE* open() const {
    // O_APPEND puts each write at the end even when other processes append to the same file.
    // O_CLOEXEC keeps the descriptor out of child processes. Mode 0640 applies only when the file
    // is created, less the umask.
    const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0640);
    if (fd < 0) return nullptr;
    std::FILE* f = fdopen(fd, "a");
    // When fdopen fails the descriptor would stay open, so it is closed here and null is returned.
    if (!f) ::close(fd);
    return f;
  }

  std::string path_;
  std::FILE* file_ = nullptr;
  std::mutex mutex_;
};

// A SQLite file that is not there (a PostgreSQL database reports for itself
// when it cannot be reached).
bool databaseMissing(const std::string& address) {
  // PostgreSQL addresses are never checked here. A SQLite path counts as missing when no file
  // exists under that name.
  return !isPostgresAddress(address) && !std::filesystem::exists(address);
}

// Runs the server until SIGINT or SIGTERM. It reads and checks every option, blocks the signals
// before any thread starts, starts the mail relay and order spooler around the server, and stops
// them after run() returns. Webhook settings reach the server through `options`.
int serve(const Arguments& args) {
  ServerOptions options;
  // Required: with no db from the command line, the file or the environment, serve stops here.
  options.databasePath = args.required("db");
  options.port = args.integer("port", 9090, 0, 65535);
  options.bindAddress = args.get("bind").value_or("127.0.0.1");
  options.certFile = args.get("cert").value_or("");
  options.keyFile = args.get("key").value_or("");
  options.filesDir = args.get("files").value_or("");
  // Beside a database file by default; with PostgreSQL only where given.
  options.documentsDir = args.get("documents").value_or(
      isPostgresAddress(options.databasePath)
          ? std::string()
          : (std::filesystem::absolute(options.databasePath).parent_path() / "belgeler").string());
  options.indexDir = args.get("index-dir").value_or("");
  // These fallbacks are ServerOptions' own initial values, so a default stated in the help text is
  // set there, not here.
  options.keepAliveSeconds = args.integer("keep-alive", options.keepAliveSeconds, 1, 3600);
  options.maxConnectionsPerAddress =
      args.integer("max-connections-per-address", options.maxConnectionsPerAddress, 1, 100000);
  options.maxConnections = args.integer("max-connections", options.maxConnections, 16, 1000000);
  options.handlerThreads = args.integer("threads", options.handlerThreads, 0, 256);
  // Seconds on the command line, milliseconds inside: "--webhook-retry-base 30" gives 30000 ms,
  // with at most 3600 s. The multiplication is done in long long, so it cannot overflow int.
  options.webhookRetryBaseMs = 1000LL * args.integer("webhook-retry-base", 30, 1, 3600);
  options.webhookMaxAttempts = args.integer("webhook-attempts", options.webhookMaxAttempts, 1, 100);
  options.webhookTimeoutSeconds = args.integer("webhook-timeout", options.webhookTimeoutSeconds, 1, 300);
  options.webhookCaFile = args.get("webhook-ca").value_or("");
  options.webhookKeepDays = args.integer("webhook-keep-days", options.webhookKeepDays, 0, 3650);
  if (const auto proxies = args.get("trusted-proxy")) {
    std::size_t at = 0;
    while (at <= proxies->size()) {
      const std::size_t comma = std::min(proxies->find(',', at), proxies->size());
      const std::string one = trimmed(proxies->substr(at, comma - at));
      boost::system::error_code ec;
      const auto address = boost::asio::ip::make_address(one, ec);
      if (ec) args.fail("trusted-proxy", args.where("trusted-proxy") + ": geçersiz adres: " + one);
      // Stored in Boost's canonical text form, so "::0001" and "::1" become the same address.
      options.trustedProxies.push_back(address.to_string());
      at = comma + 1;
    }
  }
  // A certificate and key must come together; a lone one is a usage error.
  if (options.certFile.empty() != options.keyFile.empty()) {
    throw UsageError("--cert ve --key birlikte verilmelidir.");
  }
  // Checked before logging and signal handling are set up, so a missing file is reported on
  // standard error with exit code 1.
  if (databaseMissing(options.databasePath)) {
    throw std::runtime_error("Veritabanı bulunamadı: " + options.databasePath +
                             " (önce 'korvena-server init' ile oluşturunuz)");
  }
  // "version" is accepted as an option name only so that this message can be shown.
  if (args.get("version")) {
    throw UsageError(
        "serve --version artık kullanılmaz: programlara sunulan sürüm 'korvena-server program-version --db DOSYA "
        "--set N' ile ayarlanır ve sunucu yeniden başlatıldığında da aynı kalır.");
  }
  // The log opens before any thread runs. The lambda captures `sink` by reference, which works
  // because sink outlives the server, relay and spooler: all of them stop before serve returns.
  LogSink sink(args.get("log").value_or(""));
  options.log = [&sink](const std::string& line) { sink.write(line); };

  // SIGINT/SIGTERM are taken by a waiting thread, which stops the server;
  // SIGHUP reopens the log file (after it was rotated).
  sigset_t signals;
  // These signals are blocked in this thread before any other thread is created. Every later
  // thread inherits the mask, so the signals arrive only through sigwait in the waiter, not
  // through default actions that would end the process.
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  // Every open connection is a descriptor: allow as many as the system lets us.
  rlimit files{};
  // Raises the soft descriptor limit to the hard limit. A failure is ignored, and the server then
  // runs under the lower limit.
  if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
  }

  std::unique_ptr<MailRelay> relay;
  // The relay is built only when --smtp-url is given. The other smtp options are read only inside
  // this branch.
  if (auto url = args.get("smtp-url")) {
    MailRelaySettings mail;
    mail.url = *url;
    mail.from = args.get("smtp-from").value_or("");
    mail.to = args.get("smtp-to").value_or("");
    mail.user = args.get("smtp-user").value_or("");
    mail.caFile = args.get("smtp-ca").value_or("");
    // STARTTLS is required by default; only "--smtp-starttls 0" turns it off.
    mail.requireStartTls = args.integer("smtp-starttls", 1, 0, 1) == 1;
    if (auto file = args.get("smtp-password-file")) {
      // Only the first line of the file, up to 511 bytes, is the password, with its trailing
      // newline and carriage returns removed. A file with no readable line leaves the password
      // empty.
      std::FILE* f = std::fopen(file->c_str(), "r");
      if (!f) throw std::runtime_error("SMTP şifre dosyası açılamadı: " + *file);
      char line[512] = {};
      if (std::fgets(line, sizeof line, f)) mail.password = line;
      std::fclose(f);
      while (!mail.password.empty() && (mail.password.back() == '\n' || mail.password.back() == '\r'))
        mail.password.pop_back();
    }
    // checkMailRelaySettings returns an empty string for acceptable settings and a reason
    // otherwise; the reason is reported as a usage error.
    if (const std::string problem = checkMailRelaySettings(mail); !problem.empty()) throw UsageError(problem);
    // The relay receives the database address, not the server's connection, along with the shared
    // log callback.
    relay = std::make_unique<MailRelay>(options.databasePath, mail, options.log);
  }

  std::unique_ptr<integration::OrderSpooler> spool;
  if (auto dir = args.get("order-spool")) {
    // The spool directory must already exist; it is not created.
    if (!std::filesystem::is_directory(*dir)) throw UsageError("--order-spool: klasör bulunamadı: " + *dir);
    // The spooler reports through a (warning, text) callback. This adapter turns each report into
    // a log line with the matching level.
    spool = std::make_unique<integration::OrderSpooler>(
        options.databasePath, *dir, [log = options.log](bool warning, const std::string& line) {
          log(logLine(warning ? LogLevel::Warning : LogLevel::Info, line));
        });
  }

  // bind() comes first, so a port already in use fails before the relay and spooler threads start.
  OrderServer server(options);
  server.bind();
  if (relay) relay->start();
  if (spool) spool->start();
  // Waits for the blocked signals. Each SIGHUP reopens the log and the loop goes on waiting;
  // SIGINT or SIGTERM ends the loop and calls server.stop(), which makes run() below return.
  std::thread waiter([&] {
    for (;;) {
      int received = 0;
      sigwait(&signals, &received);
      if (received != SIGHUP) break;
      sink.reopen();
    }
    server.stop();
  });
  sink.write(logLine(LogLevel::Info, std::string("Sipariş sunucusu ") + (server.https() ? "https" : "http") + "://" +
                                         options.bindAddress + ":" + std::to_string(server.port()) +
                                         " adresinde çalışıyor (sürüm " KORVENA_VERSION ")."));
  // Blocks this thread until server.stop() is called or listening fails.
  server.run();
  // run() also returns when listening fails; wake the waiting thread then.
  pthread_kill(waiter.native_handle(), SIGTERM);
  waiter.join();
  // The relay and spooler stop only after the waiter has been joined, and before `sink` goes out
  // of scope.
  if (relay) relay->stop();
  if (spool) spool->stop();
  sink.write(logLine(LogLevel::Info, "Sipariş sunucusu durdu."));
  return kExitOk;
}

// Creates a demo database. Every option and the target are checked before the passwords are asked
// for, so a typo in an option does not cost the typing.
int init(const Arguments& args) {
  DemoOptions demo;
  const std::string path = args.required("db");
  demo.stockItems = args.integer("items", demo.stockItems, 1, 1000000);
  // The seed is read as an int in 0..2147483647 and then widened to uint32.
  demo.seed = static_cast<std::uint32_t>(args.integer("seed", static_cast<int>(demo.seed), 0, 2147483647));
  demo.dealerUser = args.required("dealer-user");
  demo.staffUser = args.required("staff-user");
  // Takes zero, one or more IDs in command-line order. A single ID is duplicated so both users get
  // it; with two, the first is the dealer's and the second the staff user's.
  demo.machineIds = args.all("machine-id");
  // One computer (the administrator's): both users sign in on it.
  if (demo.machineIds.size() == 1) demo.machineIds.push_back(demo.machineIds.front());
  if (demo.dealerUser == demo.staffUser) throw UsageError("Bayi ve personel kullanıcı adları farklı olmalıdır.");
  // An existing SQLite file is refused, so nothing is overwritten. A PostgreSQL address is not
  // checked here.
  const bool file = !isPostgresAddress(path);
  if (file && std::filesystem::exists(path)) {
    throw std::runtime_error("Veritabanı dosyası zaten var: " + path + " (mevcut veriler korunur)");
  }
  // Dealer first, then staff: piped input must give the two lines in this order.
  demo.dealerPassword = readPassword("Bayi şifresi: ", "Bayi");
  demo.staffPassword = readPassword("Personel şifresi: ", "Personel");
  try {
    Database db(path);
    generateDemo(db, demo);
  } catch (...) {
    // A half-filled file is of no use; the next init starts clean (on
    // PostgreSQL the demo data are one transaction, rolled back).
    std::error_code ec;
    if (file) {
      // Removes the database file and its -wal and -shm companions. Errors are collected in `ec`
      // and ignored (for example, a file that was never made). The exception is then rethrown, so
      // main reports it.
      for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path + suffix, ec);
    }
    throw;
  }
  std::fprintf(stderr, "Demo veritabanı oluşturuldu: %s\n", displayAddress(path).c_str());
  return kExitOk;
}

int userPassword(const Arguments& args) {
  const std::string path = args.required("db");
  const std::string user = args.required("user");
  if (databaseMissing(path)) throw std::runtime_error("Veritabanı bulunamadı: " + displayAddress(path));
  std::string password = readPassword("Yeni şifre: ", "Kullanıcı");
  // Asks for the password a second time only on a terminal; piped input gives it once.
  if (isatty(STDIN_FILENO) && readSecretLine("Yeni şifre (tekrar): ") != password) {
    throw std::runtime_error("Şifreler aynı değil; şifre değiştirilmedi.");
  }
  // The database is opened only after the password has been read and confirmed.
  Database db(path);
  setUserPassword(db, user, password);
  std::fprintf(stderr, "Şifre değiştirildi: %s\n", user.c_str());
  return kExitOk;
}

int registerMachineCommand(const Arguments& args) {
  const std::string path = args.required("db");
  if (databaseMissing(path)) throw std::runtime_error("Veritabanı bulunamadı: " + displayAddress(path));
  Database db(path);
  const std::string user = args.required("user");
  const std::string machineId = args.required("machine-id");
  registerMachine(db, user, machineId);
  std::fprintf(stderr, "Bilgisayar kaydedildi: %s -> %s\n", machineId.c_str(), user.c_str());
  return kExitOk;
}

// Shared by the commands that need an existing database. It returns a prvalue, so C++17's
// guaranteed copy elision builds the Database directly in the caller's variable.
Database openExisting(const Arguments& args) {
  const std::string path = args.required("db");
  if (databaseMissing(path)) throw std::runtime_error("Veritabanı bulunamadı: " + displayAddress(path));
  return Database(path);
}

// Reads a whole file into memory. The size is checked first, so a file over 64 MiB is refused
// before any read.
korvena::Bytes readPicture(const std::string& path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec) throw std::runtime_error("Resim dosyası okunamadı: " + path);
  if (size > 64u * 1024 * 1024) throw std::runtime_error("Resim dosyası çok büyük: " + path);
  std::ifstream in(path, std::ios::binary);
  korvena::Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Passes when the stream is still good or has reached end of file; any other state counts as a
  // read error.
  if (!in.good() && !in.eof()) throw std::runtime_error("Resim dosyası okunamadı: " + path);
  return bytes;
}

// Reads a 0/1 option as a bool; any other value is a usage error.
bool flag(const Arguments& args, const std::string& name, bool fallback) {
  return args.integer(name, fallback ? 1 : 0, 0, 1) == 1;
}

// Handles the six content-editing commands and returns -1 for any other command, so main goes on
// matching. Each branch builds its own Arguments with the options that command accepts.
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
    // The picture is read before the database is opened, so an unreadable file fails without
    // touching the database.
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
    // Called first so that a missing --id gives the "required" message. Without it, integer()
    // would quietly return its fallback 0, since the range check applies only to given values.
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

// With --done, marks one entry as delivered; with --id, prints one entry's text; otherwise lists
// entries. --done is checked first, so it wins when both are given.
int outboxCommand(const Arguments& args) {
  const std::string path = args.required("db");
  if (databaseMissing(path)) throw std::runtime_error("Veritabanı bulunamadı: " + displayAddress(path));
  Database db(path);
  if (args.get("done")) {
    const int id = args.integer("done", 0, 1, 2147483647);
    markOutboxDelivered(db, id);
    std::fprintf(stderr, "Kayıt %d gönderilmiş sayıldı.\n", id);
    return kExitOk;
  }
  if (args.get("id")) {
    std::fprintf(stdout, "%s", printableText(outboxText(db, args.integer("id", 0, 1, 2147483647)), true).c_str());
    return kExitOk;
  }
  const bool all = args.integer("all", 0, 0, 1) == 1;
  // Without --all 1, only pending entries are listed (the argument is true for the default
  // listing).
  const auto entries = outboxEntries(db, !all);
  std::fprintf(stdout, "%-6s %-5s %-19s %-10s %-6s %-7s %-16s %-24s %s\n", "NO", "TÜR", "TARİH", "DURUM", "KARAR",
               "DENEME", "KULLANICI", "FİRMA", "BAŞLIK");
  // Every stored text of a row escaped: a row is one line, whatever was sent.
  for (const OutboxEntry& e : entries) {
    // Every stored field goes through printableText, so a stored control character cannot break
    // the table. The date is cut to 19 characters (date and time to the second) before escaping.
    std::fprintf(stdout, "%-6d %-5s %-19s %-10s %-6s %-7d %-16s %-24s %s\n", e.sirano, printableText(e.tur).c_str(),
                 printableText(e.tarih.substr(0, 19)).c_str(), printableText(e.durum).c_str(),
                 e.karar.empty() ? "-" : printableText(e.karar).c_str(), e.deneme,
                 printableText(e.kullaniciadi).c_str(), printableText(e.firmaadi).c_str(),
                 printableText(e.baslik).c_str());
    // The last error, when there is one, is printed on its own line under the row, indented past
    // the number column.
    if (!e.sonHata.empty()) std::fprintf(stdout, "       son hata: %s\n", printableText(e.sonHata).c_str());
  }
  std::fflush(stdout);
  std::fprintf(stderr, "%zu kayıt.\n", entries.size());
  return kExitOk;
}

// integration-key: --list takes no value, so the arguments are read here.
int integrationKeyCommand(int argc, char** argv) {
  // Keeps the program name and the command, and every token except the two valueless flags.
  // Arguments can then require a value after every remaining option.
  std::vector<char*> rest{argv[0], argv[1]};
  bool list = false, events = false;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--list") == 0) {
      list = true;
    } else if (std::strcmp(argv[i], "--webhook-events") == 0) {
      events = true;
    } else {
      rest.push_back(argv[i]);
    }
  }
  const Arguments args(static_cast<int>(rest.size()), rest.data(), 2,
                       {"db", "name", "scopes", "revoke", "webhook", "webhook-url", "webhook-off", "order"});
  const std::string path = args.required("db");
  if (databaseMissing(path)) throw std::runtime_error("Veritabanı bulunamadı: " + displayAddress(path));
  Database db(path);
  // The modes are tried in a fixed order: --list, --webhook-events, --webhook-off, --webhook,
  // --revoke, then key creation. The first one present runs and returns, so any others are not
  // acted on.
  if (list) {
    const auto keys = integration::listApiKeys(db);
    std::fprintf(stdout, "%-24s %-19s %-19s %s\n", "AD", "OLUŞTURULDU", "İPTAL", "YETKİLER");
    for (const auto& k : keys) {
      std::string scopes;
      for (const auto& s : k.scopes) scopes += (scopes.empty() ? "" : ",") + s;
      // Dates are cut to 19 characters, and a key that is not revoked shows "-". The webhook URL
      // is escaped because it is stored text.
      std::fprintf(stdout, "%-24s %-19s %-19s %s\n", k.name.c_str(), k.created.substr(0, 19).c_str(),
                   k.revoked.empty() ? "-" : k.revoked.substr(0, 19).c_str(), scopes.c_str());
      if (!k.webhookUrl.empty())
        std::fprintf(stdout, "%-24s webhook: %s\n", "", printableText(k.webhookUrl, false).c_str());
    }
    std::fflush(stdout);
    std::fprintf(stderr, "%zu anahtar.\n", keys.size());
    return kExitOk;
  }
  if (events) {
    std::optional<std::int64_t> order;
    // --order is optional; the list holds at most the 50 newest events.
    if (args.get("order")) order = args.integer("order", 0, 1, 2147483647);
    const auto list = integration::listWebhookEvents(db, 50, order);
    std::fprintf(stdout, "%-8s %-16s %-10s %-10s %-19s %s\n", "OLAY", "ANAHTAR", "SİPARİŞ", "DURUM", "OLUŞTURULDU",
                 "DENEME");
    for (const auto& e : list) {
      std::fprintf(stdout, "%-8lld %-16s %-10lld %-10s %-19s %d\n", static_cast<long long>(e.id), e.keyName.c_str(),
                   static_cast<long long>(e.orderNo), e.state.c_str(), e.created.substr(0, 19).c_str(), e.attempts);
      for (const auto& a : e.history) {
        std::fprintf(stdout, "    %d. %s HTTP %d %lld ms %s\n", a.attempt, a.time.c_str(), a.httpStatus,
                     static_cast<long long>(a.millis), printableText(a.error, false).c_str());
      }
    }
    std::fflush(stdout);
    std::fprintf(stderr, "%zu olay.\n", list.size());
    return kExitOk;
  }
  if (auto name = args.get("webhook-off")) {
    if (!integration::removeWebhook(db, *name)) throw std::runtime_error("Bu anahtarın webhook'u yok: " + *name);
    std::fprintf(stderr, "Webhook kaldırıldı: %s\n", name->c_str());
    return kExitOk;
  }
  if (auto name = args.get("webhook")) {
    // The secret goes alone to standard output, so a pipe can capture it; the notice goes to
    // standard error.
    const std::string secret = integration::setWebhook(db, *name, args.required("webhook-url"));
    std::fprintf(stdout, "%s\n", secret.c_str());
    std::fflush(stdout);
    std::fprintf(stderr,
                 "Webhook ayarlandı: %s. İmza sırrı yalnızca şimdi gösterilir; alıcıda güvenli bir yerde saklayınız.\n",
                 name->c_str());
    return kExitOk;
  }
  if (auto name = args.get("revoke")) {
    if (!integration::revokeApiKey(db, *name)) throw std::runtime_error("Bu adla etkin bir anahtar yok: " + *name);
    std::fprintf(stderr, "Anahtar iptal edildi: %s\n", name->c_str());
    return kExitOk;
  }
  // The default mode, creating a key: both --name and --scopes are required.
  const std::string name = args.required("name");
  const std::string key = integration::createApiKey(db, name, args.required("scopes"));
  std::fprintf(stdout, "%s\n", key.c_str());
  std::fflush(stdout);
  std::fprintf(stderr, "Anahtar yapıldı: %s. Yalnızca şimdi gösterilir; güvenli bir yerde saklayınız.\n", name.c_str());
  return kExitOk;
}

// Applies a pending request. The messages printed depend on which of created, passwordChanged and
// machineRegistered the result reports.
int acceptRequestCommand(const Arguments& args) {
  const std::string path = args.required("db");
  if (databaseMissing(path)) throw std::runtime_error("Veritabanı bulunamadı: " + displayAddress(path));
  Database db(path);
  std::optional<int> carino;
  // --carino is optional and range-checked; --user is passed on as an optional string.
  if (args.get("carino")) carino = args.integer("carino", 0, 1, 2147483647);
  const AcceptedRequest done = acceptRequest(db, args.integer("id", 0, 1, 2147483647), carino, args.get("user"));
  const std::string user = printableText(done.user);
  if (done.created) {
    std::fprintf(stderr, "Kullanıcı açıldı: %s\n", user.c_str());
    if (!done.passwordChanged)
      std::fprintf(stderr, "Kullanıcının şifresi yok; korvena-server user-password ile verilmelidir.\n");
  } else if (done.passwordChanged) {
    std::fprintf(stderr, "Şifre değiştirildi: %s\n", user.c_str());
  }
  // The machine line appears only when neither of the messages above was printed, for example for
  // a web form request for an existing user.
  if (done.machineRegistered && !done.passwordChanged && !done.created)
    std::fprintf(stderr, "Bilgisayar kaydedildi: %s\n", user.c_str());
  return kExitOk;
}

// Prints the program version offered to clients, after any change made with --set. When the
// setting is absent, it reads as 1.
int programVersionCommand(const Arguments& args) {
  Database db = openExisting(args);
  if (args.get("set")) {
    const int version = args.integer("set", 1, 1, 1000000);
    setSetting(db, settings::kProgramVersion, std::to_string(version));
    std::fprintf(stderr, "Programlara sunulan sürüm değiştirildi.\n");
  }
  std::fprintf(stdout, "%lld\n", static_cast<long long>(settingInt(db, settings::kProgramVersion, 1)));
  return kExitOk;
}

// A SQLite database moved into a new (PostgreSQL) database, checked table by
// table.
int copyCommand(const Arguments& args) {
  // The source must be an existing SQLite file. A target that is not a PostgreSQL address and
  // already exists is refused.
  const std::string from = args.required("from");
  const std::string to = args.required("to");
  if (databaseMissing(from)) throw std::runtime_error("Veritabanı bulunamadı: " + from);
  if (!isPostgresAddress(to) && std::filesystem::exists(to)) {
    throw std::runtime_error("Hedef dosya zaten var: " + to + " (üzerine yazılmaz)");
  }
  std::int64_t rows = 0;
  // Prints each table's row count and kurus total as copyDatabase returns them; the total row
  // count goes to standard error.
  for (const CopiedTable& t : copyDatabase(from, to)) {
    std::fprintf(stdout, "%-24s %10lld kayıt %16lld kuruş\n", t.name.c_str(), static_cast<long long>(t.rows),
                 static_cast<long long>(t.kurus));
    rows += t.rows;
  }
  std::fprintf(stderr, "Aktarıldı: %s -> %s (%lld kayıt; sayılar ve tutarlar iki tarafta aynı)\n", from.c_str(),
               displayAddress(to).c_str(), static_cast<long long>(rows));
  return kExitOk;
}

// SQLite's online backup: one step copies a consistent snapshot while other
// connections go on reading and writing (WAL). Written beside the target,
// checked, then linked to its name, which fails rather than replace a file.
int backupCommand(const Arguments& args) {
  const std::string from = args.required("db");
  const std::string to = args.required("to");
  // Only SQLite is backed up here; a PostgreSQL address is refused with a pointer to PostgreSQL's
  // own tools.
  if (isPostgresAddress(from)) {
    throw std::runtime_error(
        "PostgreSQL veritabanının yedeği PostgreSQL'in kendi araçlarıyla alınır (pg_dump, pg_basebackup).");
  }
  namespace fs = std::filesystem;
  std::error_code ec;
  if (!fs::exists(from, ec)) throw std::runtime_error("Veritabanı bulunamadı: " + from);
  // symlink_status makes even a dangling symbolic link named `to` count as an existing file.
  if (fs::exists(fs::symlink_status(to, ec))) throw std::runtime_error("Yedek dosyası zaten var: " + to + " (üzerine yazılmaz)");
  // The temporary name sits beside the target and carries the process ID, so two backups running
  // at once do not share it. Being in the same directory lets link() below work within one file
  // system.
  const std::string temp = to + ".part" + std::to_string(getpid());
  // Removes the temporary file and any journal, WAL or shared-memory file SQLite made beside it;
  // errors go to `ec` and are ignored.
  auto removeTemp = [&] {
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) fs::remove(temp + suffix, ec);
  };
  // Closes each connection on every exit path, exceptions included; sqlite3_close accepts a null
  // handle.
  struct Connection {
    sqlite3* db = nullptr;
    ~Connection() { sqlite3_close(db); }
  } source, target;
  // Throws with SQLite's message for the given connection; with null, the message is only `what`.
  auto fail = [&](const std::string& what, sqlite3* db) {
    const std::string detail = db ? sqlite3_errmsg(db) : "";
    throw std::runtime_error(what + (detail.empty() ? "" : ": " + detail));
  };
  try {
    // Opened read-write without SQLITE_OPEN_CREATE, so a missing file fails instead of creating an
    // empty database. The busy timeout then waits up to 10 s for locks.
    if (sqlite3_open_v2(from.c_str(), &source.db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
      fail("Veritabanı açılamadı: " + from, source.db);
    sqlite3_busy_timeout(source.db, 10000);
    // The copy holds what the database holds: readable by its owner only, from
    // its first byte (SQLite gives its journal the same mode).
    const int fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    // The open above uses O_EXCL, so it fails when the temporary name already exists instead of
    // reusing that file.
    if (fd < 0) throw std::runtime_error("Yedek dosyası oluşturulamadı: " + temp + " (" + std::strerror(errno) + ")");
    ::close(fd);
    if (sqlite3_open_v2(temp.c_str(), &target.db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
      fail("Yedek dosyası oluşturulamadı: " + temp, target.db);
    sqlite3_backup* backup = sqlite3_backup_init(target.db, "main", source.db, "main");
    if (!backup) fail("Yedek başlatılamadı", target.db);
    int rc = SQLITE_OK;
    // Step -1 copies every page in one step. While the source is busy or locked, the step is
    // retried every 100 ms, up to 600 times (about a minute); after that the last code is kept.
    for (int attempt = 0; attempt < 600; ++attempt) {
      rc = sqlite3_backup_step(backup, -1);
      if (rc != SQLITE_BUSY && rc != SQLITE_LOCKED) break;
      sqlite3_sleep(100);
    }
    // The page count is read before sqlite3_backup_finish frees the handle.
    const int pages = sqlite3_backup_pagecount(backup);
    sqlite3_backup_finish(backup);
    // Any code other than SQLITE_DONE fails the backup, including BUSY after every retry; the
    // catch below then removes the temporary files.
    if (rc != SQLITE_DONE) fail("Yedek alınamadı (" + std::string(sqlite3_errstr(rc)) + ")", nullptr);
    // The copy stands alone: no write-ahead log beside it.
    if (sqlite3_exec(target.db, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr) != SQLITE_OK)
      fail("Yedek dosyası yazılamadı", target.db);
    std::string check;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(target.db, "PRAGMA integrity_check", -1, &st, nullptr) != SQLITE_OK)
      fail("Yedek denetlenemedi", target.db);
    // integrity_check returns a single "ok" row for a sound database, otherwise one row per
    // problem; the rows are joined with "; " here.
    while (sqlite3_step(st) == SQLITE_ROW) {
      if (!check.empty()) check += "; ";
      check += reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    }
    sqlite3_finalize(st);
    if (check != "ok") throw std::runtime_error("Yedeğin bütünlük denetimi başarısız: " + check);
    // Closed before fsync and link, so every write is finished and no journal is left beside the
    // copy.
    sqlite3_close(target.db);
    target.db = nullptr;
    // fsync makes the data durable before the final name appears; when the open fails, this step
    // is skipped.
    if (const int fd = ::open(temp.c_str(), O_RDONLY | O_CLOEXEC); fd >= 0) {
      ::fsync(fd);
      ::close(fd);
    }
    // link() fails with EEXIST when `to` has appeared since the check above, so an existing file
    // is never replaced. After the link succeeds, the temporary name is removed and only `to`
    // remains.
    if (::link(temp.c_str(), to.c_str()) != 0) {
      if (errno == EEXIST) throw std::runtime_error("Yedek dosyası zaten var: " + to + " (üzerine yazılmaz)");
      throw std::runtime_error("Yedek dosyası yazılamadı: " + to + " (" + std::strerror(errno) + ")");
    }
    removeTemp();
    std::fprintf(stderr, "Yedek alındı: %s (%d sayfa, bütünlük denetimi: ok)\n", to.c_str(), pages);
  } catch (...) {
    removeTemp();
    throw;
  }
  return kExitOk;
}

// import --db PATH KIND FILE [flags]: the back office's file checked as a
// whole, then written (see docs/integration.md).
int importCommand(int argc, char** argv) {
  // Parsed by hand because of the valueless flags and the two positional arguments (kind and
  // file), which may appear anywhere among the flags.
  std::vector<std::string> positional;
  std::map<std::string, std::string> values;
  integration::BatchOptions options;
  options.everyRow = false;
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--dry-run") options.dryRun = true;
    else if (a == "--snapshot") options.snapshot = true;
    else if (a == "--skip-bad") options.skipBad = true;
    else if (a == "--describe") values[a] = "1";
    else if (a == "--db" || a == "--format" || a == "--batch-rows") {
      if (i + 1 >= argc) throw UsageError(a + " için bir değer gerekli.");
      if (values.count(a)) throw UsageError(a + " bir kez verilmelidir.");
      values[a] = argv[++i];
    } else if (a.rfind("--", 0) == 0) {
      throw UsageError("Bilinmeyen seçenek: " + a);
    } else {
      positional.push_back(a);
    }
  }
  // --describe prints the model and returns before any other check, so it works without --db or a
  // file.
  if (values.count("--describe")) {
    std::fprintf(stdout, "%s", integration::describeModel().c_str());
    return kExitOk;
  }
  if (!values.count("--db")) throw UsageError("--db gerekli.");
  if (positional.size() != 2) throw UsageError("Aktarılacak tür ve dosya verilmelidir: import --db DOSYA TÜR VERİ_DOSYASI");
  const auto kind = integration::kindByName(positional[0]);
  if (!kind) throw UsageError("Bilinmeyen tür: " + positional[0]);
  const std::string& file = positional[1];
  // An explicit --format wins; otherwise the format is taken from the file's name.
  std::optional<integration::FileFormat> format =
      values.count("--format") ? integration::formatByName(values["--format"]) : integration::formatOfPath(file);
  if (!format) throw UsageError("Dosya biçimi anlaşılamadı: --format csv, xlsx ya da jsonl veriniz.");
  if (values.count("--batch-rows")) {
    char* end = nullptr;
    const long n = std::strtol(values["--batch-rows"].c_str(), &end, 10);
    // strtol must consume the whole string. An empty value parses as 0 and fails the range check;
    // "5k" stops at 'k' and is refused.
    if (!end || *end || n < 1 || n > 10000000) throw UsageError("--batch-rows 1 ile 10000000 arasında olmalıdır.");
    // --batch-rows turns off all-or-nothing writing; rows are then written in transactions of n
    // rows.
    options.allOrNothing = false;
    options.batchRows = static_cast<int>(n);
  }
  const std::string path = values["--db"];
  // The format, kind and database are all checked before any file reading starts in importFile.
  if (databaseMissing(path)) throw std::runtime_error("Veritabanı bulunamadı: " + displayAddress(path));
  Database db(path);
  const integration::FileImport done = integration::importFile(db, *kind, file, *format, options);
  const integration::BatchResult& r = done.result;
  // The detected encoding is shown in parentheses only when importFile reports one.
  std::fprintf(stdout, "Aktarım: %s, %s%s%s\n", std::string(integration::kindName(*kind)).c_str(), file.c_str(),
               done.encoding.empty() ? "" : " (", done.encoding.empty() ? "" : (done.encoding + ")").c_str());
  if (!r.rows.empty()) {
    // The heading says "skipped" only with --skip-bad and no fatal error. Only refused rows are
    // listed, one tab-separated line each.
    std::fprintf(stdout, "%s\n", options.skipBad && r.error.empty() ? "Atlanan satırlar:" : "Hatalı satırlar:");
    std::fprintf(stdout, "SATIR\tANAHTAR\tSÜTUN\tDEĞER\tNEDEN\n");
    for (const integration::RowResult& row : r.rows) {
      if (row.outcome != integration::Outcome::Refused) continue;
      std::fprintf(stdout, "%ld\t%s\t%s\t%s\t%s\n", row.row, row.key.c_str(), row.column.c_str(), row.value.c_str(),
                   row.reason.c_str());
    }
  }
  std::fprintf(stdout, "%s satır: %ld; yeni: %ld, değişen: %ld, aynı: %ld, pasif yapılan: %ld, silinen: %ld, "
                       "hatalı: %ld\n",
               options.dryRun ? "Denenen (hiçbir şey yazılmadı)" : "Okunan", r.rowsRead, r.counts.added,
               r.counts.changed, r.counts.unchanged, r.counts.deactivated, r.counts.deleted, r.counts.refused);
  std::fflush(stdout);
  if (!r.error.empty()) {
    std::fprintf(stderr, "Hata: %s\n", r.error.c_str());
    return kExitFailure;
  }
  // Exit 1 when r.error is set (returned above), 3 when rows were refused and skipped, and 0
  // otherwise.
  return r.counts.refused > 0 ? 3 : kExitOk;
}

// export orders --db PATH --after SEQ: the order feed as a file.
int exportCommand(int argc, char** argv) {
  // The subcommand is argv[2], so option parsing starts at index 3.
  if (argc < 3 || std::string(argv[2]) != "orders") throw UsageError("Yalnızca 'export orders' vardır.");
  const Arguments args(argc, argv, 3, {"db", "after", "format", "to", "limit"});
  const std::string formatName = args.get("format").value_or("csv");
  integration::ExportFormat format;
  if (formatName == "csv") format = integration::ExportFormat::Csv;
  else if (formatName == "xlsx") format = integration::ExportFormat::Xlsx;
  else if (formatName == "jsonl") format = integration::ExportFormat::Jsonl;
  else throw UsageError("--format csv, xlsx ya da jsonl olmalıdır.");
  const auto afterText = args.get("after");
  if (!afterText) throw UsageError("--after gerekli (ilk kez: 0).");
  char* end = nullptr;
  // The same whole-string check as --batch-rows; negative values are refused, and 0 starts the
  // feed from the beginning.
  const long long after = std::strtoll(afterText->c_str(), &end, 10);
  if (!end || *end || after < 0) throw UsageError("--after 0 ya da daha büyük bir tam sayı olmalıdır.");
  const int limit = args.integer("limit", 100000, 1, 10000000);
  const auto to = args.get("to");
  if (format == integration::ExportFormat::Xlsx && !to) throw UsageError("xlsx için --to DOSYA gerekli.");
  Database db = openExisting(args);
  const auto orders = integration::readOrdersAfter(db, after, limit);
  // With no orders the cursor stays at `after`, so the printed number can always be passed as the
  // next --after.
  const long long last = orders.empty() ? after : static_cast<long long>(orders.back().seq);
  if (to) {
    integration::writeOrdersFile(orders, format, *to);
  } else {
    const std::string text = integration::ordersText(orders, format);
    // Written by byte count. xlsx never reaches this branch, because it was refused above without
    // --to.
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
  }
  std::fprintf(stderr, "%zu sipariş; son akış numarası: %lld\n", orders.size(), last);
  return kExitOk;
}

// The usage of one command (its paragraph of kUsage); empty when unknown.
std::string commandUsage(const std::string& command) {
  const std::string usage = kUsage;
  // The line that opens this command's paragraph: two spaces, the program name, then the command.
  const std::string head = "  korvena-server " + command;
  std::string out;
  bool inside = false;
  std::size_t at = 0;
  while (at < usage.size()) {
    std::size_t end = usage.find('\n', at);
    if (end == std::string::npos) end = usage.size();
    const std::string line = usage.substr(at, end - at);
    // Each line starting with two spaces and the program name begins a paragraph. That paragraph
    // is kept when the line starts with `head` followed by a space or the end of the line, so
    // "screen-add" matches only its own paragraph. The four integration-key lines all match, so
    // the description under them is kept as well.
    if (line.rfind("  korvena-server ", 0) == 0) {
      inside = line.size() >= head.size() && line.compare(0, head.size(), head) == 0 &&
               (line.size() == head.size() || line[head.size()] == ' ');
    }
    if (inside) out += line + "\n";
    at = end + 1;
  }
  // The heading is added only to a non-empty result; an unknown command yields "", which callers
  // test.
  return out.empty() ? out : "Kullanım:\n" + out;
}

}  // namespace

// Prints help or the version, prints a command's help on request, runs the command, and maps
// exceptions to exit codes and messages.
int main(int argc, char** argv) {
  // No command: the full usage goes to standard error, with exit code 2.
  if (argc < 2) {
    std::fprintf(stderr, "%s", kUsage);
    return kExitUsage;
  }
  const std::string command = argv[1];
  if (command == "--help" || command == "-h" || command == "help") {
    std::fprintf(stdout, "%s", kUsage);
    return kExitOk;
  }
  if (command == "--version") {
    std::fprintf(stdout, "korvena-server %s\n", KORVENA_VERSION);
    return kExitOk;
  }
  // A --help or -h anywhere after the command prints only that command's paragraph, before any
  // parsing, so the other arguments need not be valid. The check also matches an option whose
  // value is "--help".
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    if (a != "--help" && a != "-h") continue;
    const std::string usage = commandUsage(command);
    if (usage.empty()) break;  // an unknown command is reported below
    std::fprintf(stdout, "%s", usage.c_str());
    return kExitOk;
  }
  try {
    if (command == "serve") {
      return serve(serveArguments(argc, argv));
    }
    if (command == "init") {
      return init(Arguments(argc, argv, 2, {"db", "items", "seed", "dealer-user", "staff-user", "machine-id"}));
    }
    if (command == "user-password") return userPassword(Arguments(argc, argv, 2, {"db", "user"}));
    if (command == "register-machine") {
      return registerMachineCommand(Arguments(argc, argv, 2, {"db", "user", "machine-id"}));
    }
    // contentCommand returns -1 for any command it does not handle, and main goes on matching.
    if (const int code = contentCommand(command, argc, argv); code >= 0) return code;
    if (command == "outbox") return outboxCommand(Arguments(argc, argv, 2, {"db", "all", "id", "done"}));
    if (command == "program-version") return programVersionCommand(Arguments(argc, argv, 2, {"db", "set"}));
    if (command == "backup") return backupCommand(Arguments(argc, argv, 2, {"db", "to"}));
    if (command == "copy") return copyCommand(Arguments(argc, argv, 2, {"from", "to"}));
    if (command == "import") return importCommand(argc, argv);
    if (command == "integration-key") return integrationKeyCommand(argc, argv);
    if (command == "export") return exportCommand(argc, argv);
    if (command == "accept-request") {
      return acceptRequestCommand(Arguments(argc, argv, 2, {"db", "id", "carino", "user"}));
    }
    throw UsageError("Bilinmeyen komut: " + command);
  } catch (const ConfigLineError& e) {
    std::fprintf(stderr, "Hata: %s\n", e.what());
    return kExitUsage;
  } catch (const UsageError& e) {
    // The command's own usage when it has one, else all of it.
    const std::string usage = commandUsage(command);
    // The message is escaped with printableText because it may quote an argument, which can hold
    // control characters.
    std::fprintf(stderr, "Hata: %s\n\n%s", printableText(e.what()).c_str(), usage.empty() ? kUsage : usage.c_str());
    return kExitUsage;
  } catch (const std::exception& e) {
    // A message may quote stored text (a request's user name, its decision).
    std::fprintf(stderr, "Hata: %s\n", printableText(e.what()).c_str());
    return kExitFailure;
  }
}
