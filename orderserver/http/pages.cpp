#include "orderserver/http/pages.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>

#include "orderserver/http/webform.h"

namespace korvena::server {

namespace {

constexpr const char* kHtml = "text/html; charset=utf-8";
constexpr std::size_t kFieldLimit = 200;
constexpr std::size_t kMessageLimit = 4000;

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

std::string trim(std::string_view s) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return std::string(s);
}

std::string param(const httplib::Params& params, const std::string& key) {
  auto it = params.find(key);
  return it == params.end() ? std::string() : it->second;
}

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
constexpr FormField kFields[] = {
    {"firmaadi", "Firma Adı", true}, {"yetkili", "Yetkili", true}, {"telefon", "Telefon", true},
    {"eposta", "E-posta", false},    {"sehir", "Şehir", false},
};

std::string formPage(const httplib::Params& values, const std::string& notice, bool isError) {
  std::string html =
      "<!DOCTYPE html>\n<html lang=\"tr\"><head><meta charset=\"utf-8\">"
      "<title>Korvena B2B İstek Formu</title>"
      "<style>body{font-family:sans-serif;margin:2em;max-width:40em}"
      "label{display:block;margin:.6em 0}input,textarea{display:block;width:100%;box-sizing:border-box}"
      "textarea{height:8em}.hata{color:#b00020}.bilgi{color:#0a6b2d}</style></head><body>\n"
      "<h1>Korvena B2B İstek Formu</h1>\n"
      "<p>Bu bilgisayar henüz tanımlı değil. Erişim talebiniz için lütfen formu doldurunuz.</p>\n";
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
std::string checkForm(const httplib::Params& values) {
  std::string missing;
  for (const FormField& f : kFields) {
    if (f.required && trim(param(values, f.name)).empty()) {
      if (!missing.empty()) missing += ", ";
      missing += f.caption;
    }
  }
  if (!missing.empty()) return "Lütfen zorunlu alanları doldurunuz: " + missing;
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
  std::string mail = trim(param(values, "eposta"));
  if (!mail.empty() && (mail.find('@') == std::string::npos || mail.find(' ') != std::string::npos)) {
    return "Lütfen geçerli bir e-posta adresi giriniz.";
  }
  return {};
}

// Serves one file of the download folder in blocks; 404 when it is not there.
void serveFile(const ServerOptions& options, const std::string& name, httplib::Response& res) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path path = fs::path(options.filesDir) / name;
  if (options.filesDir.empty() || !fs::is_regular_file(path, ec)) {
    res.status = 404;
    res.set_content("Dosya bulunamadı.", "text/plain; charset=utf-8");
    return;
  }
  auto file = std::make_shared<std::ifstream>(path, std::ios::binary);
  auto size = fs::file_size(path, ec);
  if (!*file || ec) {
    res.status = 404;
    res.set_content("Dosya bulunamadı.", "text/plain; charset=utf-8");
    return;
  }
  res.set_header("Content-Disposition", "attachment; filename=\"" + name + "\"");
  if (size == 0) {
    res.set_content("", "application/octet-stream");
    return;
  }
  res.set_content_provider(
      static_cast<std::size_t>(size), "application/octet-stream",
      [file](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
        char buffer[64 * 1024];
        file->seekg(static_cast<std::streamoff>(offset));
        file->read(buffer, static_cast<std::streamsize>(std::min(length, sizeof buffer)));
        std::streamsize n = file->gcount();
        if (n <= 0) return false;  // the file shrank while being sent
        sink.write(buffer, static_cast<std::size_t>(n));
        return true;
      });
}

}  // namespace

void installPages(httplib::Server& http, const ServerOptions& options, DatabasePool& pool) {
  http.Get("/ip.php", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content(req.remote_addr, "text/plain; charset=utf-8");
  });

  http.Get("/formmailgonder.aspx", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content(formPage(req.params, {}, false), kHtml);
  });

  http.Post("/formmailgonder.aspx", [&pool](const httplib::Request& req, httplib::Response& res) {
    httplib::Params values;
    if (req.get_header_value("Content-Type").rfind("application/x-www-form-urlencoded", 0) == 0) {
      httplib::detail::parse_query_text(req.body, values);
    }
    std::string refusal = checkForm(values);
    if (!refusal.empty()) {
      res.status = 400;
      res.set_content(formPage(values, refusal, true), kHtml);
      return;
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
    r.mesaj = param(values, "mesaj");
    r.ipAdresi = req.remote_addr;
    try {
      storeWebFormRequest(pool.forThisThread(), r);
    } catch (const std::exception&) {
      res.status = 500;
      res.set_content(formPage(values, "Talebiniz kaydedilemedi. Lütfen tekrar deneyiniz.", true), kHtml);
      return;
    }
    res.set_content(donePage(), kHtml);
  });

  http.Get("/exe/KorvenaSetup.exe", [&options](const httplib::Request&, httplib::Response& res) {
    serveFile(options, "KorvenaSetup.exe", res);
  });
  http.Get("/exe/KorvenaSetup.exe.sig", [&options](const httplib::Request&, httplib::Response& res) {
    serveFile(options, "KorvenaSetup.exe.sig", res);
  });
}

}  // namespace korvena::server
