// The back office's integration: what the wholesaler's own system loads into
// the order server (stock, accounts, conditions, staff, users, account
// movements, invoices, collections, documents, cargo companies, order states)
// and the order feed it reads back. Plain C++ values only, so that the import
// command, the export command and a later HTTP API all call the same code.
//
// docs/integration.md describes every kind and field in the wholesaler's
// terms; `describeModel()` prints the same tables from the definitions here.
//
// Rows are keyed by the back office's own keys (the stock code, the account
// code, the movement's document key, the order number), never by our internal
// row numbers. A batch is validated as a whole first; nothing is written while
// a row is bad unless skipBad is given. Writing a row that is already there
// changes nothing (upsert by key).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvena::server {
class Database;
}

namespace korvena::server::integration {

enum class Kind {
  Stock,           // stok: stock items
  Accounts,        // cari: customer accounts
  Conditions,      // cari_kosul: discount conditions of an account
  Staff,           // satici: sales representatives
  Users,           // kullanici: users of an account, staff users
  Machines,        // kullanici_makine: computers registered to a user
  Movements,       // cari_hareket: account movements (the statement)
  Invoices,        // fatura: invoice headers of a movement
  InvoiceLines,    // fatura_satir: an invoice's lines
  Collections,     // tahsilat: collection lines of a movement
  CardPayments,    // sanalpos_odeme: card payment receipts
  Documents,       // belge: published documents
  CargoCompanies,  // kargo_firma: cargo companies
  OrderStates,     // siparis: an order's state and the seller's notes
  OrderLines,      // siparis_satir: delivered and backordered quantities
};

// Every kind, in the order the back office loads them (a kind refers only to
// kinds before it).
const std::vector<Kind>& allKinds();
// The canonical name ("stock", "accounts", ...); Turkish names ("stok",
// "cari", ...) are accepted by kindByName as well.
std::string_view kindName(Kind kind);
std::optional<Kind> kindByName(std::string_view name);

// One row as a CSV line or a JSON object gives it: field name -> text. A field
// that is absent keeps the stored value (a new row gets its default); the
// field "ISLEM" = "SIL" deletes the row (see docs/integration.md).
using Record = std::map<std::string, std::string>;

struct BatchOptions {
  bool dryRun = false;        // validate and count, write nothing
  bool snapshot = false;      // rows of the kind missing from the batch are deactivated (deleted)
  bool skipBad = false;       // write the good rows; the bad ones are listed as refused
  bool allOrNothing = true;   // one write transaction; false: batches of batchRows each applied wholly
  int batchRows = 10000;
  bool everyRow = true;       // a result for every row; false: for refused rows only
};

enum class Outcome { New, Changed, Unchanged, Deactivated, Deleted, Refused };
std::string_view outcomeName(Outcome o);  // "yeni", "değişti", ...

struct RowResult {
  long row = 0;              // 1-based row of the batch; of a file: its line (the header is line 1)
  std::string key;           // the row's natural key as given, "" when it has none
  Outcome outcome = Outcome::Unchanged;
  std::string column;        // refused: the field at fault ("" for the whole row)
  std::string value;         // refused: the value given
  std::string reason;        // refused: why, in Turkish
};

struct Counts {
  long added = 0, changed = 0, unchanged = 0, deactivated = 0, deleted = 0, refused = 0;
};

struct BatchResult {
  std::vector<RowResult> rows;  // a refused row may appear once per fault
  Counts counts;
  long rowsRead = 0;
  bool written = false;         // something was committed
  long rowsCommitted = 0;       // rows of the batch whose transaction committed
  std::string error;            // set when the batch stopped (a row's fault, the database); Turkish
};

// Validates `rows` of `kind` as a whole, then writes them (unless dryRun, or
// a row is bad and skipBad is not set). Never throws for bad input: faults are
// in the result. With allOrNothing every row is written in one transaction.
BatchResult applyBatch(Database& db, Kind kind, const std::vector<Record>& rows, const BatchOptions& options);

// ---- files ----

enum class FileFormat { Csv, Xlsx, Jsonl };
std::optional<FileFormat> formatByName(std::string_view name);   // "csv", "xlsx", "jsonl"
std::optional<FileFormat> formatOfPath(const std::string& path);  // by extension

struct FileImport {
  BatchResult result;
  std::string encoding;  // of a text file: "UTF-8" or "Windows-1254"
};

// Reads the file twice (validation, then the writes); the whole file is
// validated before anything is written. Imports of one database wait for
// each other. Throws std::runtime_error only when the file cannot be read at
// all (missing, not the format, a wrong encoding, an unknown column); what is
// wrong with a row is in the result.
FileImport importFile(Database& db, Kind kind, const std::string& path, FileFormat format,
                      const BatchOptions& options);

// The fields of every kind as Markdown tables (the model in docs/integration.md).
std::string describeModel();

// ---- the order feed ----

enum class OrderEvent {
  Created,       // SiparisKaydet saved it
  StateChanged,  // the back office changed its state, notes, cargo or lines
  DealerChanged, // the dealer removed or changed the open balance of a line
};

// Adds the order's event to the feed; call inside the write transaction that
// made the change, so the feed number follows the commit.
void recordOrderEvent(Database& db, std::int64_t orderNo, OrderEvent event);

struct OrderLineOut {
  int sira = 0;
  std::string stockCode, barcode, name;
  std::int64_t quantity = 0, delivered = 0, open = 0;
  int kdv = 0;
  std::int64_t unitKurus = 0, netUnitKurus = 0, netKurus = 0, vatKurus = 0;
  double rates[4] = {0, 0, 0, 0};
  std::string note;
};

struct OrderOut {
  std::int64_t seq = 0;           // the order's latest feed number
  std::int64_t orderNo = 0;       // SIPARISNO (siparis.IDNO)
  std::string date;               // ISO
  int state = 0;
  std::string stateName;
  std::string accountCode, accountName;
  std::string user;               // who sent it (sign-in name)
  std::string delivery, cargoType, cargoCompany;
  std::string cargoCompanyCode, trackingNo;  // the company's KOD; KARGOTAKIPNO
  std::string customerNote, sellerNote, representativeNote;
  std::int64_t totalKurus = 0, discountKurus = 0, netKurus = 0, vatKurus = 0, grandKurus = 0;
  std::vector<OrderLineOut> lines;
};

// Orders with a feed number above `seq`, each once at its latest number, in
// feed order; at most `limit` orders. A caller keeps the last `seq` it saw and
// asks again with it: no change is skipped, however many share a second.
std::vector<OrderOut> readOrdersAfter(Database& db, std::int64_t seq, int limit);
// The newest feed number (0: none).
std::int64_t lastOrderSeq(Database& db);
// New orders (not state changes) with a feed number above `seq`, oldest first.
std::vector<std::int64_t> newOrdersAfter(Database& db, std::int64_t seq, int limit, std::int64_t* lastSeq);

enum class ExportFormat { Csv, Xlsx, Jsonl };
// Writes the orders to `path` (temporary name, fsync, rename); csv and xlsx:
// one row per order line with the order's fields; jsonl: one order per line.
void writeOrdersFile(const std::vector<OrderOut>& orders, ExportFormat format, const std::string& path);
// The text forms (csv, jsonl) for standard output.
std::string ordersText(const std::vector<OrderOut>& orders, ExportFormat format);

// Writes every new order with a feed number above the one stored in `dir`
// as its own file <dir>/siparis-<number>.json (atomically: temporary name,
// fsync, rename), then stores the last number. Returns the files written.
int spoolNewOrders(Database& db, const std::string& dir);

// spoolNewOrders every second on a thread of its own, over its own connection
// to the database at `address`, until stopped. `log` gets what went wrong
// (and the files written), from that thread.
class OrderSpooler {
 public:
  OrderSpooler(std::string address, std::string dir, std::function<void(bool warning, const std::string&)> log);
  ~OrderSpooler();
  OrderSpooler(const OrderSpooler&) = delete;
  OrderSpooler& operator=(const OrderSpooler&) = delete;
  void start();
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace korvena::server::integration
