/*
 * Turns an import file or a list of records into RawRows of one kind, one row per call to next.
 * Each source reads or parses its whole input in the constructor, maps the header names to field
 * indexes once (mapHeader, whose faults go into headerProblems) and keeps where the data starts,
 * so rewind can go back for a second pass. CSV text is decoded from UTF-8 or Windows-1254, JSON
 * Lines must already be UTF-8, and XLSX is opened as a zip whose first sheet's XML is scanned tag
 * by tag. Faults that stop the whole file throw FileFault; faults of one row go into that row's
 * problems.
 */
#include "orderserver/integration/reader.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <nlohmann/json.hpp>
#include <zip.h>

namespace korvena::server::integration {

namespace {

// The whole-file cap is checked in readWhole before the buffer is allocated; kMaxSheet caps one
// zip entry in zipEntry the same way, before its uncompressed size is allocated.
constexpr std::uint64_t kMaxFile = 4ULL * 1024 * 1024 * 1024;  // 4 GiB
constexpr std::uint64_t kMaxSheet = 2ULL * 1024 * 1024 * 1024;

// Windows-1254 bytes 0x80..0xFF as Unicode code points; 0: not a character.
constexpr char32_t kCp1254High[128] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,
    0,      0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A,
    0x0153, 0,      0,      0x0178, 0x00A0, 0x00A1, 0x00A2, 0x00A3, 0x00A4, 0x00A5, 0x00A6, 0x00A7, 0x00A8, 0x00A9,
    0x00AA, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF, 0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7,
    0x00B8, 0x00B9, 0x00BA, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x00BF, 0x00C0, 0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5,
    0x00C6, 0x00C7, 0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF, 0x011E, 0x00D1, 0x00D2, 0x00D3,
    0x00D4, 0x00D5, 0x00D6, 0x00D7, 0x00D8, 0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x0130, 0x015E, 0x00DF, 0x00E0, 0x00E1,
    0x00E2, 0x00E3, 0x00E4, 0x00E5, 0x00E6, 0x00E7, 0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF,
    0x011F, 0x00F1, 0x00F2, 0x00F3, 0x00F4, 0x00F5, 0x00F6, 0x00F7, 0x00F8, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x0131,
    0x015F, 0x00FF};

// Encodes one code point as 1 to 4 UTF-8 bytes chosen by its range; e.g. 0x011E is below 0x800, so
// it gives 0xC0|(0x11E>>6) = 0xC4, then 0x80|0x1E = 0x9E.
void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Where the text stops being UTF-8; npos when all of it is.
std::size_t invalidUtf8At(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    // The lead byte's top bits give the sequence length: 110xxxxx is 2, 1110xxxx is 3, 11110xxx is
    // 4; a lone continuation byte or 0xF8..0xFF gives 0. 0xC0 and 0xC1 can only begin overlong
    // forms of ASCII, and a sequence cut off by the end of the text also fails.
    const int len = (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (len == 0 || c == 0xC0 || c == 0xC1 || i + len > s.size()) return i;
    for (int j = 1; j < len; ++j)
      if ((static_cast<unsigned char>(s[i + j]) & 0xC0) != 0x80) return i;
    i += len;
  }
  return std::string::npos;
}

// Counts the newlines before `at` for a 1-based line number in messages; it walks from the start,
// so it is only called once a fault is found.
long lineAt(std::string_view s, std::size_t at) {
  long line = 1;
  for (std::size_t i = 0; i < at && i < s.size(); ++i)
    if (s[i] == '\n') ++line;
  return line;
}

// Reads the file whole in binary mode, sizing the buffer from the end offset. Open, size and read
// failures all throw FileFault with row 0, since no line is known yet.
std::string readWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw FileFault(0, "", "Dosya açılamadı: " + path);
  in.seekg(0, std::ios::end);
  const auto size = static_cast<std::uint64_t>(in.tellg());
  if (size > kMaxFile) throw FileFault(0, "", "Dosya çok büyük: " + path);
  in.seekg(0);
  std::string bytes(size, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(size));
  if (!in) throw FileFault(0, "", "Dosya okunamadı: " + path);
  return bytes;
}

