/*
 * Writes parsed import rows of one kind into the back-office tables and keeps the order feed.
 * KindStore::Impl turns reference codes into row numbers and reads what is stored under each row's
 * key: many keys to a query when the kind has one key field, otherwise one row at a time. It
 * compares the given fields with the stored ones, then inserts, updates, deactivates or deletes.
 * New stock items and updates addressed by row number are buffered and written as multi-row
 * statements by flushInserts and flushUpdates. finishTransaction and deactivateMissing also run
 * those flushes. ImportLock serialises imports, BulkWriteSettings tunes the connection for large
 * writes, and the functions at the end append to and read the siparis_akis feed.
 */
#include "orderserver/integration/store.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <stdexcept>
#include <sys/file.h>
#include <tuple>
#include <unistd.h>

#include "orderserver/integration/webhook.h"
#include "orderserver/search/search_columns.h"

namespace korvena::server::integration {

namespace {

// The lock imports of one PostgreSQL database share (writes take 7365432101).
constexpr const char* kImportLock = "SELECT pg_advisory_lock(7365432102)";
// Taken back by ~ImportLock. The end of the session releases it as well.
constexpr const char* kImportUnlock = "SELECT pg_advisory_unlock(7365432102)";

// Pairs the query that turns a reference code into a row number with the message prefix that
// resolveRefs puts before an unmatched code.
struct RefLookup {
  const char* sql;
  const char* unknown;  // message before the code
};

// Order and None have no query: they leave the switch and reach the throw of std::logic_error.
RefLookup lookupOf(RefTo to) {
  switch (to) {
    case RefTo::Account: return {"SELECT CARINO FROM cari WHERE CARIKOD = ?", "Bilinmeyen cari hesap: "};
    case RefTo::Staff: return {"SELECT SATICINO FROM satici WHERE SATICIKOD = ?", "Bilinmeyen satıcı: "};
    case RefTo::User: return {"SELECT SIRANO FROM kullanici WHERE ADI = ?", "Bilinmeyen kullanıcı: "};
    case RefTo::Movement:
      return {"SELECT IDNO FROM cari_hareket WHERE HAREKETKOD = ?", "Bilinmeyen cari hareket: "};
    case RefTo::Invoice:
      return {"SELECT f.IDNO FROM fatura f JOIN cari_hareket h ON h.IDNO = f.IDNO WHERE h.HAREKETKOD = ?",
              "Fatura bulunamadı (önce faturanın kendisi aktarılmalıdır): "};
    // The `KOD <> ''` condition keeps an empty code from matching any stock item.
    case RefTo::Stock: return {"SELECT STOKNO FROM stok WHERE KOD = ? AND KOD <> ''", "Bilinmeyen stok kodu: "};
    case RefTo::CargoType: return {"SELECT KARGOID FROM kargo_turu WHERE ADI = ?", "Bilinmeyen kargo türü: "};
    case RefTo::CargoCompany: return {"SELECT SIRANO FROM kargo_firma WHERE KOD = ?", "Bilinmeyen kargo firması: "};
    case RefTo::Order:
    case RefTo::None: break;
  }
  throw std::logic_error("no lookup");
}

// These decide which Cell alternative readStored takes for a stored column. Int, Money, Flag and
// Ref read as int64, Quantity and Percent as double, and every other type as text.
bool integerType(Type t) { return t == Type::Int || t == Type::Money || t == Type::Flag || t == Type::Ref; }
bool decimalType(Type t) { return t == Type::Quantity || t == Type::Percent; }

// Two doubles count as equal within 1e-9, so a stored 0.30000000000000004 against a given 0.3 is
// not a change. Other alternatives must be exactly equal. Values of different alternatives only
// match when both are NULL or empty text, so int64 1 against text "1" is a change.
bool sameCell(const Cell& given, const Cell& stored) {
  if (given.index() == stored.index()) {
    if (std::holds_alternative<double>(given))
      return std::fabs(std::get<double>(given) - std::get<double>(stored)) < 1e-9;
    return given == stored;
  }
  // A stored NULL text and an empty one are the same to the back office.
  const auto emptyText = [](const Cell& c) {
    return std::holds_alternative<std::monostate>(c) ||
           (std::holds_alternative<std::string>(c) && std::get<std::string>(c).empty());
  };
  return emptyText(given) && emptyText(stored);
}

// Binds each Cell alternative with its own overload. A monostate becomes SQL NULL.
void bindCell(Statement& st, int index, const Cell& c) {
  if (std::holds_alternative<std::int64_t>(c)) st.bind(index, std::get<std::int64_t>(c));
  else if (std::holds_alternative<double>(c)) st.bind(index, std::get<double>(c));
  else if (std::holds_alternative<std::string>(c)) st.bind(index, std::string_view(std::get<std::string>(c)));
  else st.bindNull(index);
}

}  // namespace

// Local wall-clock time as year-month-dayThour:minute:second with no zone. localtime_r is used
// because it fills the caller's tm rather than shared storage. The 19 characters fit the 32-byte
// buffer.
std::string localNow() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
  return buf;
}

// Everything one KindStore keeps across calls. It holds statements prepared once and cached by
// field mask or row count, the reference cache, and the buffers of stock inserts and id-addressed
// updates that wait for a flush. Nothing here clears refCache, so a code resolved once keeps its
// answer for the store's lifetime.
struct KindStore::Impl {
  Database& db;
  const KindDef& def;
  // Indexes into def.fields of the key fields, in field order. lookUp, lookupStatement and
  // orderChanged use only the first.
  std::vector<int> keyFields;
  // Stays -1 when the kind has no active column. A removal then deletes the row instead of setting
  // the flag to 0.
  int activeField = -1;
  std::optional<Statement> find;
  std::map<RefTo, std::optional<Statement>> refStatements;
  // Misses are cached too, as nullopt, so an unknown code is queried only once.
  std::map<std::pair<RefTo, std::string>, std::optional<std::int64_t>> refCache;
  // Keyed by field mask: bit i stands for def.fields[i], which limits masks to the first 64
  // fields.
  std::unordered_map<std::uint64_t, Statement> inserts, updates;
  std::optional<Statement> remove, deactivate;
  // Orders that already got a StateChanged event in this transaction, so each order gets at most
  // one. Cleared by finishTransaction.
  std::set<std::int64_t> ordersTouched;
  // Set by every write. finishTransaction reads it to decide whether the search columns need
  // refreshing, then clears it.
  bool wrote = false;
  // Stock: the successors named by the rows of this pass (code -> successor),
  // over those stored, for the loop check; the cross-reference statements.
  std::unordered_map<std::string, std::string> successors;
  std::set<std::string> codesOfPass;  // the codes of the rows taken in this pass
  const std::unordered_set<std::string>* batchCodes = nullptr;  // every row's code
  std::optional<Statement> successorOf, codeExists, crossRefsOf, crossRefsOfMany, crossRefsClear, crossRefsAdd;
  // Each index stays -1 unless the constructor finds the field. The successor and code fields are
  // only looked for in the Stock kind.
  int kodField = -1, successorField = -1, crossRefField = -1;
  // Stock: new items waiting to be inserted together, one statement for many
  // rows (the stock's statement triggers, such as the search version's, then
  // run once per statement, and each statement's own costs are shared); all
  // give the same fields (pendingMask). Written before anything reads the
  // table again and at the end of the transaction.
  static constexpr std::size_t kRowsPerInsert = 200;
  // The field mask shared by every row in `pending`. A row with another mask writes the waiting
  // ones first.
  std::uint64_t pendingMask = 0;
  std::vector<std::vector<Cell>> pending;
  // The keys of the rows in `pending`, so a lookup of one of them writes the batch before reading
  // the table.
  std::unordered_set<std::string> pendingKeys;
  // Keyed by mask and row count, since each count needs its own list of placeholders.
  std::map<std::pair<std::uint64_t, std::size_t>, Statement> multiInserts;
  // Stock: the cross-reference lists of the waiting new items (code, list).
  std::vector<std::pair<std::string, std::string>> pendingRefs;
  // Prepared with kRowsPerInsert placeholders. writeNewCrossRefs fills the unused ones with the
  // first code.
  std::optional<Statement> newItemNumbers;
  // Keyed by the number of entries a statement inserts, which is always a power of two.
  std::map<std::size_t, Statement> crossRefInserts;
  // Stored rows read together: a statement per set of fields read.
  std::map<std::uint64_t, Statement> lookups;
  // Changes of stored rows waiting to be written together while applyAll
  // runs: by the columns they set, each row's number and then its values.
  bool collectUpdates = false;
  // Per mask, each entry holds the row number first and then the changed values in field order.
  // flushUpdates binds them in that layout.
  std::map<std::uint64_t, std::vector<std::vector<Cell>>> pendingUpdates;
  std::map<std::pair<std::uint64_t, std::size_t>, Statement> multiUpdates;
  // Stock: while the caller is still collecting the batch's codes, rows whose
  // successor is not known yet; judged once every code is in.
  bool batchCodesComplete = true;
  // Rows let through while batchCodesComplete is false although their successor code was not
  // found. unknownSuccessors hands back the ones whose code never arrived.
  std::vector<HeldSuccessor> held;

