// Published documents and their download, the announcements and opening
// screens, the banner and the scrolling text. Pictures and documents are
// streamed in blocks from the database (or a file), never loaded whole.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "orderserver/methods/history_common.h"
#include "orderserver/methods/blob_stream.h"
#include "orderserver/methods/registry.h"
#include "orderserver/store/content_store.h"
#include "protocol/mobilstokunit.h"
#include "protocol/objects_json.h"

namespace korvena::server {

namespace {

std::string upperAscii(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The name a document is saved under on the client: the last part of its name,
// without characters a file name may not hold.
std::string saveName(const std::string& stored, int sirano) {
  std::string name = stored;
  const auto slash = name.find_last_of("/\\");
  if (slash != std::string::npos) name = name.substr(slash + 1);
  std::string clean;
  for (char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || std::string_view("<>:\"|?*").find(c) != std::string_view::npos) continue;
    clean += c;
  }
  while (!clean.empty() && (clean.back() == '.' || clean.back() == ' ')) clean.pop_back();
  while (!clean.empty() && clean.front() == '.') clean.erase(clean.begin());
  return clean.empty() ? "belge" + std::to_string(sirano) : clean;
}

std::string hexText(const Bytes& bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (std::uint8_t b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 0x0F];
  }
  return out;
}

std::string htmlEscape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// The file a document kept on disk names, only when it lies inside the
// documents folder once every link is followed; a relative name is taken
// from that folder. Anything else is treated as missing.
std::optional<std::filesystem::path> documentFile(std::string_view folder, const std::string& stored) {
  namespace fs = std::filesystem;
  if (folder.empty() || stored.empty()) return std::nullopt;
  std::error_code ec;
  const fs::path root = fs::canonical(fs::path(folder), ec);
  if (ec) return std::nullopt;
  const fs::path named(stored);
  const fs::path file = fs::canonical(named.is_absolute() ? named : root / named, ec);
  if (ec || !fs::is_regular_file(file, ec)) return std::nullopt;
  const fs::path inside = file.lexically_relative(root);
  if (inside.empty() || *inside.begin() == "..") return std::nullopt;
  return file;
}

mobilstokunit::TAcilisEkran screenFrom(const store::Screen& s) {
  mobilstokunit::TAcilisEkran e;
  e.SetSiraNo(s.sirano);
  e.SetBaslik(s.baslik);
  e.SetArama(s.arama);
  e.SetResim(s.resim ? hexText(*s.resim) : std::string());
  return e;
}

CallResult dosyaListesi2(CallContext& ctx, const std::vector<nlohmann::json>&) {
  Table t = store::publishedDocuments(ctx.db);
  // Files kept on the server's disk report their current size; their path is not sent.
  const std::map<std::int64_t, std::string> onDisk = store::documentsOnDisk(ctx.db);
  for (int row = 0; row < t.rowCount(); ++row) {
    t.setValue(row, "TUR", static_cast<std::int64_t>(documentKind(toText(t.value(row, "DOSYAYOL")))));
    const auto it = onDisk.find(toInt(t.value(row, "SIRANO")));
    if (it != onDisk.end()) {
      std::error_code ec;
      const auto file = documentFile(ctx.documentsDir, it->second);
      const auto size = file ? std::filesystem::file_size(*file, ec) : 0;
      t.setValue(row, "BOYUT", static_cast<std::int64_t>(ec ? 0 : size));
    }
  }
  t.first();
  return tableResult(t);
}

// BelgeIndir(sirano, out size, out adi): the document's bytes as a stream.
CallResult belgeIndir(CallContext& ctx, const std::vector<nlohmann::json>& in) {
  const int sirano = argInt(in, 0);
  const auto document = store::activeDocument(ctx.db, sirano);
  if (!document) throw MethodError("Belge bulunamadı.", 404);
  const std::string name = saveName(document->dosyaYolu, sirano);
  const bool onDisk = document->onDisk;
  CallResult r;
  if (onDisk) {
    const auto file = documentFile(ctx.documentsDir, document->diskYolu);
    if (!file) throw MethodError("Belge dosyası sunucuda bulunamadı.", 404);
    r.stream = fileStream(file->string());
  } else {
    r.stream = blobStream(ctx.db, BlobColumn::DocumentContent, sirano);
  }
  r.outs.push_back(r.stream->size);
  r.outs.push_back(name);
  return r;
}

CallResult acilisEkranlarVer(CallContext& ctx, const std::vector<nlohmann::json>&) {
  mobilstokunit::TAcilisEkranlar list;
  for (const store::Screen& screen : store::announcementScreens(ctx.db)) list.push_back(screenFrom(screen));
  return valueResult(objectToJson(list));
}

CallResult acilisReklamAdet(CallContext& ctx, const std::vector<nlohmann::json>&) {
  return valueResult(store::openingScreenCount(ctx.db));
}

// AcilisREklamVer(sira): opening screen `sira` (0-based); null beyond the last.
CallResult acilisReklamVer(CallContext& ctx, const std::vector<nlohmann::json>& in) {
  const int sira = argInt(in, 0);
  if (sira < 0) return valueResult(nullptr);
  const auto screen = store::openingScreenAt(ctx.db, sira);
  if (!screen) return valueResult(nullptr);
  return valueResult(objectToJson(screenFrom(*screen)));
}

// The active lines, escaped, each in its own emphasis (bold, a colour), joined
// into one HTML text; "" when there is none.
CallResult kayanYaziGetir(CallContext& ctx, const std::vector<nlohmann::json>&) {
  std::string html;
  for (const store::ScrollingLine& line : store::scrollingLines(ctx.db)) {
    if (line.metin.find_first_not_of(" \t\r\n") == std::string::npos) continue;
    if (!html.empty()) html += " &nbsp;&nbsp;&bull;&nbsp;&nbsp; ";
    std::string shown = htmlEscape(line.metin);
    if (line.kalin) shown = "<b>" + shown + "</b>";
    if (isHtmlColour(line.renk)) shown = "<font color=\"" + line.renk + "\">" + shown + "</font>";
    html += shown;
  }
  return valueResult(html);
}

// BannerResimVer(out size): the newest active banner (GIF); size 0 without one.
CallResult bannerResimVer(CallContext& ctx, const std::vector<nlohmann::json>&) {
  const auto banner = store::currentBanner(ctx.db);
  CallResult r;
  r.stream = banner ? blobStream(ctx.db, BlobColumn::Banner, banner->sirano) : StreamResult{};
  r.outs.push_back(r.stream->size);
  return r;
}

}  // namespace