// Header names to field indexes; faults are the header's problems.
std::vector<int> mapHeader(const KindDef& def, const std::vector<std::string>& names, std::vector<Problem>& problems) {
  // One entry per header cell, in order: a field index, -1 for an unknown or empty name, -2 for
  // the operation column; fillRow routes each row's cells by it.
  std::vector<int> map;
  std::vector<bool> seen(def.fields.size(), false);
  bool opSeen = false;
  for (const std::string& n : names) {
    const int i = fieldIndex(def, n);
    map.push_back(i);
    if (i == -1) {
      if (fieldKey(n).empty()) continue;  // an empty header cell: a column to ignore only when it is empty
      const std::string k = fieldKey(n);
      // A column named like a plain password gets its own message pointing to the hash field
      // instead of the generic unknown-column one.
      problems.push_back({n, n,
                          k == "SIFRE" || k == "PASSWORD" || k == "PAROLA"
                              ? "Şifre düz metin olarak aktarılmaz: sütunu kaldırınız (kullanıcı şifresini "
                                "user-password ya da istek formuyla alır; SIFRE_HASH yalnızca Argon2id özeti alır)."
                              : "Bilinmeyen sütun (docs/integration.md'deki adlar kullanılmalıdır)."});
    } else if (i == -2) {
      if (opSeen) problems.push_back({n, n, "Sütun iki kez verilmiş."});
      opSeen = true;
    } else {
      // Both cells of a doubled field stay mapped and the later one wins in fillRow, but the
      // header problem already keeps any row from being read.
      if (seen[i]) problems.push_back({n, n, "Sütun iki kez verilmiş."});
      seen[i] = true;
    }
  }
  // Only fields that are both part of the key and required for a new row must appear in the
  // header; other requiredNew fields are not checked here.
  for (std::size_t i = 0; i < def.fields.size(); ++i) {
    if (def.fields[i].key && def.fields[i].requiredNew && !seen[i])
      problems.push_back({def.fields[i].name, "", "Zorunlu sütun eksik."});
  }
  return map;
}

// Resets the reused RawRow and moves each cell into its field's slot by the header map, so `cells`
// is consumed. Cells past the header's width, or under an empty header, are problems only when
// they hold text: header "KOD;AD" with the line "A1;Vida;;" gives four cells, the last two empty,
// and no problem.
void fillRow(const std::vector<int>& map, std::vector<std::string>& cells, long line, std::size_t fields, RawRow& row) {
  row.row = line;
  row.values.assign(fields, std::nullopt);
  row.op.clear();
  row.problems.clear();
  if (cells.size() > map.size()) {
    bool extra = false;
    for (std::size_t i = map.size(); i < cells.size(); ++i)
      if (!cells[i].empty()) extra = true;
    if (extra) row.problems.push_back({"", "", "Satırda başlıktaki sütunlardan fazla değer var."});
  }
  for (std::size_t i = 0; i < map.size() && i < cells.size(); ++i) {
    if (map[i] == -2) row.op = std::move(cells[i]);
    else if (map[i] >= 0) row.values[map[i]] = std::move(cells[i]);
    else if (!cells[i].empty()) row.problems.push_back({"", cells[i], "Başlığı olmayan sütunda değer var."});
  }
}

// The next row of a sheet-like source that is not blank, mapped to the kind's
// fields; false at the end. `read` gives the next record's cells and line.
template <class Read>
bool nextFilledRow(Read&& read, const std::vector<int>& map, std::vector<std::string>& cells, std::size_t fields,
                   RawRow& row) {
  // Skips records whose every cell is empty, such as blank lines or a line of only separators; the
  // line number still comes from `read`, so skipped lines keep counting.
  long line = 0;
  while (read(cells, line)) {
    bool empty = true;
    for (const std::string& c : cells)
      if (!c.empty()) empty = false;
    if (empty) continue;
    fillRow(map, cells, line, fields, row);
    return true;
  }
  return false;
}