  // Scans the fields once to find each field's role. activeColumn is a C string, and an empty one
  // leaves activeField at -1. If two fields share a role, the later one's index is kept.
  Impl(Database& d, const KindDef& k) : db(d), def(k) {
    for (std::size_t i = 0; i < def.fields.size(); ++i) {
      if (def.fields[i].key) keyFields.push_back(static_cast<int>(i));
      if (*def.activeColumn && std::strcmp(def.fields[i].column, def.activeColumn) == 0) activeField = static_cast<int>(i);
      if (def.fields[i].type == Type::CrossRefs) crossRefField = static_cast<int>(i);
      if (def.kind == Kind::Stock && std::strcmp(def.fields[i].name, "YERINEKOD") == 0) successorField = static_cast<int>(i);
      if (def.kind == Kind::Stock && std::strcmp(def.fields[i].name, "KOD") == 0) kodField = static_cast<int>(i);
    }
  }

  // The successor chain from the row's item: "A → B → A" when the successor
  // the row names closes a loop, else empty. The rows before it in this pass
  // count as written.
  std::string successorLoop(const std::string& kod, const std::string& successor) {
    std::vector<std::string> path{kod};
    std::set<std::string> visited{kod};
    std::string next = successor;
    // Walks successors, taking this pass's map before the table, until a successor is empty or has
    // no stored row. For example, when row A names B and then row B names A, the walk from B goes
    // B, A, then successors[A] gives B again, which is already visited, and the result is "B → A →
    // B".
    while (!next.empty()) {
      path.push_back(next);
      if (!visited.insert(next).second) {
        std::string out;
        for (std::size_t i = 0; i < path.size(); ++i) out += (i ? " → " : "") + path[i];
        return out;
      }
      if (auto it = successors.find(next); it != successors.end()) {
        next = it->second;
        continue;
      }
      if (!successorOf) successorOf.emplace(db.prepare("SELECT YERINEKOD FROM stok WHERE KOD = ?1 AND KOD <> ''"));
      successorOf->reset();
      successorOf->bind(1, std::string_view(next));
      next = successorOf->step() ? successorOf->getText(0) : std::string();
      // Reset after reading as well as before, so the statement is not left in the middle of a
      // result between calls.
      successorOf->reset();
    }
    return {};
  }

  // Returns false, with a problem added, when the named successor closes a loop, or when it is
  // unknown and the batch's codes are complete. Removals, rows without a text KOD and kinds
  // without both fields pass unchecked. A row that names no successor still enters codesOfPass but
  // not `successors`, so later walks through it fall back to its stored YERINEKOD.
  bool checkSuccessor(ParsedRow& row) {
    if (successorField < 0 || kodField < 0 || row.remove) return true;
    const Cell& given = row.cells[successorField];
    const std::string* code = std::get_if<std::string>(&row.cells[kodField]);
    if (!code) return true;
    const std::string& kod = *code;
    if (!std::holds_alternative<std::string>(given)) {
      codesOfPass.insert(kod);
      return true;
    }
    if (const std::string loop = successorLoop(kod, std::get<std::string>(given)); !loop.empty()) {
      row.problems.push_back({"YERINEKOD", std::get<std::string>(given),
                              "Yerine geçen stok zinciri döngü oluşturuyor: " + loop + "."});
      return false;
    }
    if (const std::string& successor = std::get<std::string>(given); !successor.empty() && !knownCode(successor)) {
      if (batchCodesComplete) {
        row.problems.push_back({"YERINEKOD", successor, "Yerine geçen stok bulunamadı: " + successor + "."});
        return false;
      }
      // Its own row may still come: judged at the end (unknownSuccessors).
      held.push_back({row.row, row.key, Outcome::Unchanged,
                      {"YERINEKOD", successor, "Yerine geçen stok bulunamadı: " + successor + "."}});
    }
    // An empty successor is recorded too, so later walks stop at this item instead of following
    // its stored successor.
    successors[kod] = std::get<std::string>(given);
    codesOfPass.insert(kod);
    return true;
  }

  // Whether an item has the stock code `kod`: stored, or a row before in this pass.
  bool knownCode(const std::string& kod) {
    // batchCodes also counts codes of rows not applied yet. Codes not found here are queried every
    // time, because misses are not cached.
    if (codesOfPass.count(kod) || (batchCodes && batchCodes->count(kod))) return true;
    if (!codeExists) codeExists.emplace(db.prepare("SELECT 1 FROM stok WHERE KOD = ?1 AND KOD <> ''"));
    codeExists->reset();
    codeExists->bind(1, std::string_view(kod));
    const bool found = codeExists->step();
    codeExists->reset();
    return found;
  }

  // A cross-reference entry as its kind's place in kCrossRefKinds and its number.
  static std::pair<int, std::string> crossRefEntry(const std::string& kind, std::string number) {
    // A kind that is not in kCrossRefKinds gets rank 0. If a kind were listed twice, the later
    // place would win.
    int rank = 0;
    for (int k = 0; k < static_cast<int>(std::size(kCrossRefKinds)); ++k)
      if (kind == kCrossRefKinds[k]) rank = k;
    return {rank, std::move(number)};
  }

  // The stored cross-reference list of item `id` in its canonical form.
  std::string storedCrossRefs(std::int64_t id) {
    if (!crossRefsOf) crossRefsOf.emplace(db.prepare("SELECT TUR, NO FROM stok_capraz WHERE STOKNO = ?1"));
    crossRefsOf->reset();
    crossRefsOf->bind(1, id);
    std::vector<std::pair<int, std::string>> entries;
    while (crossRefsOf->step()) entries.push_back(crossRefEntry(crossRefsOf->getText(0), crossRefsOf->getText(1)));
    crossRefsOf->reset();
    return canonicalCrossRefs(entries);
  }

  // Sorts by rank and then number, and joins the entries as kind:number separated by ';'. For
  // example, (1, "9") and (0, "5") give the rank-0 entry with 5 first, then the rank-1 entry with
  // 9. apply compares this string with the row's given list by plain equality, so a given list
  // only matches when it is written in exactly this order and form.
  static std::string canonicalCrossRefs(std::vector<std::pair<int, std::string>>& entries) {
    std::sort(entries.begin(), entries.end());
    std::string out;
    for (const auto& [rank, number] : entries) {
      if (!out.empty()) out += ';';
      out += std::string(kCrossRefKinds[rank]) + ":" + number;
    }
    return out;
  }

