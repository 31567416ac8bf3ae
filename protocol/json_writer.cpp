/*
 * Writes JSON text by appending straight to the caller's string, without building a document tree.
 * The free append functions each format one value, and JsonTableWriter uses them for its cells.
 * Five flags decide where brackets and commas go: the first column() or closeColumns() opens the
 * object, and the first beginRow() or finish() closes the column list. Within a row, cell() puts a
 * comma before every cell after the first. tableJsonText drives the writer over a whole Table in
 * the required call order.
 */
#include "protocol/json_writer.h"

#include <charconv>
#include <cmath>

#include <nlohmann/json.hpp>

#include "protocol/wire.h"

namespace korvena {

namespace {

constexpr char kHex[] = "0123456789abcdef";

// Length of the well-formed UTF-8 sequence starting at s[i] (2..4), or 0 when
// it is not one (overlong forms, surrogates and code points past U+10FFFF are
// refused, as nlohmann's decoder refuses them).
std::size_t sequenceLength(std::string_view s, std::size_t i) {
  const auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  // A continuation byte lies in 0x80..0xBF, and callers narrow that range for the byte after some
  // leads. An index past the end also fails, so a sequence cut off at the end of the text counts
  // as invalid.
  const auto cont = [&](std::size_t k, unsigned lo = 0x80, unsigned hi = 0xBF) {
    return k < s.size() && at(k) >= lo && at(k) <= hi;
  };
  const unsigned c = at(i);
  // Leads 0xC0 and 0xC1 could only encode overlong ASCII, so two-byte forms start at 0xC2. After
  // 0xE0 the second byte must be at least 0xA0 for the same reason. 0xED is capped at 0x9F to keep
  // out U+D800..U+DFFF, and the bounds after 0xF0 and 0xF4 hold four-byte forms to
  // U+10000..U+10FFFF.
  if (c >= 0xC2 && c <= 0xDF) return cont(i + 1) ? 2 : 0;
  if (c == 0xE0) return cont(i + 1, 0xA0) && cont(i + 2) ? 3 : 0;
  if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) return cont(i + 1) && cont(i + 2) ? 3 : 0;
  if (c == 0xED) return cont(i + 1, 0x80, 0x9F) && cont(i + 2) ? 3 : 0;
  if (c == 0xF0) return cont(i + 1, 0x90) && cont(i + 2) && cont(i + 3) ? 4 : 0;
  if (c >= 0xF1 && c <= 0xF3) return cont(i + 1) && cont(i + 2) && cont(i + 3) ? 4 : 0;
  if (c == 0xF4) return cont(i + 1, 0x80, 0x8F) && cont(i + 2) && cont(i + 3) ? 4 : 0;
  return 0;
}

// Writes the last two decimal digits of v, zero-padded: 7 gives "07" and 123 gives "23".
void appendTwoDigits(std::string& out, int v) {
  out += static_cast<char>('0' + v / 10 % 10);
  out += static_cast<char>('0' + v % 10);
}

void appendIsoDate(std::string& out, int y, int mo, int d) {
  // The year goes out in two halves: 2026 gives "20" then "26".
  appendTwoDigits(out, y / 100);
  appendTwoDigits(out, y % 100);
  out += '-';
  appendTwoDigits(out, mo);
  out += '-';
  appendTwoDigits(out, d);
}

}  // namespace

