// The integration model inside: each kind's fields (the names on the wire, their
// types, ranges and columns) and the parsing of one row's texts into checked
// values. No SQL here; the store (store.h) turns checked rows into writes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "orderserver/integration/integration.h"

namespace korvena::server::integration {

enum class Type {
  Text,      // UTF-8 text, at most maxLen characters
  Int,       // whole number in [min, max]
  Money,     // lira with at most two decimals on the wire; kuruş in the column
  Quantity,  // a decimal with at most three decimals
  Percent,   // 0..100 with at most two decimals
  Flag,      // 0/1 (also E/H, evet/hayır, true/false)
  Date,      // YYYY-MM-DD (also GG.AA.YYYY, an Excel date number)
  Time,      // SS:DD or SS:DD:ss
  DateTime,  // YYYY-MM-DDTHH:MM:SS (also "YYYY-MM-DD HH:MM[:SS]", GG.AA.YYYY SS:DD)
  Ref,       // the code of a row of another kind; its internal number in the column
  Hash,      // an Argon2id hash made by the server ($argon2id$...)
  CrossRefs, // a list "KIND:NUMBER;KIND:NUMBER" kept in a table of its own (stock: stok_capraz)
};

// The kinds of a cross-reference number, in their listing order.
inline constexpr const char* kCrossRefKinds[] = {"OEM", "RAKIP", "ESKI", "BARKOD"};
// A cross-reference list's entries: each "KIND:NUMBER", sorted by kind (in
// kCrossRefKinds' order) then number, without repeats, joined by ';' (the form
// parseRow gives a CrossRefs field).
std::vector<std::pair<std::string, std::string>> crossRefEntries(std::string_view canonical);

// Whether the field is a column of the kind's table (a CrossRefs list is not).
inline bool inTable(Type t) { return t != Type::CrossRefs; }

// What a Ref field points at (the store knows how to look each one up).
enum class RefTo { None, Account, Staff, User, Movement, Invoice, Stock, CargoType, CargoCompany, Order };

struct FieldDef {
  const char* name;            // on the wire (file header, JSON key)
  Type type;
  const char* column;          // in the table
  bool key = false;            // part of the natural key
  bool requiredNew = false;    // a new row needs it
  int maxLen = 0;              // Text: characters
  double min = 0, max = 0;     // Int, Money (lira), Quantity, Percent
  RefTo ref = RefTo::None;
  const char* meaning = "";    // in the wholesaler's terms
  const char* example = "";
  const char* absent = "";     // what a missing field means ("" : the stored value stays, a new row gets the default)
};

struct KindDef {
  Kind kind;
  const char* name;       // canonical (English)
  const char* turkish;    // accepted as well
  const char* title;      // in the wholesaler's terms
  const char* table;
  const char* idColumn;   // the internal row number ("" : the key is the row)
  const char* activeColumn;  // "" : deleted rows are removed, not deactivated
  bool insertAllowed = true;
  bool deleteAllowed = true;
  bool snapshotAllowed = false;
  std::vector<FieldDef> fields;
};

const KindDef& kindDef(Kind kind);

// A checked value: nothing (absent), a whole number (also kuruş, flags, a
// resolved reference), a decimal, or a text (also dates, a reference's code
// before it is resolved).
using Cell = std::variant<std::monostate, std::int64_t, double, std::string>;

struct Problem {
  std::string column, value, reason;
};

// One row as read: texts by field index (nullopt: absent), the operation and
// faults found while reading it (a field the kind does not know).
struct RawRow {
  long row = 0;
  std::vector<std::optional<std::string>> values;
  std::string op;  // "" or "KAYDET": write; "SIL": delete
  std::vector<Problem> problems;
};

struct ParsedRow {
  long row = 0;
  std::string key;          // the natural key's texts joined by " / "
  bool remove = false;
  std::vector<Cell> cells;  // by field index; monostate: absent
  std::vector<Problem> problems;
  bool bad() const { return !problems.empty(); }
};

// The operation field's name.
inline constexpr const char* kOperationField = "ISLEM";

// A header or JSON key in its comparable form: trimmed, capitals, Turkish
// letters as their ASCII base (LİSTEFİYAT -> LISTEFIYAT).
std::string fieldKey(std::string_view name);
// The field index of a name in the kind, or -1; -2: the operation field.
int fieldIndex(const KindDef& def, std::string_view name);

// Checks every field of the row and the rules between them.
ParsedRow parseRow(const KindDef& def, const RawRow& raw);

// Texts read from a number cell of a spreadsheet ("1234.5599999999999")
// written back in their shortest exact form ("1234.56").
std::string spreadsheetNumber(std::string_view text);

// Money in kuruş as lira with two decimals ("1234.50").
std::string liraText(std::int64_t kurus);

}  // namespace korvena::server::integration