  // Replaces the item's whole list: first every stored entry is deleted, then one insert runs per
  // entry that crossRefEntries parses from `list`.
  void writeCrossRefs(std::int64_t id, const std::string& list) {
    if (!crossRefsClear) crossRefsClear.emplace(db.prepare("DELETE FROM stok_capraz WHERE STOKNO = ?1"));
    if (!crossRefsAdd) crossRefsAdd.emplace(db.prepare("INSERT INTO stok_capraz (STOKNO, TUR, NO) VALUES (?1, ?2, ?3)"));
    crossRefsClear->reset();
    crossRefsClear->bind(1, id);
    crossRefsClear->run();
    for (const auto& [kind, number] : crossRefEntries(list)) {
      crossRefsAdd->reset();
      crossRefsAdd->bind(1, id).bind(2, std::string_view(kind)).bind(3, std::string_view(number));
      crossRefsAdd->run();
    }
  }

  // The cross-references the row gives (none: the stored ones stay).
  const std::string* givenCrossRefs(const ParsedRow& row) const {
    // Also returns null when the kind has no cross-reference field. An empty string counts as a
    // given list.
    if (crossRefField < 0 || !std::holds_alternative<std::string>(row.cells[crossRefField])) return nullptr;
    return &std::get<std::string>(row.cells[crossRefField]);
  }

  // Builds INSERT ... VALUES with popcount(mask) placeholders per row, numbered on across rows.
  // For example, two fields and three rows give (?1, ?2), (?3, ?4), (?5, ?6). It is cached per
  // mask and row count.
  Statement& multiInsertStatement(std::uint64_t mask, std::size_t rows) {
    auto it = multiInserts.find({mask, rows});
    if (it != multiInserts.end()) return it->second;
    std::string cols, values;
    int n = 0;
    for (std::size_t i = 0; i < def.fields.size(); ++i) {
      if (!(mask & (1ULL << i))) continue;
      cols += std::string(cols.empty() ? "" : ", ") + def.fields[i].column;
    }
    const int perRow = std::popcount(mask);
    for (std::size_t r = 0; r < rows; ++r) {
      values += r ? ", (" : "(";
      for (int c = 0; c < perRow; ++c) values += std::string(c ? ", " : "") + "?" + std::to_string(++n);
      values += ')';
    }
    return multiInserts
        .emplace(std::make_pair(mask, rows),
                 db.prepare(std::string("INSERT INTO ") + def.table + " (" + cols + ") VALUES " + values))
        .first->second;
  }

  // The waiting new items written (nothing waits after it, whatever happens),
  // then the cross-references of those that give them.
  void flushInserts() {
    if (pending.empty()) return;
    // The buffers are swapped into locals before anything runs, which is how nothing is left
    // waiting even when the insert throws.
    std::vector<std::vector<Cell>> rows;
    rows.swap(pending);
    pendingKeys.clear();
    std::vector<std::pair<std::string, std::string>> refs;
    refs.swap(pendingRefs);
    Statement& ins = multiInsertStatement(pendingMask, rows.size());
    ins.reset();
    int n = 0;
    for (const std::vector<Cell>& cells : rows)
      for (const Cell& c : cells) bindCell(ins, ++n, c);
    ins.run();
    ins.reset();
    // The cross-references come after the insert because they need the item numbers that the
    // insert creates.
    if (!refs.empty()) writeNewCrossRefs(refs);
  }

  // The cross-reference lists of new items just inserted (code, list): their
  // numbers read with one query, the entries inserted many to a statement.
  void writeNewCrossRefs(const std::vector<std::pair<std::string, std::string>>& lists) {
    if (!newItemNumbers) {
      std::string sql = "SELECT STOKNO, KOD FROM stok WHERE KOD IN (";
      // The query always has kRowsPerInsert placeholders. `lists` holds at least one entry and no
      // more than kRowsPerInsert, because pendingRefs only grows with `pending`, which is flushed
      // at that size.
      for (std::size_t i = 1; i <= kRowsPerInsert; ++i) sql += (i > 1 ? ", ?" : "?") + std::to_string(i);
      newItemNumbers.emplace(db.prepare(sql + ") AND KOD <> ''"));
    }
    Statement& st = *newItemNumbers;
    st.reset();
    int n = 0;
    for (const auto& [code, list] : lists) st.bind(++n, std::string_view(code));
    while (n < static_cast<int>(kRowsPerInsert)) st.bind(++n, std::string_view(lists.front().first));
    std::unordered_map<std::string, std::int64_t> numbers;
    while (st.step()) numbers.emplace(st.getText(1), st.getInt(0));
    st.reset();
    std::vector<std::tuple<std::int64_t, std::string, std::string>> entries;
    for (const auto& [code, list] : lists) {
      const auto it = numbers.find(code);
      // A code with no number here throws std::runtime_error instead of leaving its
      // cross-references unwritten.
      if (it == numbers.end()) throw std::runtime_error("Yeni stok yazılamadı: " + code);
      for (auto& [kind, number] : crossRefEntries(list)) entries.emplace_back(it->second, kind, number);
    }
    // A statement of the largest power of two entries left (few statements to prepare).
    for (std::size_t at = 0; at < entries.size();) {
      // Splits the entries into power-of-two statements of at most 256 entries, three parameters
      // each. For example, 300 entries are written as 256, then 32, 8 and 4.
      const std::size_t size = std::bit_floor(std::min<std::size_t>(256, entries.size() - at));
      auto found = crossRefInserts.find(size);
      if (found == crossRefInserts.end()) {
        std::string sql = "INSERT INTO stok_capraz (STOKNO, TUR, NO) VALUES ";
        for (std::size_t r = 0; r < size; ++r)
          sql += (r ? ", (?" : "(?") + std::to_string(3 * r + 1) + ", ?" + std::to_string(3 * r + 2) + ", ?" +
                 std::to_string(3 * r + 3) + ")";
        found = crossRefInserts.emplace(size, db.prepare(sql)).first;
      }
      Statement& ins = found->second;
      ins.reset();
      for (std::size_t r = 0; r < size; ++r) {
        const auto& [id, kind, number] = entries[at + r];
        const int first = static_cast<int>(3 * r) + 1;
        ins.bind(first, id).bind(first + 1, std::string_view(kind)).bind(first + 2, std::string_view(number));
      }
      ins.run();
      ins.reset();
      at += size;
    }
  }

  // Rows with a different mask cannot share a statement, so the waiting batch is written first. A
  // batch that reaches kRowsPerInsert is written at once.
  void insertLater(std::uint64_t mask, const ParsedRow& row) {
    if (!pending.empty() && mask != pendingMask) flushInserts();
    pendingMask = mask;
    std::vector<Cell>& cells = pending.emplace_back();
    for (std::size_t i = 0; i < def.fields.size(); ++i)
      if (mask & (1ULL << i)) cells.push_back(row.cells[i]);
    pendingKeys.insert(row.key);
    if (pending.size() >= kRowsPerInsert) flushInserts();
  }

  // A code that is never empty says so, which lets SQLite use the partial
  // unique index on it (stok_kod: WHERE KOD <> '').
  std::string keyWhere(int first) const {
    std::string w;
    for (std::size_t k = 0; k < keyFields.size(); ++k) {
      const FieldDef& f = def.fields[keyFields[k]];
      if (k) w += " AND ";
      // Placeholders are numbered on from `first`. For example, two key fields with first = 3 use
      // ?3 and ?4.
      w += std::string(f.column) + " = ?" + std::to_string(first + static_cast<int>(k));
      if (f.type == Type::Text && f.requiredNew) w += std::string(" AND ") + f.column + " <> ''";
    }
    return w;
  }
  // idColumn is a C string. When it is empty, rows are addressed by their key fields instead of a
  // row number.
  bool hasId() const { return *def.idColumn != 0; }

