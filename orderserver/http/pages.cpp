/*
 * Serves the public pages of the dealers' port: an address echo at /ip.php, an access request form
 * at /formmailgonder.aspx that is shown on GET and stored on POST, and four fixed update
 * downloads. answerPage applies a per-address page limit first and then dispatches by path, while
 * pageCost sorts the same paths by cost and returns nothing for any other request. A posted form
 * passes checkForm, then the address and computer limits, then storeWebFormRequest, and each
 * refusal renders the form again with the typed values escaped. Files are looked up only through
 * the fixed name table in downloadName, never through the requested path.
 */
#include "orderserver/http/pages.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <utility>

#include "orderserver/methods/blob_stream.h"

#include "orderserver/http/form_decoding.h"
#include "orderserver/http/webform.h"

namespace korvena::server {

namespace {

constexpr const char* kHtml = "text/html; charset=utf-8";
constexpr std::size_t kFieldLimit = 200;
constexpr std::size_t kMessageLimit = 4000;

// Replaces the five HTML-special characters so values and notices can sit in element text and in
// double-quoted attributes; for example a"b<c becomes a&quot;b&lt;c.
std::string htmlEscape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

// Strips only space, tab, CR and LF from both ends, so an all-blank value becomes empty, which
// checkForm counts as missing.
std::string trim(std::string_view s) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return std::string(s);
}

using Params = FormValues;

// An absent key yields an empty string, so absent and empty fields look the same to every caller.
std::string param(const Params& params, const std::string& key) {
  auto it = params.find(key);
  return it == params.end() ? std::string() : it->second;
}

// Accepts only a whole non-negative decimal: "12" gives 12, while "12a", "-3", "" or a number too
// large for int all give 0.
int parseCarino(const std::string& text) {
  int value = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return (ec == std::errc() && ptr == text.data() + text.size() && value >= 0) ? value : 0;
}

struct FormField {
  const char* name;
  const char* caption;
  bool required;
};
// This table drives the rendered inputs, the required check and the length check, and its order
// sets both the order on the page and the order of captions in the missing-fields notice.
constexpr FormField kFields[] = {
    {"firmaadi", "Firma Adı", true}, {"yetkili", "Yetkili", true}, {"telefon", "Telefon", true},
    {"eposta", "E-posta", false},    {"sehir", "Şehir", false},
};

// Rebuilds the form from the given values so a refused post keeps what was typed; the hidden
// carino and kullanici and the read-only id are carried through to the next submit.
std::string formPage(const Params& values, const std::string& notice, bool isError) {
  std::string html =
      "<!DOCTYPE html>\n<html lang=\"tr\"><head><meta charset=\"utf-8\">"
      "<title>Korvena B2B İstek Formu</title>"
      "<style>body{font-family:sans-serif;margin:2em;max-width:40em}"
      "label{display:block;margin:.6em 0}input,textarea{display:block;width:100%;box-sizing:border-box}"
      "textarea{height:8em}.hata{color:#b00020}.bilgi{color:#0a6b2d}</style></head><body>\n"
      "<h1>Korvena B2B İstek Formu</h1>\n"
      "<p>Bu bilgisayar henüz tanımlı değil. Erişim talebiniz için lütfen formu doldurunuz.</p>\n";
  // The notice gets class hata or bilgi, which the style block colours as an error or as
  // information.
  if (!notice.empty()) {
    html += std::string("<p class=\"") + (isError ? "hata" : "bilgi") + "\">" + htmlEscape(notice) + "</p>\n";
  }
  html += "<form method=\"post\" action=\"formmailgonder.aspx\">\n";
  html += "<input type=\"hidden\" name=\"carino\" value=\"" + htmlEscape(param(values, "carino")) + "\">\n";
  html += "<input type=\"hidden\" name=\"kullanici\" value=\"" + htmlEscape(trim(param(values, "kullanici"))) +
          "\">\n";
  html += "<label>Bilgisayar No<input name=\"id\" readonly value=\"" + htmlEscape(param(values, "id")) +
          "\"></label>\n";
  for (const FormField& f : kFields) {
    html += std::string("<label>") + f.caption + (f.required ? " *" : "") + "<input name=\"" + f.name +
            "\" maxlength=\"" + std::to_string(kFieldLimit) + "\"" + (f.required ? " required" : "") +
            " value=\"" + htmlEscape(param(values, f.name)) + "\"></label>\n";
  }
  html += "<label>Mesaj<textarea name=\"mesaj\" maxlength=\"" + std::to_string(kMessageLimit) + "\">" +
          htmlEscape(param(values, "mesaj")) + "</textarea></label>\n";
  html += "<button type=\"submit\">Gönder</button>\n</form>\n</body></html>\n";
  return html;
}

std::string donePage() {
  return "<!DOCTYPE html>\n<html lang=\"tr\"><head><meta charset=\"utf-8\">"
         "<title>Korvena B2B İstek Formu</title></head><body style=\"font-family:sans-serif;margin:2em\">\n"
         "<h1>Korvena B2B İstek Formu</h1>\n"
         "<p class=\"bilgi\">Talebiniz alınmıştır. En kısa sürede size dönüş yapılacaktır.</p>\n"
         "</body></html>\n";
}

// The refusal text of a submitted form, or empty when it can be stored.
std::string checkForm(const Params& values) {
  // Every missing caption is collected before returning, so one refusal lists them all, e.g.
  // "Firma Adı, Telefon".
  std::string missing;
  for (const FormField& f : kFields) {
    if (f.required && trim(param(values, f.name)).empty()) {
      if (!missing.empty()) missing += ", ";
      missing += f.caption;
    }
  }
  if (!missing.empty()) return "Lütfen zorunlu alanları doldurunuz: " + missing;
  // Limits compare size() of the untrimmed value, so they count UTF-8 bytes, not letters: "Ş"
  // counts as two, and padding blanks count too.
  for (const FormField& f : kFields) {
    if (param(values, f.name).size() > kFieldLimit) {
      return std::string(f.caption) + " en fazla " + std::to_string(kFieldLimit) + " karakter olabilir.";
    }
  }
  for (const char* key : {"id", "kullanici", "carino"}) {
    if (param(values, key).size() > kFieldLimit) return "Form bilgileri geçersiz.";
  }
  if (param(values, "mesaj").size() > kMessageLimit) {
    return "Mesaj en fazla " + std::to_string(kMessageLimit) + " karakter olabilir.";
  }
  // Only a loose check: the address needs an @ and no space, so "a@b" passes.
  std::string mail = trim(param(values, "eposta"));
  if (!mail.empty() && (mail.find('@') == std::string::npos || mail.find(' ') != std::string::npos)) {
    return "Lütfen geçerli bir e-posta adresi giriniz.";
  }
  return {};
}

// contentType is left at HttpAnswer's default here; htmlAnswer overrides it.
HttpAnswer textAnswer(int status, std::string text) {
  HttpAnswer a;
  a.status = status;
  a.body = std::move(text);
  return a;
}

HttpAnswer htmlAnswer(int status, std::string html) {
  HttpAnswer a = textAnswer(status, std::move(html));
  a.contentType = kHtml;
  return a;
}

// Serves one file of the download folder in blocks; 404 when it is not there.
HttpAnswer serveFile(const ServerOptions& options, const std::string& name) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // name only ever comes from downloadName's table, so the joined path stays inside filesDir.
  const fs::path path = fs::path(options.filesDir) / name;
  // An unset folder is treated as absent; the error_code overload turns filesystem errors into
  // false, so they also give 404.
  if (options.filesDir.empty() || !fs::is_regular_file(path, ec)) return textAnswer(404, "Dosya bulunamadı.");
  HttpAnswer a;
  // The file can disappear between the check and the open; a throwing fileStream then also becomes
  // 404.
  try {
    a.stream = fileStream(path.string());
  } catch (const std::exception&) {
    return textAnswer(404, "Dosya bulunamadı.");
  }
  a.contentType = "application/octet-stream";
  a.headers.emplace_back("Content-Disposition", "attachment; filename=\"" + name + "\"");
  return a;
}

