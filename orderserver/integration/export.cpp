// Orders out: CSV and XLSX (one row per order line, the order's fields
// repeated), JSON Lines (one order per line), each file written atomically;
// and the spool folder with one file per new order.
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include "orderserver/integration/integration.h"
#include "orderserver/integration/model.h"
#include "orderserver/integration/store.h"
#include "orderserver/storage/database.h"

namespace korvena::server::integration {

namespace {

// The flag makes an XLSX cell numeric; CSV ignores it and writes only the text.
struct OutCell {
  bool number = false;
  std::string text;
};

// The header order must match the cell order of orderRows: the first 19 columns are order fields
// and the last 17 are line fields, 36 in all. KARGOFIRMAKOD and KARGOTAKIPNO exist only in the
// JSON.
const std::vector<std::string>& orderColumns() {
  static const std::vector<std::string> c{
      "AKISNO",        "SIPARISNO",     "TARIH",        "DURUM",         "DURUMADI",      "CARIKOD",
      "CARIADI",       "KULLANICI",     "TESLIM",       "KARGOTURU",     "KARGOFIRMA",    "VERENNOTU",
      "ALANNOTU",      "SATICINOTU",    "TUTAR",        "INDIRIM",       "NETTUTAR",      "VERGI",
      "GENELTOPLAM",   "SIRA",          "KOD",          "BARKOD",        "STOKADI",       "MIKTAR",
      "TESLIMEDILEN",  "KALAN",         "KDV",          "BIRIMFIYAT",    "INDIRIMORANI1", "INDIRIMORANI2",
      "INDIRIMORANI3", "INDIRIMORANI4", "NETBIRIMFIYAT", "SATIRNETTUTAR", "SATIRVERGI",   "SATIRACIKLAMA"};
  return c;
}

// std::to_chars gives the shortest text that reads back as the same double, with a '.' decimal
// point whatever the locale. For example, 12.5 becomes "12.5" and 10 becomes "10".
std::string rateText(double v) {
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

OutCell num(std::int64_t v) { return {true, std::to_string(v)}; }
OutCell money(std::int64_t kurus) { return {true, liraText(kurus)}; }
OutCell txt(std::string s) { return {false, std::move(s)}; }

std::vector<std::vector<OutCell>> orderRows(const std::vector<OrderOut>& orders) {
  std::vector<std::vector<OutCell>> rows;
  for (const OrderOut& o : orders) {
    // These 19 cells are repeated on every line row of the order.
    std::vector<OutCell> head{num(o.seq),          num(o.orderNo),         txt(o.date),         num(o.state),
                              txt(o.stateName),    txt(o.accountCode),     txt(o.accountName),  txt(o.user),
                              txt(o.delivery),     txt(o.cargoType),       txt(o.cargoCompany), txt(o.customerNote),
                              txt(o.sellerNote),   txt(o.representativeNote), money(o.totalKurus),
                              money(o.discountKurus), money(o.netKurus),   money(o.vatKurus),   money(o.grandKurus)};
    // An order without lines still gets one row. Its 17 line cells are default OutCells with empty
    // text, which CSV writes as empty fields and XLSX leaves out.
    if (o.lines.empty()) {
      head.resize(orderColumns().size());
      rows.push_back(std::move(head));
      continue;
    }
    for (const OrderLineOut& l : o.lines) {
      // Each line starts from a copy of the order cells and appends its own 17.
      std::vector<OutCell> row = head;
      for (OutCell c : {num(l.sira), txt(l.stockCode), txt(l.barcode), txt(l.name), num(l.quantity), num(l.delivered),
                        num(l.open), num(l.kdv), money(l.unitKurus), OutCell{true, rateText(l.rates[0])},
                        OutCell{true, rateText(l.rates[1])}, OutCell{true, rateText(l.rates[2])},
                        OutCell{true, rateText(l.rates[3])}, money(l.netUnitKurus), money(l.netKurus),
                        money(l.vatKurus), txt(l.note)})
        row.push_back(std::move(c));
      rows.push_back(std::move(row));
    }
  }
  return rows;
}

// A field is quoted only when it holds the separator, a quote or a line break, and inner quotes
// are doubled. For example, a;"b" becomes "a;""b""".
std::string csvField(const std::string& s) {
  if (s.find_first_of(";\"\r\n") == std::string::npos) return s;
  std::string out = "\"";
  for (char c : s) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// Amounts are lira text strings and discount rates are JSON numbers. Lines go under SATIRLAR,
// which is an empty array when the order has none.
nlohmann::json orderJson(const OrderOut& o) {
  nlohmann::json j = {{"AKISNO", o.seq},
                      {"SIPARISNO", o.orderNo},
                      {"TARIH", o.date},
                      {"DURUM", o.state},
                      {"DURUMADI", o.stateName},
                      {"CARIKOD", o.accountCode},
                      {"CARIADI", o.accountName},
                      {"KULLANICI", o.user},
                      {"TESLIM", o.delivery},
                      {"KARGOTURU", o.cargoType},
                      {"KARGOFIRMA", o.cargoCompany},
                      {"KARGOFIRMAKOD", o.cargoCompanyCode},
                      {"KARGOTAKIPNO", o.trackingNo},
                      {"VERENNOTU", o.customerNote},
                      {"ALANNOTU", o.sellerNote},
                      {"SATICINOTU", o.representativeNote},
                      {"TUTAR", liraText(o.totalKurus)},
                      {"INDIRIM", liraText(o.discountKurus)},
                      {"NETTUTAR", liraText(o.netKurus)},
                      {"VERGI", liraText(o.vatKurus)},
                      {"GENELTOPLAM", liraText(o.grandKurus)}};
  nlohmann::json lines = nlohmann::json::array();
  for (const OrderLineOut& l : o.lines) {
    lines.push_back({{"SIRA", l.sira},
                     {"KOD", l.stockCode},
                     {"BARKOD", l.barcode},
                     {"STOKADI", l.name},
                     {"MIKTAR", l.quantity},
                     {"TESLIMEDILEN", l.delivered},
                     {"KALAN", l.open},
                     {"KDV", l.kdv},
                     {"BIRIMFIYAT", liraText(l.unitKurus)},
                     {"INDIRIMORANI1", l.rates[0]},
                     {"INDIRIMORANI2", l.rates[1]},
                     {"INDIRIMORANI3", l.rates[2]},
                     {"INDIRIMORANI4", l.rates[3]},
                     {"NETBIRIMFIYAT", liraText(l.netUnitKurus)},
                     {"NETTUTAR", liraText(l.netKurus)},
                     {"VERGI", liraText(l.vatKurus)},
                     {"ACIKLAMA", l.note}});
  }
  j["SATIRLAR"] = std::move(lines);
  return j;
}

std::string xmlEscape(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default:
        // Control bytes other than tab, LF and CR are dropped. Bytes of 0x80 and above pass
        // through unchanged as UTF-8.
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r') break;  // not allowed in XML
        out += c;
    }
  }
  return out;
}

std::string columnName(std::size_t i) {
  std::string s;
  // Bijective base 26 from a 0-based index: 0 gives A and 25 gives Z. For 26, n is 27, which
  // yields 'A' and then n is 1, which yields 'A' again, giving "AA". For 27 the result is "AB".
  for (std::size_t n = i + 1; n > 0; n = (n - 1) / 26) s.insert(s.begin(), static_cast<char>('A' + (n - 1) % 26));
  return s;
}

// A workbook of one sheet "Siparisler": texts inline, numbers as numbers.
void writeXlsx(const std::string& path, const std::vector<std::string>& header,
               const std::vector<std::vector<OutCell>>& rows) {
  std::string sheet =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
  auto addRow = [&](std::size_t r, const std::vector<OutCell>& cells) {
    sheet += "<row r=\"" + std::to_string(r) + "\">";
    for (std::size_t c = 0; c < cells.size(); ++c) {
      const std::string ref = columnName(c) + std::to_string(r);
      // Empty cells are left out entirely. Because every cell carries its own reference, later
      // cells keep their columns. Numeric text is written unescaped, since it comes from
      // to_string, liraText or to_chars.
      if (cells[c].number && !cells[c].text.empty()) {
        sheet += "<c r=\"" + ref + "\"><v>" + cells[c].text + "</v></c>";
      } else if (!cells[c].text.empty()) {
        sheet += "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t xml:space=\"preserve\">" + xmlEscape(cells[c].text) +
                 "</t></is></c>";
      }
    }
    sheet += "</row>";
  };
  std::vector<OutCell> head;
  for (const std::string& h : header) head.push_back(txt(h));
  // The header is sheet row 1, so data row r lands on sheet row r + 2.
  addRow(1, head);
  for (std::size_t r = 0; r < rows.size(); ++r) addRow(r + 2, rows[r]);
  sheet += "</sheetData></worksheet>";

  // These are the smallest set of package parts that form a one-sheet workbook.
  const std::vector<std::pair<const char*, std::string>> parts{
      {"[Content_Types].xml",
       "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
       "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
       "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
       "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
       "<Override PartName=\"/xl/workbook.xml\" "
       "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
       "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
       "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
       "</Types>"},
      {"_rels/.rels",
       "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
       "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
       "<Relationship Id=\"rId1\" "
       "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
       "Target=\"xl/workbook.xml\"/></Relationships>"},
      {"xl/workbook.xml",
       "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
       "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
       "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
       "<sheets><sheet name=\"Siparisler\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
      {"xl/_rels/workbook.xml.rels",
       "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
       "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
       "<Relationship Id=\"rId1\" "
       "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
       "Target=\"worksheets/sheet1.xml\"/></Relationships>"},
      {"xl/worksheets/sheet1.xml", std::move(sheet)},
  };
  int error = 0;
  // The buffers are added without copying, and libzip reads them when the archive is closed.
  // `parts` therefore has to outlive zip_close, which it does in this scope.
  zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!z) throw std::runtime_error("XLSX dosyası oluşturulamadı: " + path);
  for (const auto& [name, data] : parts) {
    zip_source_t* src = zip_source_buffer(z, data.data(), data.size(), 0);
    if (!src || zip_file_add(z, name, src, ZIP_FL_ENC_UTF_8) < 0) {
      // A source that zip_file_add did not take is freed here; discarding the archive writes
      // nothing.
      if (src) zip_source_free(src);
      zip_discard(z);
      throw std::runtime_error("XLSX dosyası yazılamadı: " + path);
    }
  }
  // A failed close leaves the archive open, so it is discarded.
  if (zip_close(z) != 0) {
    zip_discard(z);
    throw std::runtime_error("XLSX dosyası yazılamadı: " + path);
  }
}

void syncPath(const std::string& path, bool directory) {
  // A directory is opened read-only so its entries can be synced, which makes a rename durable.
  const int fd = ::open(path.c_str(), (directory ? O_RDONLY | O_DIRECTORY : O_RDONLY) | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("Dosya açılamadı: " + path);
  const int rc = ::fsync(fd);
  ::close(fd);
  if (rc != 0) throw std::runtime_error("Dosya diske yazılamadı: " + path);
}

// `fill` writes the temporary file; then it is synced and renamed over `path`.
void writeAtomically(const std::string& path, const std::function<void(const std::string&)>& fill) {
  namespace fs = std::filesystem;
  const fs::path target(path);
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  // The temporary file sits in the target's own folder, so the rename stays on one filesystem, and
  // the process id keeps two processes apart. For example, out/siparis.csv is written first as
  // out/.siparis.csv.yaziliyor-4711.
  const std::string temp = (folder / ("." + target.filename().string() + ".yaziliyor-" + std::to_string(getpid()))).string();
  try {
    fill(temp);
    // The content is synced before the rename, so the name never points at a partly written file.
    // The folder sync afterwards makes the rename itself durable.
    syncPath(temp, false);
    if (std::rename(temp.c_str(), path.c_str()) != 0)
      throw std::runtime_error("Dosya yerine konamadı: " + path + " (" + std::strerror(errno) + ")");
    syncPath(folder.string(), true);
  } catch (...) {
    std::error_code ec;
    fs::remove(temp, ec);
    throw;
  }
}

void writeText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  // The stream is closed before it is checked, so a failed final flush is reported too.
  out.close();
  if (!out) throw std::runtime_error("Dosya yazılamadı: " + path);
}

}  // namespace

std::string orderJsonText(const OrderOut& order) { return orderJson(order).dump(); }

// JSON Lines gives one compact object per order. Every other format gives semicolon-separated CSV
// with CRLF line ends.
std::string ordersText(const std::vector<OrderOut>& orders, ExportFormat format) {
  std::string out;
  if (format == ExportFormat::Jsonl) {
    for (const OrderOut& o : orders) out += orderJson(o).dump() + "\n";
    return out;
  }
  const auto& header = orderColumns();
  for (std::size_t i = 0; i < header.size(); ++i) out += (i ? ";" : "") + header[i];
  out += "\r\n";
  for (const auto& row : orderRows(orders)) {
    for (std::size_t i = 0; i < row.size(); ++i) out += (i ? ";" : "") + csvField(row[i].text);
    out += "\r\n";
  }
  return out;
}

void writeOrdersFile(const std::vector<OrderOut>& orders, ExportFormat format, const std::string& path) {
  writeAtomically(path, [&](const std::string& temp) {
    // XLSX goes through libzip straight to the temporary file; CSV and JSON Lines are built in
    // memory first.
    if (format == ExportFormat::Xlsx) writeXlsx(temp, orderColumns(), orderRows(orders));
    else writeText(temp, ordersText(orders, format));
  });
}

// The state file holds the last feed sequence spooled. If it is missing or unreadable, the spool
// starts from 0. Orders are read in pages of 200.
int spoolNewOrders(Database& db, const std::string& dir) {
  namespace fs = std::filesystem;
  const std::string stateFile = (fs::path(dir) / ".akis-sirasi").string();
  std::int64_t seq = 0;
  {
    std::ifstream in(stateFile);
    if (in) in >> seq;
  }
  int written = 0;
  for (;;) {
    std::int64_t last = seq;
    // `last` comes back as the sequence reached. If it is unchanged, nothing new has arrived and
    // the loop stops.
    const std::vector<std::int64_t> numbers = newOrdersAfter(db, seq, 200, &last);
    std::vector<std::pair<std::int64_t, std::int64_t>> ids;
    for (std::int64_t n : numbers) ids.emplace_back(0, n);
    std::vector<OrderOut> orders;
    // Each page of orders is read within one snapshot.
    db.readSnapshot([&] { orders = readOrders(db, ids); });
    for (OrderOut& o : orders) {
      nlohmann::json j = orderJson(o);
      j.erase("AKISNO");  // the file holds the order as it was made, not where the feed stood
      const std::string file = (fs::path(dir) / ("siparis-" + std::to_string(o.orderNo) + ".json")).string();
      // Order files are written before the state advances. After a crash in between, the same
      // orders are written again under the same names instead of being skipped.
      writeAtomically(file, [&](const std::string& temp) { writeText(temp, j.dump(2) + "\n"); });
      ++written;
    }
    if (last == seq) break;
    seq = last;
    // The sequence is saved only after every file of the page is in place.
    writeAtomically(stateFile, [&](const std::string& temp) { writeText(temp, std::to_string(seq) + "\n"); });
    // A page shorter than 200 means the feed has caught up, which saves one more query.
    if (numbers.size() < 200) break;
  }
  return written;
}

}  // namespace korvena::server::integration