  // The result has column 0 as the row number (or the constant 1 when there is none), column i+1
  // as field i (NULL for fields not stored in the table), and MIKTAR after them for order lines.
  // readStored expects exactly this layout.
  Statement& findStatement() {
    if (!find) {
      std::string sql = std::string("SELECT ") + (hasId() ? def.idColumn : "1");
      for (const FieldDef& f : def.fields) sql += std::string(", ") + (inTable(f.type) ? f.column : "NULL");
      if (def.kind == Kind::OrderLines) sql += ", MIKTAR";
      sql += std::string(" FROM ") + def.table + " WHERE " + keyWhere(1);
      find.emplace(db.prepare(sql));
    }
    return *find;
  }

  std::optional<std::int64_t> resolve(RefTo to, const std::string& code) {
    auto key = std::make_pair(to, code);
    if (auto it = refCache.find(key); it != refCache.end()) return it->second;
    auto& st = refStatements[to];
    if (!st) st.emplace(db.prepare(lookupOf(to).sql));
    st->reset();
    st->bind(1, std::string_view(code));
    std::optional<std::int64_t> id;
    if (st->step()) id = st->getInt(0);
    st->reset();
    refCache.emplace(std::move(key), id);
    return id;
  }

  // Codes of references replaced by the numbers they stand for.
  void resolveRefs(ParsedRow& row) {
    for (std::size_t i = 0; i < def.fields.size(); ++i) {
      const FieldDef& f = def.fields[i];
      if (f.type != Type::Ref || !std::holds_alternative<std::string>(row.cells[i])) continue;
      const std::string code = std::get<std::string>(row.cells[i]);
      // An empty code clears a non-key reference to NULL. An empty key code is still looked up,
      // and the row is refused unless it matches.
      if (code.empty() && !f.key) {
        row.cells[i] = std::monostate{};  // no reference: NULL
        continue;
      }
      if (const auto id = resolve(f.ref, code)) {
        row.cells[i] = *id;
      } else {
        // The problem marks the row as bad. The cell keeps its text, and applyAll and apply skip
        // the row from then on.
        row.problems.push_back({f.name, code, lookupOf(f.ref).unknown + code});
      }
    }
  }

  // The stored values the row is compared with: the fields it gives (and the
  // active flag; every field of an order line, whose check adds them up).
  std::vector<Cell> readStored(Statement& st, const ParsedRow& row, std::int64_t& id, std::int64_t& extra) {
    id = st.getInt(0);
    std::vector<Cell> stored(def.fields.size());
    for (std::size_t i = 0; i < def.fields.size(); ++i) {
      // Fields the row leaves out stay monostate unless they are the active flag or the kind is
      // order lines. apply never compares those fields.
      if (std::holds_alternative<std::monostate>(row.cells[i]) && static_cast<int>(i) != activeField &&
          def.kind != Kind::OrderLines)
        continue;
      const int col = static_cast<int>(i) + 1;
      // A NULL column is left as monostate, which sameCell treats like empty text.
      if (st.isNull(col)) continue;
      const Type t = def.fields[i].type;
      if (integerType(t)) stored[i] = st.getInt(col);
      else if (decimalType(t)) stored[i] = st.getDouble(col);
      else stored[i] = st.getText(col);
    }
    // MIKTAR is the column after the fields. apply checks the delivered and open quantities
    // against it.
    if (def.kind == Kind::OrderLines) extra = st.getInt(static_cast<int>(def.fields.size()) + 1);
    return stored;
  }

  void bindKeys(Statement& st, const ParsedRow& row, int first) {
    for (std::size_t k = 0; k < keyFields.size(); ++k) bindCell(st, first + static_cast<int>(k), row.cells[keyFields[k]]);
  }

  Statement& insertStatement(std::uint64_t mask) {
    auto it = inserts.find(mask);
    if (it != inserts.end()) return it->second;
    std::string cols, values;
    int n = 0;
    for (std::size_t i = 0; i < def.fields.size(); ++i) {
      if (!(mask & (1ULL << i))) continue;
      cols += std::string(n ? ", " : "") + def.fields[i].column;
      values += std::string(n ? ", " : "") + "?" + std::to_string(n + 1);
      ++n;
    }
    return inserts.emplace(mask, db.prepare(std::string("INSERT INTO ") + def.table + " (" + cols + ") VALUES (" +
                                            values + ")"))
        .first->second;
  }

  // The values take ?1 to ?n, and the row number or the key fields follow from ?n+1. apply binds
  // them in that same order.
  Statement& updateStatement(std::uint64_t mask) {
    auto it = updates.find(mask);
    if (it != updates.end()) return it->second;
    std::string set;
    int n = 0;
    for (std::size_t i = 0; i < def.fields.size(); ++i) {
      if (!(mask & (1ULL << i))) continue;
      set += std::string(n ? ", " : "") + def.fields[i].column + " = ?" + std::to_string(n + 1);
      ++n;
    }
    const std::string where = hasId() ? std::string(def.idColumn) + " = ?" + std::to_string(n + 1) : keyWhere(n + 1);
    return updates.emplace(mask, db.prepare(std::string("UPDATE ") + def.table + " SET " + set + " WHERE " + where))
        .first->second;
  }

  // The first key field is the order number and must hold an int64 by now, otherwise std::get
  // throws. recordOrderEvent runs only on the order's first change in the transaction.
  void orderChanged(const ParsedRow& row) {
    const std::int64_t no = std::get<std::int64_t>(row.cells[keyFields[0]]);
    if (ordersTouched.insert(no).second) recordOrderEvent(db, no, OrderEvent::StateChanged);
  }

  // What is stored under a row's key, as lookUp() read it.
  struct Stored {
    std::int64_t id = 0, extra = 0;
    std::vector<Cell> cells;
    std::optional<std::string> crossRefs;  // canonical; read when the row gives the list
  };

  // Whether the stored rows are looked up many keys to a query.
  bool lookUpTogether() const { return keyFields.size() == 1; }

  // The stored row of every row in [from, to) that has no problems (none: not
  // stored), one query for all of them. Only the fields the rows give are read.
  std::vector<std::optional<Stored>> lookUp(std::vector<ParsedRow>& rows, std::size_t from, std::size_t to) {
    std::vector<std::optional<Stored>> out(to - from);
    const int keyField = keyFields[0];
    std::unordered_map<std::string, std::size_t> at;  // key -> place in out
    std::uint64_t mask = 0;
    bool pendingKey = false;
    for (std::size_t i = from; i < to; ++i) {
      const ParsedRow& row = rows[i];
      // Rows with problems or no key get no lookup and keep a nullopt entry.
      if (row.bad() || std::holds_alternative<std::monostate>(row.cells[keyField])) continue;
      at.emplace(keyText(row.cells[keyField]), i - from);
      if (!pendingKeys.empty() && pendingKeys.count(row.key)) pendingKey = true;
      for (std::size_t f = 0; f < def.fields.size(); ++f)
        if (!std::holds_alternative<std::monostate>(row.cells[f])) mask |= 1ULL << f;
    }
    if (at.empty()) return out;
    // A key still waiting in `pending` is written before the table is read, otherwise its row
    // would look new again.
    if (pendingKey) flushInserts();
    if (activeField >= 0) mask |= 1ULL << activeField;
    // Order lines read every column, because apply's quantity check falls back to stored values.
    if (def.kind == Kind::OrderLines) mask = ~0ULL;
    Statement& st = lookupStatement(mask);
    st.reset();
    int n = 0;
    const Cell* first = nullptr;
    for (std::size_t i = from; i < to; ++i) {
      const ParsedRow& row = rows[i];
      if (!at.count(keyText(row.cells[keyField])) || row.bad()) continue;
      if (!first) first = &row.cells[keyField];
      bindCell(st, ++n, row.cells[keyField]);
    }
    // The places left hold the first key again.
    while (n < static_cast<int>(KindStore::kRowsPerLookup)) bindCell(st, ++n, *first);
    // The key is selected after the fields and MIKTAR, so it sits at fields.size()+1, or +2 for
    // order lines. It is turned into text the same way keyText turns the row's key, so both sides
    // match.
    const int keyColumn = static_cast<int>(def.fields.size()) + (def.kind == Kind::OrderLines ? 2 : 1);
    const bool textKey = def.fields[keyField].type == Type::Text;
    while (st.step()) {
      const std::string key = st.isNull(keyColumn) ? std::string()
                              : textKey            ? st.getText(keyColumn)
                                                   : std::to_string(st.getInt(keyColumn));
      const auto it = at.find(key);
      if (it == at.end()) continue;
      Stored& stored = out[it->second].emplace();
      stored.cells = readStored(st, rows[from + it->second], stored.id, stored.extra);
    }
    st.reset();
    lookUpCrossRefs(rows, from, out);
    return out;
  }