// ---- CSV ----

class CsvSource : public RowSource {
 public:
  // Decodes the whole file up front, setting the base's encoding, guesses the separator, then
  // reads the first record as the header; the position and line after it are saved for rewind.
  CsvSource(const KindDef& def, const std::string& path) : def_(def) {
    text_ = decodeText(readWhole(path), encoding);
    std::vector<std::string> header;
    long line = 0;
    pos_ = 0;
    // The separator: the one of ; , TAB the header line holds most of.
    const std::string_view first = std::string_view(text_).substr(0, text_.find('\n'));
    std::size_t best = 0;
    for (char c : {';', ',', '\t'}) {
      const auto n = static_cast<std::size_t>(std::count(first.begin(), first.end(), c));
      if (n > best) {
        best = n;
        sep_ = c;
      }
    }
    // readRecord fails only when no text is left, so this throws just for an empty file.
    if (!readRecord(header, line)) throw FileFault(1, "", "Dosya boş: başlık satırı yok.");
    map_ = mapHeader(def_, header, headerProblems);
    dataStart_ = pos_;
    dataLine_ = line_;
  }
  void rewind() override {
    pos_ = dataStart_;
    line_ = dataLine_;
  }
  bool next(RawRow& row) override {
    return nextFilledRow([this](std::vector<std::string>& cells, long& line) { return readRecord(cells, line); }, map_,
                         cells_, def_.fields.size(), row);
  }

 private:
  // One record (quoted fields may hold separators, quotes doubled, line breaks).
  bool readRecord(std::vector<std::string>& cells, long& line) {
    // Scans from pos_ one character at a time, with `quoted` true inside a quoted field. A quote
    // opens one only as a cell's first character and only once per cell (wasQuoted), so text after
    // the closing quote is appended: "ab"c gives abc. Inside quotes "" is one quote, and a line
    // break stays in the cell but still advances line_, so `line`, the record's starting line,
    // stays right for later records.
    cells.clear();
    if (pos_ >= text_.size()) return false;
    line = line_;
    std::string cell;
    bool quoted = false, wasQuoted = false;
    while (pos_ < text_.size()) {
      const char c = text_[pos_++];
      if (quoted) {
        if (c == '"') {
          if (pos_ < text_.size() && text_[pos_] == '"') {
            cell += '"';
            ++pos_;
          } else {
            quoted = false;
          }
        } else {
          if (c == '\n') ++line_;
          cell += c;
        }
        continue;
      }
      if (c == '"' && cell.empty() && !wasQuoted) {
        quoted = wasQuoted = true;
      } else if (c == sep_) {
        cells.push_back(std::move(cell));
        cell.clear();
        wasQuoted = false;
      } else if (c == '\n') {
        ++line_;
        break;
      } else if (c == '\r' && (pos_ >= text_.size() || text_[pos_] == '\n')) {
        continue;
      } else {
        cell += c;
      }
    }
    // A quote still open at the end of the text has swallowed the rest of the file, so the whole
    // file is refused with the record's starting line.
    if (quoted) throw FileFault(line, "", "Tırnak kapanmamış (satır " + std::to_string(line) + ").");
    // The last cell is pushed even when empty: "a;" gives two cells and an empty line gives one
    // empty cell, which nextFilledRow then skips.
    cells.push_back(std::move(cell));
    return true;
  }

  const KindDef& def_;
  std::string text_;
  char sep_ = ';';
  std::size_t pos_ = 0, dataStart_ = 0;
  long line_ = 1, dataLine_ = 1;
  std::vector<int> map_;
  std::vector<std::string> cells_;
};

// ---- JSON Lines ----