bool isHtmlColour(const std::string& text) {
  if (text.size() != 7 || text[0] != '#') return false;
  return std::all_of(text.begin() + 1, text.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

int documentKind(const std::string& fileName) {
  const auto dot = fileName.find_last_of('.');
  const auto slash = fileName.find_last_of("/\\");
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return 0;
  const std::string ext = upperAscii(fileName.substr(dot));
  if (ext == ".PDF") return 4;
  if (ext == ".XLSX" || ext == ".XLS") return 6;
  if (ext == ".BMP" || ext == ".PNG" || ext == ".JPG") return 2;
  if (ext == ".DOC" || ext == ".DOCX") return 3;
  if (ext == ".PPT" || ext == ".PPTX") return 5;
  if (ext == ".MDB") return 1;
  return 0;
}

KORVENA_METHOD(DosyaListesi2, dosyaListesi2);
KORVENA_METHOD(BelgeIndir, belgeIndir);
KORVENA_METHOD(AcilisEkranlarVer, acilisEkranlarVer);
KORVENA_METHOD(AcilisReklamAdet, acilisReklamAdet);
KORVENA_METHOD(AcilisREklamVer, acilisReklamVer);
KORVENA_METHOD(KayanYaziGetir, kayanYaziGetir);
KORVENA_METHOD(BannerResimVer, bannerResimVer);

}  // namespace korvena::server