  // The stored cross-reference lists of the found items whose rows give one,
  // one query for all of them.
  void lookUpCrossRefs(const std::vector<ParsedRow>& rows, std::size_t from, std::vector<std::optional<Stored>>& found) {
    if (crossRefField < 0 || !hasId()) return;
    std::unordered_map<std::int64_t, std::vector<std::pair<int, std::string>>> lists;
    for (std::size_t i = 0; i < found.size(); ++i)
      if (found[i] && givenCrossRefs(rows[from + i])) lists[found[i]->id];
    if (lists.empty()) return;
    if (!crossRefsOfMany) {
      std::string sql = "SELECT STOKNO, TUR, NO FROM stok_capraz WHERE STOKNO IN (";
      for (std::size_t i = 1; i <= KindStore::kRowsPerLookup; ++i) sql += (i > 1 ? ", ?" : "?") + std::to_string(i);
      crossRefsOfMany.emplace(db.prepare(sql + ")"));
    }
    Statement& st = *crossRefsOfMany;
    st.reset();
    int n = 0;
    for (const auto& [id, entries] : lists) st.bind(++n, id);
    while (n < static_cast<int>(KindStore::kRowsPerLookup)) st.bind(++n, std::int64_t{-1});  // no item
    while (st.step()) {
      if (auto it = lists.find(st.getInt(0)); it != lists.end())
        it->second.push_back(crossRefEntry(st.getText(1), st.getText(2)));
    }
    st.reset();
    for (std::optional<Stored>& f : found)
      if (f) {
        if (auto it = lists.find(f->id); it != lists.end()) f->crossRefs = canonicalCrossRefs(it->second);
      }
  }

  // Returns text as it is, integers in decimal and anything else as empty. lookUp matches rows
  // with result rows through this text.
  static std::string keyText(const Cell& c) {
    if (const auto* t = std::get_if<std::string>(&c)) return *t;
    if (const auto* i = std::get_if<std::int64_t>(&c)) return std::to_string(*i);
    return {};
  }

  // Has the same column layout as findStatement with the key column added last. Fields outside the
  // mask are read as NULL, so each mask needs its own statement, cached in `lookups`.
  Statement& lookupStatement(std::uint64_t mask) {
    if (auto it = lookups.find(mask); it != lookups.end()) return it->second;
    const FieldDef& key = def.fields[keyFields[0]];
    std::string sql = std::string("SELECT ") + (hasId() ? def.idColumn : "1");
    for (std::size_t i = 0; i < def.fields.size(); ++i)
      sql += std::string(", ") + ((mask & (1ULL << i)) && inTable(def.fields[i].type) ? def.fields[i].column : "NULL");
    if (def.kind == Kind::OrderLines) sql += ", MIKTAR";
    sql += std::string(", ") + key.column + " FROM " + def.table + " WHERE " + key.column + " IN (";
    for (std::size_t i = 1; i <= KindStore::kRowsPerLookup; ++i) sql += (i > 1 ? ", ?" : "?") + std::to_string(i);
    sql += ")";
    if (key.type == Type::Text && key.requiredNew) sql += std::string(" AND ") + key.column + " <> ''";
    return lookups.emplace(mask, db.prepare(sql)).first->second;
  }

  // The most parameters a statement is given (SQLite's limit is 32,766).
  static constexpr std::size_t kMaxParameters = 30000;

  // Changes of stored rows are written together while applyAll runs, where
  // the row's number says which row (the order states and lines add to the
  // order feed as they change, so they are written at once).
  bool updateLater() const {
    return collectUpdates && hasId() && def.kind != Kind::OrderStates && def.kind != Kind::OrderLines;
  }

  // UPDATE ... FROM (VALUES (number, values...), ...): `rows` rows a statement.
  Statement& multiUpdateStatement(std::uint64_t mask, std::size_t rows) {
    auto it = multiUpdates.find({mask, rows});
    if (it != multiUpdates.end()) return it->second;
    std::string set, values;
    int column = 1;
    for (std::size_t i = 0; i < def.fields.size(); ++i) {
      if (!(mask & (1ULL << i))) continue;
      if (column > 1) set += ", ";
      ++column;
      // `column` starts counting at 2 because v.column1 is the row number. For example, a mask of
      // fields 0 and 3 gives "A = v.column2, D = v.column3". SQLite and PostgreSQL both name the
      // columns of a VALUES list column1, column2 and so on.
      set += std::string(def.fields[i].column) + " = v.column" + std::to_string(column);
    }
    int n = 0;
    for (std::size_t r = 0; r < rows; ++r) {
      values += r ? ", (" : "(";
      for (int c = 0; c < column; ++c) values += std::string(c ? ", " : "") + "?" + std::to_string(++n);
      values += ')';
    }
    return multiUpdates
        .emplace(std::make_pair(mask, rows),
                 db.prepare(std::string("UPDATE ") + def.table + " SET " + set + " FROM (VALUES " + values +
                            ") AS v WHERE " + def.table + "." + def.idColumn + " = v.column1"))
        .first->second;
  }

  // The waiting changes written, a statement per many rows of the same
  // columns. A statement holds a power of two rows (few statements to
  // prepare); the places past the last row name no row (number -1).
  void flushUpdates() {
    std::map<std::uint64_t, std::vector<std::vector<Cell>>> all;
    all.swap(pendingUpdates);
    for (const auto& [mask, rows] : all) {
      const std::size_t perRow = static_cast<std::size_t>(std::popcount(mask)) + 1;
      // `most` keeps rows times parameters per row under kMaxParameters. For example, four changed
      // columns make five parameters per row, and 30000 / 5 allows 6000 rows before the
      // kRowsPerLookup cap and bit_floor apply.
      const std::size_t most = std::bit_floor(std::min(KindStore::kRowsPerLookup, kMaxParameters / perRow));
      for (std::size_t at = 0; at < rows.size();) {
        const std::size_t n = std::min(most, rows.size() - at);
        const std::size_t size = std::bit_ceil(n);
        Statement& up = multiUpdateStatement(mask, size);
        up.reset();
        int p = 0;
        for (std::size_t r = 0; r < size; ++r) {
          // The padding places reuse the last real row's values under number -1. For example, with
          // `most` at 512 and 600 rows waiting, 512 go first, then 88 go in a statement of 128
          // whose last 40 places match no row.
          const std::vector<Cell>& cells = rows[at + std::min(r, n - 1)];
          if (r < n) bindCell(up, ++p, cells[0]);
          else up.bind(++p, std::int64_t{-1});
          for (std::size_t c = 1; c < cells.size(); ++c) bindCell(up, ++p, cells[c]);
        }
        up.run();
        up.reset();
        at += n;
      }
    }
  }