void appendJsonString(std::string& out, std::string_view s) {
  // The position where this string began, so the fallback can erase everything written for it, the
  // opening quote included.
  const std::size_t mark = out.size();
  out += '"';
  std::size_t run = 0;  // start of the bytes not yet copied
  // Plain bytes and valid multi-byte sequences are only stepped over here; they are copied in one
  // append when an escape or the end of the text is reached.
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x80) {
      const std::size_t n = sequenceLength(s, i);
      if (n == 0) {
        // Rare: leave the replacement of invalid bytes to nlohmann itself.
        out.resize(mark);
        // Indent -1 gives compact text, ensure_ascii false keeps non-ASCII as raw UTF-8, and the
        // replace handler puts U+FFFD for each invalid sequence. The whole string is therefore
        // serialised again from scratch rather than patched.
        out += nlohmann::json(std::string(s)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        return;
      }
      i += n;
      continue;
    }
    // DEL (0x7F) is not below 0x20 and passes through unescaped; only control bytes, the quote and
    // the backslash break a run.
    if (c >= 0x20 && c != '"' && c != '\\') {
      ++i;
      continue;
    }
    out.append(s.data() + run, i - run);
    out += '\\';
    switch (c) {
      case '"': out += '"'; break;
      case '\\': out += '\\'; break;
      case '\b': out += 'b'; break;
      case '\t': out += 't'; break;
      case '\n': out += 'n'; break;
      case '\f': out += 'f'; break;
      case '\r': out += 'r'; break;
      default:
        out += "u00";
        out += kHex[c >> 4];
        out += kHex[c & 0xF];
    }
    // The run restarts just after the escaped byte, so the next bulk copy skips it.
    run = ++i;
  }
  out.append(s.data() + run, s.size() - run);
  out += '"';
}

void appendJsonDouble(std::string& out, double v) {
  if (!std::isfinite(v)) {
    out += "null";
    return;
  }
  char buf[64];
  // This is nlohmann's own shortest round-trip printer, the one its dump uses, so the digits match
  // a document built as a tree.
  char* end = nlohmann::detail::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, static_cast<std::size_t>(end - buf));
}

void appendJsonInt(std::string& out, std::int64_t v) {
  // 24 bytes hold the 20 characters of the most negative int64.
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, static_cast<std::size_t>(r.ptr - buf));
}

void appendJsonKurus(std::string& out, std::int64_t kurus) {
  // Below 10^13 lira a cent's step is far above the double's, so the
  // shortest text that reads back as kurus / 100.0 is the amount itself with
  // its cents ("12.5", "12.05", "12.0"), as the float printer writes it.
  constexpr std::int64_t kExact = 1'000'000'000'000'000;
  // At or beyond ±10^15 kuruş (±10^13 lira) the amount goes through the double printer instead.
  // Below that bound, negating the amount further down stays in range.
  if (kurus <= -kExact || kurus >= kExact) {
    appendJsonDouble(out, static_cast<double>(kurus) / 100.0);
    return;
  }
  char buf[32];
  char* p = buf;
  if (kurus < 0) {
    *p++ = '-';
    kurus = -kurus;
  }
  p = std::to_chars(p, buf + sizeof buf, kurus / 100).ptr;
  *p++ = '.';
  // -1205 gives "-", "12", ".", then cents 5 as "0" and "5", so "-12.05". 1250 gives "12.5",
  // because a zero second digit is dropped, and 1200 gives "12.0".
  const auto cents = static_cast<int>(kurus % 100);
  if (cents == 0) {
    *p++ = '0';
  } else {
    *p++ = static_cast<char>('0' + cents / 10);
    if (cents % 10 != 0) *p++ = static_cast<char>('0' + cents % 10);
  }
  out.append(buf, static_cast<std::size_t>(p - buf));
}

// All columns must come before the first row, since beginRow closes the column list for good.
void JsonTableWriter::column(std::string_view name, FieldType type) {
  if (!started_) {
    out_ += "{\"columns\":[";
    started_ = true;
  }
  if (!firstColumn_) out_ += ',';
  firstColumn_ = false;
  out_ += "{\"name\":";
  appendJsonString(out_, name);
  out_ += ",\"type\":\"";
  out_ += fieldTypeName(type);
  out_ += "\"}";
}

// Repeated calls do nothing more. With no columns it still opens the object, so an empty table's
// text starts {"columns":[],"rows":[.
void JsonTableWriter::closeColumns() {
  if (columnsClosed_) return;
  if (!started_) {
    out_ += "{\"columns\":[";
    started_ = true;
  }
  out_ += "],\"rows\":[";
  columnsClosed_ = true;
}