// The program's update files under their fixed addresses: the Windows
// installer and the Debian package, each with its signature. Null for any other
// path (nothing else of the folder is served).
const char* downloadName(const std::string& path) {
  static constexpr std::pair<std::string_view, const char*> kDownloads[] = {
      {"/exe/KorvenaSetup.exe", "KorvenaSetup.exe"},
      {"/exe/KorvenaSetup.exe.sig", "KorvenaSetup.exe.sig"},
      {"/deb/korvena.deb", "korvena.deb"},
      {"/deb/korvena.deb.sig", "korvena.deb.sig"},
  };
  // Only exact matches count; a query string or a trailing slash gives null.
  for (const auto& [address, name] : kDownloads) {
    if (path == address) return name;
  }
  return nullptr;
}

// Passed to storeWebFormRequest, whose zero result is answered with 503.
constexpr std::int64_t kPendingLimit = 500;  // form requests waiting to be handled

HttpAnswer postForm(const HttpRequest& req, DatabasePool& pool, PageLimits& limits) {
  Params values;
  // The body is parsed only when Content-Type starts with the urlencoded type, so a charset
  // parameter is allowed; any other type leaves values empty and checkForm refuses with the full
  // missing-fields list.
  if (req.header("Content-Type").rfind("application/x-www-form-urlencoded", 0) == 0) values = parseFormText(req.body);
  std::string refusal = checkForm(values);
  if (!refusal.empty()) return htmlAnswer(400, formPage(values, refusal, true));
  // An empty computer id skips the per-computer limit, leaving only the per-address one.
  const std::string computer = trim(param(values, "id"));
  bool allowed = false;
  try {
    Database& db = pool.forThisThread();
    // The && stops before the computer counter when the address is refused; a database error in
    // either limit gives 500, not 429.
    allowed = limits.formByAddress.allow(db, req.peerAddress) &&
              (computer.empty() || limits.formByComputer.allow(db, computer));
  } catch (const std::exception&) {
    return htmlAnswer(500, formPage(values, "Talebiniz kaydedilemedi. Lütfen tekrar deneyiniz.", true));
  }
  if (!allowed) {
    return htmlAnswer(429, formPage(values, "Çok fazla talep gönderildi. Lütfen daha sonra tekrar deneyiniz.", true));
  }
  WebFormRequest r;
  r.carino = parseCarino(param(values, "carino"));
  r.kullanici = trim(param(values, "kullanici"));
  r.bilgisayarId = trim(param(values, "id"));
  r.firmaAdi = trim(param(values, "firmaadi"));
  r.yetkili = trim(param(values, "yetkili"));
  r.telefon = trim(param(values, "telefon"));
  r.eposta = trim(param(values, "eposta"));
  r.sehir = trim(param(values, "sehir"));
  // The message keeps its surrounding blanks, unlike every other field.
  r.mesaj = param(values, "mesaj");
  r.ipAdresi = req.peerAddress;
  try {
    Database& db = pool.forThisThread();
    // Counted and stored in one transaction, so parallel posts cannot pass the bound.
    if (storeWebFormRequest(db, r, kPendingLimit) == 0) {
      return htmlAnswer(503, formPage(values, "Talepler şu anda alınamıyor. Lütfen daha sonra tekrar deneyiniz.", true));
    }
  } catch (const std::exception&) {
    return htmlAnswer(500, formPage(values, "Talebiniz kaydedilemedi. Lütfen tekrar deneyiniz.", true));
  }
  return htmlAnswer(200, donePage());
}

}  // namespace