  // Works in chunks of kRowsPerLookup rows: the references of the chunk are resolved, the stored
  // rows are read together, then each row is applied. Rows that had problems keep
  // Outcome::Refused. Updates are only collected when `write` is set, and they are written at the
  // end. On an exception they are dropped before rethrowing, so nothing half-collected survives
  // into a later call.
  std::vector<Outcome> applyAll(std::vector<ParsedRow>& rows, bool write) {
    std::vector<Outcome> outcomes(rows.size(), Outcome::Refused);
    std::vector<char> given(rows.size());  // without problems as given
    collectUpdates = write;
    try {
      for (std::size_t from = 0; from < rows.size(); from += KindStore::kRowsPerLookup) {
        const std::size_t to = std::min(rows.size(), from + KindStore::kRowsPerLookup);
        for (std::size_t i = from; i < to; ++i) {
          // `given` is taken before resolveRefs, so a row that only gains a problem from an
          // unknown reference is skipped by the check below.
          given[i] = !rows[i].bad();
          if (given[i]) resolveRefs(rows[i]);
        }
        std::vector<std::optional<Stored>> found;
        if (lookUpTogether()) found = lookUp(rows, from, to);
        for (std::size_t i = from; i < to; ++i) {
          if (!given[i] || rows[i].bad()) continue;
          outcomes[i] = applyOne(rows[i], write, lookUpTogether() ? &found[i - from] : nullptr);
        }
      }
      flushUpdates();
    } catch (...) {
      collectUpdates = false;
      pendingUpdates.clear();
      throw;
    }
    collectUpdates = false;
    return outcomes;
  }

  // Settles the held entry that apply may have added for this row.
  Outcome applyOne(ParsedRow& row, bool write, std::optional<Stored>* looked) {
    const std::size_t heldBefore = held.size();
    const Outcome o = apply(row, write, looked);
    if (held.size() > heldBefore) {
      if (o == Outcome::Refused) held.pop_back();  // refused already, for another reason
      else held.back().outcome = o;
    }
    return o;
  }

  // One row: `looked` is what lookUp() found for it (null: looked up here).
  Outcome apply(ParsedRow& row, bool write, std::optional<Stored>* looked = nullptr) {
    // Cells resolved in applyAll are int64 by now, so this pass only changes rows that reach apply
    // directly.
    resolveRefs(row);
    if (row.bad()) return Outcome::Refused;
    if (!checkSuccessor(row)) return Outcome::Refused;
    std::int64_t id = 0, ordered = 0;
    std::optional<std::vector<Cell>> stored;
    std::optional<std::string> storedRefs;
    if (looked) {
      if (*looked) {
        id = (*looked)->id;
        ordered = (*looked)->extra;
        stored = std::move((*looked)->cells);
        storedRefs = std::move((*looked)->crossRefs);
      }
    } else {
      // Without a batch lookup, a waiting insert with this key is written first so that
      // findStatement can see it.
      if (!pendingKeys.empty() && pendingKeys.count(row.key)) flushInserts();
      Statement& st = findStatement();
      st.reset();
      bindKeys(st, row, 1);
      if (st.step()) stored = readStored(st, row, id, ordered);
      st.reset();
    }

    if (!stored) {
      if (row.remove) return Outcome::Unchanged;  // nothing to delete
      if (!def.insertAllowed) {
        const std::string what = def.kind == Kind::OrderStates ? "Sipariş bulunamadı: " : "Siparişte bu satır yok: ";
        row.problems.push_back({def.fields[keyFields[0]].name, row.key, what + row.key});
        return Outcome::Refused;
      }
      std::uint64_t mask = 0;
      for (std::size_t i = 0; i < def.fields.size(); ++i) {
        const FieldDef& f = def.fields[i];
        const bool given = !std::holds_alternative<std::monostate>(row.cells[i]);
        // Every missing required field is reported before the row is refused, so one row can list
        // them all.
        if (f.requiredNew && !given) {
          row.problems.push_back({f.name, "", "Yeni kayıt için gerekli."});
        }
        if (given && inTable(f.type)) mask |= 1ULL << i;
      }
      if (row.bad()) return Outcome::Refused;
      const std::string* refs = givenCrossRefs(row);
      // New stock items with a KOD are buffered. Their numbers are read back after the insert to
      // attach the cross-references.
      if (write && def.kind == Kind::Stock && kodField >= 0) {
        if (refs && !refs->empty()) pendingRefs.emplace_back(row.key, *refs);
        insertLater(mask, row);
        wrote = true;
      } else if (write) {
        flushInserts();
        Statement& ins = insertStatement(mask);
        ins.reset();
        int n = 0;
        for (std::size_t i = 0; i < def.fields.size(); ++i)
          if (mask & (1ULL << i)) bindCell(ins, ++n, row.cells[i]);
        ins.run();
        wrote = true;
        // The new row's number is read back through its key, then the cross-references are written
        // under it.
        if (refs && !refs->empty()) {
          Statement& again = findStatement();
          again.reset();
          bindKeys(again, row, 1);
          if (again.step()) {
            const std::int64_t newId = again.getInt(0);
            again.reset();
            writeCrossRefs(newId, *refs);
          }
          again.reset();
        }
      }
      // Reported as New whether or not `write` is set.
      return Outcome::New;
    }

    if (row.remove) {
      if (activeField >= 0) {
        // The row is already inactive, so nothing is written.
        if (sameCell((*stored)[activeField], Cell{std::int64_t{0}})) return Outcome::Unchanged;
        if (write) {
          if (!deactivate)
            deactivate.emplace(db.prepare(std::string("UPDATE ") + def.table + " SET " + def.activeColumn +
                                          " = 0 WHERE " + def.idColumn + " = ?1"));
          deactivate->reset();
          deactivate->bind(1, id);
          deactivate->run();
          wrote = true;
        }
        return Outcome::Deactivated;
      }
      // Kinds without an active column delete the row, by its number or else by its keys.
      if (write) {
        if (!remove)
          remove.emplace(db.prepare(std::string("DELETE FROM ") + def.table + " WHERE " +
                                    (hasId() ? std::string(def.idColumn) + " = ?1" : keyWhere(1))));
        remove->reset();
        if (hasId()) remove->bind(1, id);
        else bindKeys(*remove, row, 1);
        remove->run();
        wrote = true;
      }
      return Outcome::Deleted;
    }

    // A row in the batch is active unless it says otherwise.
    if (activeField >= 0 && std::holds_alternative<std::monostate>(row.cells[activeField]))
      row.cells[activeField] = std::int64_t{1};
    if (def.kind == Kind::OrderLines) {
      auto value = [&](const char* name) {
        for (std::size_t i = 0; i < def.fields.size(); ++i) {
          if (std::strcmp(def.fields[i].name, name) != 0) continue;
          const Cell& c = std::holds_alternative<std::monostate>(row.cells[i]) ? (*stored)[i] : row.cells[i];
          return std::holds_alternative<std::int64_t>(c) ? std::get<std::int64_t>(c) : std::int64_t{0};
        }
        return std::int64_t{0};
      };
      // Fields the row leaves out fall back to their stored values, and non-integer values count
      // as 0. For example, with 10 ordered, a given TESLIMEDILEN of 4 and a stored KALAN of 7 make
      // 11, so the row is refused.
      if (value("TESLIMEDILEN") + value("KALAN") > ordered) {
        row.problems.push_back({"KALAN", "", "Teslim edilen ile kalanın toplamı sipariş miktarını (" +
                                                  std::to_string(ordered) + ") aşamaz."});
        return Outcome::Refused;
      }
    }
    std::uint64_t mask = 0;
    for (std::size_t i = 0; i < def.fields.size(); ++i) {
      if (def.fields[i].key || !inTable(def.fields[i].type) || std::holds_alternative<std::monostate>(row.cells[i]))
        continue;
      // Only given, non-key, stored fields that differ enter the mask. Key fields identify the row
      // and are never updated.
      if (!sameCell(row.cells[i], (*stored)[i])) mask |= 1ULL << i;
    }
    const std::string* refs = givenCrossRefs(row);
    // Compares with the list lookUp read, or reads it now. An empty given list against a non-empty
    // stored one counts as a change.
    const bool refsChanged = refs && hasId() && *refs != (storedRefs ? *storedRefs : storedCrossRefs(id));
    if (mask == 0 && !refsChanged) return Outcome::Unchanged;
    if (write && refsChanged) {
      writeCrossRefs(id, *refs);
      wrote = true;
    }
    // Collected updates skip orderChanged, and updateLater already keeps the order kinds out of
    // this branch.
    if (write && mask != 0 && updateLater()) {
      std::vector<Cell>& cells = pendingUpdates[mask].emplace_back();
      cells.push_back(id);
      for (std::size_t i = 0; i < def.fields.size(); ++i)
        if (mask & (1ULL << i)) cells.push_back(row.cells[i]);
      wrote = true;
    } else if (write && mask != 0) {
      Statement& up = updateStatement(mask);
      up.reset();
      int n = 0;
      for (std::size_t i = 0; i < def.fields.size(); ++i)
        if (mask & (1ULL << i)) bindCell(up, ++n, row.cells[i]);
      // These placeholders continue after the SET values, as updateStatement numbered them.
      if (hasId()) up.bind(n + 1, id);
      else bindKeys(up, row, n + 1);
      up.run();
      wrote = true;
      if (def.kind == Kind::OrderStates || def.kind == Kind::OrderLines) orderChanged(row);
    }
    return Outcome::Changed;
  }
};