class JsonlSource : public RowSource {
 public:
  // A leading UTF-8 BOM is dropped, then the bytes must be valid UTF-8 with no Windows-1254
  // fallback; the first bad byte's line goes into the FileFault.
  JsonlSource(const KindDef& def, const std::string& path) : def_(def) {
    std::string bytes = readWhole(path);
    if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) bytes.erase(0, 3);
    if (const auto bad = invalidUtf8At(bytes); bad != std::string::npos)
      throw FileFault(lineAt(bytes, bad), "", "JSON Lines dosyası UTF-8 olmalıdır (satır " +
                                                  std::to_string(lineAt(bytes, bad)) + ").");
    text_ = std::move(bytes);
    encoding = "UTF-8";
  }
  void rewind() override {
    pos_ = 0;
    // line_ is incremented before each line is used, so the first line is numbered 1.
    line_ = 0;
  }
  bool next(RawRow& row) override {
    // Each '\n'-ended line is one record; lines of only spaces, tabs or CR are skipped but still
    // counted, so row numbers match the file's lines. A line that is not JSON, or not an object,
    // is returned as a row whose only problem says so, and the next call goes on with the
    // following line.
    while (pos_ < text_.size()) {
      std::size_t end = text_.find('\n', pos_);
      if (end == std::string::npos) end = text_.size();
      const std::string_view line = std::string_view(text_).substr(pos_, end - pos_);
      pos_ = end + 1;
      ++line_;
      if (line.find_first_not_of(" \t\r") == std::string_view::npos) continue;
      row.row = line_;
      row.values.assign(def_.fields.size(), std::nullopt);
      row.op.clear();
      row.problems.clear();
      nlohmann::json j;
      try {
        j = nlohmann::json::parse(line);
      } catch (const nlohmann::json::exception&) {
        row.problems.push_back({"", std::string(line.substr(0, 80)), "Geçersiz JSON."});
        return true;
      }
      if (!j.is_object()) {
        row.problems.push_back({"", std::string(line.substr(0, 80)), "Her satır bir JSON nesnesi olmalıdır."});
        return true;
      }
      for (auto it = j.begin(); it != j.end(); ++it) {
        const int i = fieldIndex(def_, it.key());
        // Each value becomes the text a sheet cell would give: strings as they are, whole numbers
        // in their JSON form, decimals through spreadsheetNumber, booleans as 1 or 0, arrays of
        // strings joined by ';' in the cross-reference form, null as absent. Objects and mixed
        // arrays are a row problem and that key is skipped.
        std::optional<std::string> v;
        const nlohmann::json& x = it.value();
        if (x.is_string()) v = x.get<std::string>();
        else if (x.is_number_integer() || x.is_number_unsigned()) v = x.dump();
        else if (x.is_number_float()) v = spreadsheetNumber(x.dump());
        else if (x.is_boolean()) v = x.get<bool>() ? "1" : "0";
        else if (x.is_array() && std::all_of(x.begin(), x.end(), [](const nlohmann::json& e) { return e.is_string(); })) {
          std::string joined;  // a list (the cross-references): its texts joined by ';'
          for (const auto& e : x) joined += (joined.empty() ? "" : ";") + e.get<std::string>();
          v = std::move(joined);
        } else if (!x.is_null()) {
          row.problems.push_back({it.key(), x.dump().substr(0, 80), "Değer metin ya da sayı olmalıdır."});
          continue;
        }
        // Unknown keys are reported with their converted value; a null operation key leaves op
        // empty, which means a write.
        if (i == -1) {
          row.problems.push_back({it.key(), v.value_or(""), "Bilinmeyen alan."});
        } else if (i == -2) {
          row.op = v.value_or("");
        } else {
          row.values[i] = std::move(v);
        }
      }
      return true;
    }
    return false;
  }

 private:
  const KindDef& def_;
  std::string text_;
  std::size_t pos_ = 0;
  long line_ = 0;
};

// ---- XLSX: the first sheet, read with a small scan of its XML ----

struct ZipClose {
  // zip_discard closes the archive without writing anything back, matching the read-only open.
  void operator()(zip_t* z) const { zip_discard(z); }
};