void JsonTableWriter::beginRow() {
  closeColumns();
  if (!firstRow_) out_ += ',';
  firstRow_ = false;
  // Each row restarts the comma logic of cell().
  firstCell_ = true;
  out_ += '[';
}

void JsonTableWriter::null() {
  cell();
  out_ += "null";
}

void JsonTableWriter::integer(std::int64_t v) {
  cell();
  appendJsonInt(out_, v);
}

void JsonTableWriter::number(double v) {
  cell();
  appendJsonDouble(out_, v);
}

void JsonTableWriter::kurus(std::int64_t v) {
  cell();
  appendJsonKurus(out_, v);
}

void JsonTableWriter::text(std::string_view v) {
  cell();
  appendJsonString(out_, v);
}

void JsonTableWriter::boolean(bool v) {
  cell();
  out_ += v ? "true" : "false";
}

void JsonTableWriter::date(double dayCount) { calendarValue(dayCount, false); }

void JsonTableWriter::dateTime(double dayCount) { calendarValue(dayCount, true); }

void JsonTableWriter::calendarValue(double dayCount, bool withTime) {
  int y, mo, d, h, mi, s;
  decodeDateTime(dayCount, y, mo, d, h, mi, s);
  cell();
  out_ += '"';
  appendIsoDate(out_, y, mo, d);
  if (withTime) {
    out_ += 'T';
    appendTwoDigits(out_, h);
    out_ += ':';
    appendTwoDigits(out_, mi);
    out_ += ':';
    appendTwoDigits(out_, s);
  }
  out_ += '"';
}

void JsonTableWriter::blob(const std::uint8_t* data, std::size_t size) {
  cell();
  out_ += '"';
  out_ += base64Encode(Bytes(data, data + size));
  out_ += '"';
}

void JsonTableWriter::value(const Value& v, FieldType type) {
  // A null Value is written as null whatever the column type, before any conversion is tried.
  if (isNull(v)) return null();
  switch (type) {
    case FieldType::Integer:
    case FieldType::Int64:
      return integer(toInt(v));
    case FieldType::Double:
    // Currency cells go out as a double through number(), not as kuruş text.
    case FieldType::Currency:
      return number(toDouble(v));
    case FieldType::Text:
      // A value already held as std::string is written directly, without conversion through
      // toText.
      if (const auto* s = std::get_if<std::string>(&v)) return text(*s);
      return text(toText(v));
    case FieldType::Date:
      return date(toDouble(v));
    case FieldType::DateTime:
      return dateTime(toDouble(v));
    case FieldType::Boolean:
      return boolean(toBool(v));
    case FieldType::Blob:
      // Bytes are encoded as they are; any other Value is Base64-encoded from its text form.
      if (const auto* b = std::get_if<Bytes>(&v)) return blob(b->data(), b->size());
      {
        const std::string s = toText(v);
        return blob(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
      }
  }
  // Reached only for a type outside the cases above, and such a cell is written as null.
  null();
}

void JsonTableWriter::finish() {
  // With no rows written, the column list is still closed first, so an empty table ends with
  // "rows":[]}.
  closeColumns();
  out_ += "]}";
}

std::string tableJsonText(const Table& t) {
  std::string out;
  JsonTableWriter w(out);
  const int cc = t.columnCount();
  for (int c = 0; c < cc; ++c) w.column(t.column(c).name, t.column(c).type);
  // Rows go out by index up to totalRowCount. Each cell comes from storedValue and is written
  // according to its column's type.
  const int n = t.totalRowCount();
  for (int r = 0; r < n; ++r) {
    w.beginRow();
    for (int c = 0; c < cc; ++c) w.value(t.storedValue(r, c), t.column(c).type);
    w.endRow();
  }
  w.finish();
  return out;
}

}  // namespace korvena