KindStore::KindStore(Database& db, const KindDef& def) : impl_(std::make_unique<Impl>(db, def)) {}
KindStore::~KindStore() = default;

// Outside applyAll, collectUpdates is false, so a change here is written at once. New stock items
// are still buffered.
Outcome KindStore::apply(ParsedRow& row, bool write) { return impl_->applyOne(row, write, nullptr); }

std::vector<Outcome> KindStore::applyAll(std::vector<ParsedRow>& rows, bool write) {
  return impl_->applyAll(rows, write);
}

// Sets the active flag to 0 on every active stored row whose key is not in `seen`, and returns
// those keys whether or not `write` is set. Waiting writes are flushed first so the scan sees
// them. A NULL key reads as empty text.
std::vector<std::string> KindStore::deactivateMissing(const std::unordered_set<std::string>& seen, bool write) {
  const KindDef& def = impl_->def;
  if (!def.snapshotAllowed || impl_->keyFields.size() != 1) throw std::logic_error("no snapshot for this kind");
  impl_->flushUpdates();
  impl_->flushInserts();
  std::vector<std::pair<std::int64_t, std::string>> missing;
  {
    // The block scope ends the read statement before the updates run.
    Statement st = impl_->db.prepare(std::string("SELECT ") + def.idColumn + ", " +
                                     def.fields[impl_->keyFields[0]].column + " FROM " + def.table + " WHERE " +
                                     def.activeColumn + " = 1");
    while (st.step()) {
      std::string key = st.isNull(1) ? std::string() : st.getText(1);
      if (!seen.count(key)) missing.emplace_back(st.getInt(0), std::move(key));
    }
  }
  std::vector<std::string> keys;
  if (write && !missing.empty()) {
    Statement up = impl_->db.prepare(std::string("UPDATE ") + def.table + " SET " + def.activeColumn + " = 0 WHERE " +
                                     def.idColumn + " = ?1");
    for (const auto& m : missing) {
      up.reset();
      up.bind(1, m.first);
      up.run();
    }
    impl_->wrote = true;
  }
  for (auto& m : missing) keys.push_back(std::move(m.second));
  return keys;
}

// Only the pointer is kept, so the set must live as long as the store uses it. With `complete`
// false, rows naming unknown successors are held instead of refused.
void KindStore::setBatchCodes(const std::unordered_set<std::string>* codes, bool complete) {
  impl_->batchCodes = codes;
  impl_->batchCodesComplete = complete;
}

// Drops held rows whose successor code is now in batchCodes, returns the rest, and clears the
// list.
std::vector<HeldSuccessor> KindStore::unknownSuccessors() {
  std::vector<HeldSuccessor> out;
  for (HeldSuccessor& h : impl_->held)
    if (!impl_->batchCodes || !impl_->batchCodes->count(h.problem.value)) out.push_back(std::move(h));
  impl_->held.clear();
  return out;
}

// Writes everything still buffered and refreshes the search columns after stock or account writes.
// It then resets the per-transaction flags, so the next transaction records its own order events.
void KindStore::finishTransaction() {
  impl_->flushUpdates();
  impl_->flushInserts();
  if (impl_->wrote && (impl_->def.kind == Kind::Stock || impl_->def.kind == Kind::Accounts))
    search::refreshSearchColumns(impl_->db);
  impl_->wrote = false;
  impl_->ordersTouched.clear();
}

// On PostgreSQL it waits for the advisory lock with lock_timeout set to 0, which means no timeout.
// On other dialects it takes an exclusive flock on a file beside the database. An in-memory or
// pathless database takes no lock.
ImportLock::ImportLock(Database& db) : db_(db) {
  if (db.dialect() == Dialect::Postgres) {
    db.exec("SET lock_timeout = 0");
    Statement st = db.prepare(kImportLock);
    st.step();
    advisory_ = true;
    return;
  }
  if (db.path() == ":memory:" || db.path().empty()) return;
  const std::string lockFile = db.path() + ".aktarim-kilidi";
  fd_ = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd_ < 0) throw std::runtime_error("Aktarım kilidi açılamadı: " + lockFile);
  // flock blocks until the lock is free. An interrupted wait is retried, and any other error
  // closes the file and throws.
  while (::flock(fd_, LOCK_EX) != 0) {
    if (errno != EINTR) {
      ::close(fd_);
      throw std::runtime_error("Aktarım kilidi alınamadı: " + lockFile);
    }
  }
}

// On PostgreSQL it releases the advisory lock and sets lock_timeout to 10 seconds, whatever it was
// before. Errors are swallowed, since a destructor must not throw.
ImportLock::~ImportLock() {
  if (advisory_) {
    try {
      Statement st = db_.prepare(kImportUnlock);
      st.step();
      db_.exec("SET lock_timeout = '10s'");
    } catch (...) {
      // The session's end lets the lock go as well.
    }
  }
  if (fd_ >= 0) ::close(fd_);  // closing lets the flock go
}

// Reads each current setting before changing it, and records it only after the change succeeded,
// so the destructor restores only what was changed. Failures leave the settings as they were.
BulkWriteSettings::BulkWriteSettings(Database& db) : db_(db) {
  if (db.dialect() == Dialect::Postgres) {
    try {
      Statement mode = db.prepare("SELECT current_setting('plan_cache_mode')");
      if (!mode.step()) return;
      const std::string previous = mode.getText(0);
      mode.reset();
      // force_custom_plan makes PostgreSQL plan each execution with its actual parameters.
      db.exec("SET plan_cache_mode = force_custom_plan");
      previousPlanMode_ = previous;
    } catch (const std::exception&) {
      // Only slower without it.
    }
    return;
  }
  if (db.dialect() != Dialect::Sqlite) return;
  try {
    Statement cache = db.prepare("PRAGMA cache_size");
    Statement temp = db.prepare("PRAGMA temp_store");
    if (!cache.step() || !temp.step()) return;
    const std::int64_t cacheSize = cache.getInt(0), tempStore = temp.getInt(0);
    cache.reset();
    temp.reset();
    previous_ = cacheSize;
    previousTemp_ = tempStore;
    db.exec("PRAGMA cache_size = -262144");
    db.exec("PRAGMA temp_store = MEMORY");
  } catch (const std::exception&) {
    // Only slower without them.
  }
}

BulkWriteSettings::~BulkWriteSettings() {
  // An empty previousPlanMode_ means the plan mode was never changed.
  if (!previousPlanMode_.empty()) {
    try {
      // One of PostgreSQL's own names (auto, force_generic_plan, force_custom_plan).
      Statement reset = db_.prepare("SELECT set_config('plan_cache_mode', ?1, false)");
      reset.bind(1, std::string_view(previousPlanMode_));
      reset.step();
      reset.reset();
    } catch (...) {
      // The setting ends with the connection as well.
    }
  }
  // previous_ is only set when SQLite's settings were changed.
  if (!previous_) return;
  try {
    db_.exec("PRAGMA cache_size = " + std::to_string(*previous_));
    db_.exec("PRAGMA temp_store = " + std::to_string(previousTemp_));
  } catch (...) {
    // The setting ends with the connection as well.
  }
}