// Reads one zip entry whole; nullopt when it is missing, its size is unknown, or it cannot be read
// in full, so optional parts of the package count as absent. Only an entry over kMaxSheet throws.
std::optional<std::string> zipEntry(zip_t* z, const std::string& name) {
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat(z, name.c_str(), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) return std::nullopt;
  if (st.size > kMaxSheet) throw FileFault(0, "", "Çalışma sayfası çok büyük.");
  zip_file_t* f = zip_fopen(z, name.c_str(), 0);
  if (!f) return std::nullopt;
  std::string data(st.size, '\0');
  const zip_int64_t got = zip_fread(f, data.data(), st.size);
  zip_fclose(f);
  if (got < 0 || static_cast<zip_uint64_t>(got) != st.size) return std::nullopt;
  return data;
}

// Appends the text with XML entities replaced: the five named ones and numeric &#N; or &#xH;.
// Unknown named entities are copied as written, and a '&' with no later ';' is copied alone; e.g.
// "A&amp;B&#305;" gives "A&B" then 305 = 0x131 as two UTF-8 bytes.
void decodeEntities(std::string_view in, std::string& out) {
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in[i] != '&') {
      out += in[i];
      continue;
    }
    const auto semi = in.find(';', i);
    if (semi == std::string_view::npos) {
      out += in[i];
      continue;
    }
    const std::string_view e = in.substr(i + 1, semi - i - 1);
    if (e == "amp") out += '&';
    else if (e == "lt") out += '<';
    else if (e == "gt") out += '>';
    else if (e == "quot") out += '"';
    else if (e == "apos") out += '\'';
    else if (!e.empty() && e[0] == '#') {
      const bool hex = e.size() > 1 && (e[1] == 'x' || e[1] == 'X');
      appendUtf8(out, static_cast<char32_t>(std::strtoul(std::string(e.substr(hex ? 2 : 1)).c_str(), nullptr, hex ? 16 : 10)));
    } else {
      out.append(in.substr(i, semi - i + 1));
    }
    // i lands on the ';' and the loop's ++i moves past it.
    i = semi;
  }
}

// A start or end tag found by the scan.
struct Tag {
  std::string_view name, attrs;
  bool end = false, selfClosing = false;
  std::size_t after = 0;  // just past '>'
};

// Finds the next tag at or after `from`. Comments are skipped whole; <? and <! constructs are
// stepped over by their '<' so the search goes on to the next '<'. The name loses any namespace
// prefix (x:row gives row), attrs keeps the text after the name for attribute(), and false means
// no complete tag is left.
bool nextTag(std::string_view x, std::size_t from, Tag& t) {
  for (;;) {
    const auto lt = x.find('<', from);
    if (lt == std::string_view::npos) return false;
    if (x.compare(lt, 4, "<!--") == 0) {
      const auto e = x.find("-->", lt);
      if (e == std::string_view::npos) return false;
      from = e + 3;
      continue;
    }
    if (lt + 1 < x.size() && (x[lt + 1] == '?' || x[lt + 1] == '!')) {
      from = lt + 1;
      continue;
    }
    const auto gt = x.find('>', lt);
    if (gt == std::string_view::npos) return false;
    std::string_view body = x.substr(lt + 1, gt - lt - 1);
    t.end = !body.empty() && body[0] == '/';
    if (t.end) body.remove_prefix(1);
    t.selfClosing = !body.empty() && body.back() == '/';
    if (t.selfClosing) body.remove_suffix(1);
    const auto space = body.find_first_of(" \t\r\n");
    t.name = body.substr(0, space);
    if (const auto colon = t.name.find(':'); colon != std::string_view::npos) t.name = t.name.substr(colon + 1);
    t.attrs = space == std::string_view::npos ? std::string_view() : body.substr(space);
    t.after = gt + 1;
    return true;
  }
}