// A POST to the form costs Database; GETs of ip.php, the form and the downloads are Cheap; every
// other request gives nullopt.
std::optional<PageCost> pageCost(const HttpRequest& req) {
  if (req.path == "/formmailgonder.aspx" && req.method == "POST") return PageCost::Database;
  if (req.method != "GET") return std::nullopt;
  if (req.path == "/ip.php" || req.path == "/formmailgonder.aspx" || downloadName(req.path)) return PageCost::Cheap;
  return std::nullopt;
}

HttpAnswer answerPage(const HttpRequest& req, const ServerOptions& options, DatabasePool& pool, PageLimits& limits) {
  // The limit applies before dispatch, so requests for unknown paths also use up the address's
  // allowance.
  if (!limits.pagesByAddress.allow(req.peerAddress)) {
    return textAnswer(429, "Çok fazla istek. Lütfen biraz sonra tekrar deneyiniz.");
  }
  if (req.path == "/ip.php") return textAnswer(200, req.peerAddress);
  if (req.path == "/formmailgonder.aspx") {
    if (req.method == "POST") return postForm(req, pool, limits);
    // A GET prefills the form from the query, e.g. ?id=PC7&carino=12 sets the read-only computer
    // number and the hidden carino.
    return htmlAnswer(200, formPage(parseFormText(req.query), {}, false));
  }
  if (const char* name = downloadName(req.path)) return serveFile(options, name);
  return textAnswer(404, "Sayfa bulunamadı.");
}

}  // namespace korvena::server