// ---- the order feed ----

void recordOrderEvent(Database& db, std::int64_t orderNo, OrderEvent event) {
  // Appends one feed row stamped with localNow(). Created is written as 'yeni' and every other
  // event as 'durum'.
  Statement st = db.prepare("INSERT INTO siparis_akis (IDNO, OLAY, ZAMAN) VALUES (?1, ?2, ?3)");
  // A dealer's change of an open balance is a change of the order's state
  // for the back office: it reads the order again with its lines.
  st.bind(1, orderNo).bind(2, event == OrderEvent::Created ? "yeni" : "durum").bind(3, localNow());
  st.run();
  if (event == OrderEvent::Created) {
    // The webhooks of the new order leave through the outbox, in this same transaction.
    Statement seq = db.prepare("SELECT MAX(AKISNO) FROM siparis_akis WHERE IDNO = ?1");
    seq.bind(1, orderNo);
    const std::int64_t number = seq.step() ? seq.getInt(0) : 0;
    seq.reset();
    enqueueOrderWebhooks(db, orderNo, number);
  }
}

// Returns 0 on an empty feed, because COALESCE turns the NULL from MAX into 0.
std::int64_t lastOrderSeq(Database& db) {
  Statement st = db.prepare("SELECT COALESCE(MAX(AKISNO), 0) FROM siparis_akis");
  return st.step() ? st.getInt(0) : 0;
}

// Returns the order numbers of 'yeni' events after `seq`, up to `limit`, read in one snapshot.
// lastSeq gets the last AKISNO read. When fewer than `limit` came back, the whole rest of the feed
// was seen, so it moves to the feed's end, never below `seq`, passing later 'durum' rows. `out` is
// cleared at each run of the lambda, so a repeated run starts empty.
std::vector<std::int64_t> newOrdersAfter(Database& db, std::int64_t seq, int limit, std::int64_t* lastSeq) {
  std::vector<std::int64_t> out;
  std::int64_t last = seq;
  db.readSnapshot([&] {
    out.clear();
    Statement st = db.prepare(
        "SELECT AKISNO, IDNO FROM siparis_akis WHERE AKISNO > ?1 AND OLAY = 'yeni' ORDER BY AKISNO LIMIT ?2");
    st.bind(1, seq).bind(2, limit);
    while (st.step()) {
      last = st.getInt(0);
      out.push_back(st.getInt(1));
    }
    if (static_cast<int>(out.size()) < limit) last = std::max(seq, lastOrderSeq(db));
  });
  if (lastSeq) *lastSeq = last;
  return out;
}

// Reads each order's header and lines with two statements reused for every order. An order whose
// header query returns nothing is skipped, which includes an order whose account has no cari row
// because of the inner join. NULL texts become empty strings.
std::vector<OrderOut> readOrders(Database& db, const std::vector<std::pair<std::int64_t, std::int64_t>>& seqAndNo) {
  std::vector<OrderOut> out;
  Statement head = db.prepare(
      "SELECT s.IDNO, s.TARIH, s.DURUM, d.ADI, c.CARIKOD, c.CARIADI, k.ADI, t.ADI, kt.ADI, kf.ADI, s.ACIKLAMA,"
      " s.ALANNOTU, s.SATICINOTU, s.TUTAR_KURUS, s.INDIRIM_KURUS, s.NETTUTAR_KURUS, s.VERGI_KURUS,"
      " s.GENELTOPLAM_KURUS, kf.KOD, s.KARGOTAKIPNO"
      " FROM siparis s JOIN cari c ON c.CARINO = s.CARINO LEFT JOIN siparis_durum d ON d.KOD = s.DURUM"
      " LEFT JOIN kullanici k ON k.SIRANO = s.VERENIDNO LEFT JOIN teslim t ON t.TESLIMID = s.TESLIMID"
      " LEFT JOIN kargo_turu kt ON kt.KARGOID = s.KARGOID LEFT JOIN kargo_firma kf ON kf.SIRANO = s.KARGOFIRMAID"
      " WHERE s.IDNO = ?1");
  Statement lines = db.prepare(
      "SELECT l.SIRA, st.KOD, l.BARKOD, l.STOKADI, l.MIKTAR, l.TESLIMEDILEN, l.KALAN, l.KDV, l.BIRIMFIYAT_KURUS,"
      " l.NETBIRIMFIYAT_KURUS, l.NETTUTAR_KURUS, l.VERGITUTARI_KURUS, l.INDIRIMORANI1, l.INDIRIMORANI2,"
      " l.INDIRIMORANI3, l.INDIRIMORANI4, l.ACIKLAMA"
      " FROM siparis_satir l LEFT JOIN stok st ON st.STOKNO = l.STOKNO WHERE l.IDNO = ?1 ORDER BY l.SIRA");
  auto text = [](Statement& st, int i) { return st.isNull(i) ? std::string() : st.getText(i); };
  for (const auto& [seq, no] : seqAndNo) {
    head.reset();
    head.bind(1, no);
    if (!head.step()) continue;
    OrderOut o;
    o.seq = seq;
    o.orderNo = head.getInt(0);
    o.date = text(head, 1);
    o.state = static_cast<int>(head.getInt(2));
    o.stateName = text(head, 3);
    o.accountCode = text(head, 4);
    o.accountName = text(head, 5);
    o.user = text(head, 6);
    o.delivery = text(head, 7);
    o.cargoType = text(head, 8);
    o.cargoCompany = text(head, 9);
    o.customerNote = text(head, 10);
    o.sellerNote = text(head, 11);
    o.representativeNote = text(head, 12);
    o.totalKurus = head.getInt(13);
    o.discountKurus = head.getInt(14);
    o.netKurus = head.getInt(15);
    o.vatKurus = head.getInt(16);
    o.grandKurus = head.getInt(17);
    o.cargoCompanyCode = text(head, 18);
    o.trackingNo = text(head, 19);
    head.reset();
    lines.reset();
    lines.bind(1, no);
    while (lines.step()) {
      OrderLineOut l;
      l.sira = static_cast<int>(lines.getInt(0));
      l.stockCode = text(lines, 1);
      l.barcode = text(lines, 2);
      l.name = text(lines, 3);
      l.quantity = lines.getInt(4);
      l.delivered = lines.getInt(5);
      l.open = lines.getInt(6);
      l.kdv = static_cast<int>(lines.getInt(7));
      l.unitKurus = lines.getInt(8);
      l.netUnitKurus = lines.getInt(9);
      l.netKurus = lines.getInt(10);
      l.vatKurus = lines.getInt(11);
      // The four discount rates are columns 12 to 15 of the line query.
      for (int r = 0; r < 4; ++r) l.rates[r] = lines.getDouble(12 + r);
      l.note = text(lines, 16);
      o.lines.push_back(std::move(l));
    }
    lines.reset();
    out.push_back(std::move(o));
  }
  return out;
}

// Each order changed after `seq` appears once, with its latest feed number, ordered by that number
// and up to `limit`. The headers and lines are read in the same snapshot.
std::vector<OrderOut> readOrdersAfter(Database& db, std::int64_t seq, int limit) {
  std::vector<OrderOut> out;
  db.readSnapshot([&] {
    std::vector<std::pair<std::int64_t, std::int64_t>> ids;
    Statement st = db.prepare(
        "SELECT MAX(AKISNO), IDNO FROM siparis_akis WHERE AKISNO > ?1 GROUP BY IDNO ORDER BY 1 LIMIT ?2");
    st.bind(1, seq).bind(2, limit);
    while (st.step()) ids.emplace_back(st.getInt(0), st.getInt(1));
    out = readOrders(db, ids);
  });
  return out;
}

}  // namespace korvena::server::integration