// Finds name= where the name starts the text or follows whitespace or a namespace colon, so a
// search for id matches r:id but not xid. The value runs to the next copy of whichever quote
// opened it and has its entities decoded; a missing attribute gives an empty string.
std::string attribute(std::string_view attrs, std::string_view name) {
  std::size_t at = 0;
  while ((at = attrs.find(name, at)) != std::string_view::npos) {
    const bool startOk = at == 0 || attrs[at - 1] == ' ' || attrs[at - 1] == '\t' || attrs[at - 1] == '\n' ||
                         attrs[at - 1] == ':';
    std::size_t p = at + name.size();
    if (startOk && p < attrs.size() && attrs[p] == '=') {
      const char q = attrs[p + 1];
      const auto close = attrs.find(q, p + 2);
      if (close == std::string_view::npos) return {};
      std::string out;
      decodeEntities(attrs.substr(p + 2, close - p - 2), out);
      return out;
    }
    at = p;
  }
  return {};
}

// The text of <t> elements from `from` up to the end tag `until`.
std::string innerText(std::string_view x, std::size_t& from, std::string_view until) {
  // Joins the decoded character data of every <t> and <v> element until the end tag `until` and
  // leaves `from` past it, so a rich shared string <si><r><t>a</t></r><r><t>b</t></r></si> gives
  // "ab"; other tags in between are passed over.
  std::string out;
  Tag t;
  while (nextTag(x, from, t)) {
    from = t.after;
    if (t.end && t.name == until) break;
    if (!t.end && !t.selfClosing && (t.name == "t" || t.name == "v")) {
      const auto close = x.find('<', t.after);
      if (close == std::string_view::npos) break;
      decodeEntities(x.substr(t.after, close - t.after), out);
      from = close;
    }
  }
  return out;
}

// Turns the leading capitals of a cell reference into a 0-based column: "A1" is 0, "Z7" is 25,
// "AB3" is 1*26+2-1 = 27. A reference with no letters gives -1.
int columnOf(std::string_view ref) {
  int col = 0;
  for (char c : ref) {
    if (c < 'A' || c > 'Z') break;
    col = col * 26 + (c - 'A' + 1);
  }
  return col - 1;
}

class XlsxSource : public RowSource {
 public:
  // Opens the package read-only, finds the first sheet through workbook.xml and its relationships,
  // loads the shared strings and the sheet's XML, then reads the first row as the header.
  // xl/worksheets/sheet1.xml is used when the workbook, the first sheet's id or its relation
  // cannot be found.
  XlsxSource(const KindDef& def, const std::string& path) : def_(def) {
    int error = 0;
    std::unique_ptr<zip_t, ZipClose> z(zip_open(path.c_str(), ZIP_RDONLY, &error));
    if (!z) throw FileFault(0, "", "XLSX dosyası açılamadı (bir Excel .xlsx dosyası olmalıdır): " + path);
    std::string sheet = "xl/worksheets/sheet1.xml";
    if (const auto book = zipEntry(z.get(), "xl/workbook.xml")) {
      Tag t;
      std::size_t at = 0;
      std::string rid;
      while (nextTag(*book, at, t)) {
        at = t.after;
        if (!t.end && t.name == "sheet") {
          rid = attribute(t.attrs, "id");
          break;
        }
      }
      if (const auto rels = zipEntry(z.get(), "xl/_rels/workbook.xml.rels"); rels && !rid.empty()) {
        at = 0;
        while (nextTag(*rels, at, t)) {
          at = t.after;
          if (!t.end && t.name == "Relationship" && attribute(t.attrs, "Id") == rid) {
            const std::string target = attribute(t.attrs, "Target");
            // A Target starting with '/' is taken from the package root, others are relative to
            // xl/: "worksheets/sheet2.xml" becomes "xl/worksheets/sheet2.xml".
            sheet = target.rfind("/", 0) == 0 ? target.substr(1) : "xl/" + target;
            break;
          }
        }
      }
    }
    // Shared strings stay in file order since cells of type s refer to them by position; an empty
    // <si/> still takes a slot so later indexes stay aligned.
    if (const auto strings = zipEntry(z.get(), "xl/sharedStrings.xml")) {
      Tag t;
      std::size_t at = 0;
      while (nextTag(*strings, at, t)) {
        at = t.after;
        if (!t.end && !t.selfClosing && t.name == "si") shared_.push_back(innerText(*strings, at, "si"));
        else if (!t.end && t.selfClosing && t.name == "si") shared_.emplace_back();
      }
    }
    auto data = zipEntry(z.get(), sheet);
    if (!data) throw FileFault(0, "", "XLSX dosyasında çalışma sayfası bulunamadı.");
    xml_ = std::move(*data);
    encoding = "UTF-8";
    std::vector<std::string> header;
    long line = 0;
    // Only a sheet with no <row> at all fails here; a first row whose cells are all empty is still
    // taken as the header.
    if (!readRow(header, line)) throw FileFault(1, "", "Çalışma sayfası boş: başlık satırı yok.");
    map_ = mapHeader(def_, header, headerProblems);
    dataStart_ = pos_;
  }
  void rewind() override { pos_ = dataStart_; }
  bool next(RawRow& row) override {
    return nextFilledRow([this](std::vector<std::string>& cells, long& line) { return readRow(cells, line); }, map_,
                         cells_, def_.fields.size(), row);
  }

 private:
  // Reads the next <row> into cells by column; `line` is the row's r attribute, or one past the
  // previous row when r is missing, so problems cite the sheet's own row numbers. A cell with an r
  // reference goes to that column, leaving skipped columns as empty strings so sparse rows stay
  // aligned with the header; a cell without r takes the column after the previous one.
  bool readRow(std::vector<std::string>& cells, long& line) {
    cells.clear();
    Tag t;
    while (nextTag(xml_, pos_, t)) {
      pos_ = t.after;
      if (t.end || t.name != "row") continue;
      const std::string r = attribute(t.attrs, "r");
      line = r.empty() ? lastRow_ + 1 : std::strtol(r.c_str(), nullptr, 10);
      lastRow_ = line;
      if (t.selfClosing) return true;
      int col = 0;
      while (nextTag(xml_, pos_, t)) {
        pos_ = t.after;
        if (t.end && t.name == "row") break;
        if (t.end || t.name != "c") continue;
        const std::string ref = attribute(t.attrs, "r");
        if (!ref.empty()) col = columnOf(ref);
        const std::string type = attribute(t.attrs, "t");
        std::string value;
        if (!t.selfClosing) value = innerText(xml_, pos_, "c");
        // s is an index into the shared strings, out of range giving an empty text; b is shown as
        // 1 or 0; a plain or n number goes through spreadsheetNumber. Other types, such as inline
        // or formula strings, keep their text.
        if (type == "s") {
          const auto i = std::strtoul(value.c_str(), nullptr, 10);
          value = i < shared_.size() ? shared_[i] : std::string();
        } else if (type == "b") {
          value = value == "1" ? "1" : "0";
        } else if (type.empty() || type == "n") {
          value = spreadsheetNumber(value);
        }
        // A reference with no letters (-1) or past column index 16384 drops the cell instead of
        // growing the row.
        if (col < 0 || col > 16384) continue;
        if (static_cast<int>(cells.size()) <= col) cells.resize(col + 1);
        cells[col] = std::move(value);
        ++col;
      }
      return true;
    }
    return false;
  }

  const KindDef& def_;
  std::string xml_;
  std::vector<std::string> shared_;
  std::size_t pos_ = 0, dataStart_ = 0;
  long lastRow_ = 0;
  std::vector<int> map_;
  std::vector<std::string> cells_;
};

// Serves records already in memory and keeps only a reference to the vector, so the records must
// outlive the source. Rows are numbered from 1 in the records' order, names go through fieldIndex
// as file headers do, and unknown names are row problems rather than header problems; a later copy
// of a name overwrites the earlier value.
class RecordSource : public RowSource {
 public:
  RecordSource(const KindDef& def, const std::vector<Record>& records) : def_(def), records_(records) {
    encoding = "UTF-8";
  }
  void rewind() override { at_ = 0; }
  bool next(RawRow& row) override {
    if (at_ >= records_.size()) return false;
    const Record& r = records_[at_++];
    row.row = static_cast<long>(at_);
    row.values.assign(def_.fields.size(), std::nullopt);
    row.op.clear();
    row.problems.clear();
    for (const auto& [name, value] : r) {
      const int i = fieldIndex(def_, name);
      if (i == -1) row.problems.push_back({name, value, "Bilinmeyen alan."});
      else if (i == -2) row.op = value;
      else row.values[i] = value;
    }
    return true;
  }

 private:
  const KindDef& def_;
  const std::vector<Record>& records_;
  std::size_t at_ = 0;
};

}  // namespace

// UTF-16 byte order marks and any NUL byte are refused first. After a UTF-8 BOM is dropped, text
// that is valid UTF-8 throughout is returned as it is; otherwise every byte from 0x80 up is mapped
// through kCp1254High, so a file mixing both is read wholly as Windows-1254. A byte with no
// mapping stops the decode with its line.
std::string decodeText(std::string bytes, std::string& encoding) {
  if (bytes.rfind("\xFF\xFE", 0) == 0 || bytes.rfind("\xFE\xFF", 0) == 0)
    throw FileFault(1, "", "Dosya UTF-16 kodlamalı: UTF-8 ya da Windows-1254 (Türkçe) olarak kaydediniz.");
  if (const auto nul = bytes.find('\0'); nul != std::string::npos)
    throw FileFault(lineAt(bytes, nul), "",
                    "Dosya metin değil ya da kodlaması tanınmıyor (satır " + std::to_string(lineAt(bytes, nul)) +
                        "): UTF-8 ya da Windows-1254 olarak kaydediniz.");
  if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) bytes.erase(0, 3);
  if (invalidUtf8At(bytes) == std::string::npos) {
    encoding = "UTF-8";
    return bytes;
  }
  std::string out;
  // Each high byte grows to two or three UTF-8 bytes; the reserve is only a size hint.
  out.reserve(bytes.size() + bytes.size() / 8);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c < 0x80) {
      out += static_cast<char>(c);
      continue;
    }
    const char32_t u = kCp1254High[c - 0x80];
    if (u == 0) {
      const long line = lineAt(bytes, i);
      throw FileFault(line, "", "Dosyanın kodlaması tanınmıyor (satır " + std::to_string(line) +
                                    "): UTF-8 ya da Windows-1254 olarak kaydediniz.");
    }
    appendUtf8(out, u);
  }
  encoding = "Windows-1254";
  return out;
}

std::unique_ptr<RowSource> recordSource(const KindDef& def, const std::vector<Record>& records) {
  return std::make_unique<RecordSource>(def, records);
}

// Each constructor reads the whole file and its header, so opening, decoding and format faults
// come out of this call; a CSV can still throw from next for an unclosed quote.
std::unique_ptr<RowSource> fileSource(const KindDef& def, const std::string& path, FileFormat format) {
  switch (format) {
    case FileFormat::Csv: return std::make_unique<CsvSource>(def, path);
    case FileFormat::Jsonl: return std::make_unique<JsonlSource>(def, path);
    case FileFormat::Xlsx: return std::make_unique<XlsxSource>(def, path);
  }
  // Reached only for a value outside the listed enum cases.
  throw FileFault(0, "", "Bilinmeyen dosya biçimi.");
}

std::optional<FileFormat> formatByName(std::string_view name) {
  if (name == "csv") return FileFormat::Csv;
  if (name == "xlsx") return FileFormat::Xlsx;
  if (name == "jsonl" || name == "ndjson") return FileFormat::Jsonl;
  return std::nullopt;
}

// Only the text after the last '.' counts, lowered in ASCII: "Stok.XLSX" gives xlsx. txt and tsv
// are read as CSV, whose separator is then found from the header line.
std::optional<FileFormat> formatOfPath(const std::string& path) {
  const auto dot = path.rfind('.');
  if (dot == std::string::npos) return std::nullopt;
  std::string ext;
  for (char c : path.substr(dot + 1)) ext += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (ext == "txt" || ext == "tsv") return FileFormat::Csv;
  return formatByName(ext);
}

}  // namespace korvena::server::integration
