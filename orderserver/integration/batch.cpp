// A batch of rows, end to end: every row checked against the model and the
// database first (one read snapshot), then, when nothing is wrong (or skipBad),
// written in one transaction or in batches each applied wholly.
#include <algorithm>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "orderserver/integration/integration.h"
#include "orderserver/integration/model.h"
#include "orderserver/integration/reader.h"
#include "orderserver/integration/store.h"
#include "orderserver/storage/database.h"

namespace korvena::server::integration {

namespace {

// Adds one to the tally that matches the outcome. Pass 1 uses it for the judged counts; pass 2
// uses it for each transaction's own counts.
void count(Counts& c, Outcome o) {
  switch (o) {
    case Outcome::New: ++c.added; break;
    case Outcome::Changed: ++c.changed; break;
    case Outcome::Unchanged: ++c.unchanged; break;
    case Outcome::Deactivated: ++c.deactivated; break;
    case Outcome::Deleted: ++c.deleted; break;
    case Outcome::Refused: ++c.refused; break;
  }
}

// Takes back a tally made by count(). A held successor row was already counted with its first
// outcome, for example New, when it is refused at the end; without this it would appear in both
// added and refused.
void uncount(Counts& c, Outcome o) {
  switch (o) {
    case Outcome::New: --c.added; break;
    case Outcome::Changed: --c.changed; break;
    case Outcome::Unchanged: --c.unchanged; break;
    case Outcome::Deactivated: --c.deactivated; break;
    case Outcome::Deleted: --c.deleted; break;
    case Outcome::Refused: --c.refused; break;
  }
}

// Emits one refused entry per problem, so a row with three problems yields three entries that
// share its row number. A row with no problems yields none.
void refuse(std::vector<RowResult>& out, const ParsedRow& row) {
  for (const Problem& p : row.problems) out.push_back({row.row, row.key, Outcome::Refused, p.column, p.value, p.reason});
}

// A row refused while writing (the database changed since it was checked).
struct RowRefused {
  // The row as parsed again in pass 2, moved out of the chunk. Its problems become the reasons
  // reported for the refusal.
  ParsedRow row;
};

// Judges every row first, then writes. Pass 1 sets badRows, seen and batchCodes, and pass 2 reads
// them, so the two passes must run in this order over the same rewound source.
BatchResult run(Database& db, const KindDef& def, RowSource& source, const BatchOptions& options) {
  BatchResult result;
  if (!source.headerProblems.empty()) {
    for (const Problem& p : source.headerProblems)
      result.rows.push_back({1, "", Outcome::Refused, p.column, p.value, p.reason});
    // Counted as one refused row, however many header problems there are.
    result.counts.refused = 1;
    result.error = "Başlık satırı hatalı; hiçbir kayıt yazılmadı.";
    return result;
  }
  if (options.snapshot && !def.snapshotAllowed) {
    result.error = std::string("Bu türde (") + def.name + ") tam liste (--snapshot) kullanılamaz; silinecek kayıtlar "
                   "ISLEM = SIL ile bildirilir.";
    return result;
  }

  // Imports wait for each other before they look, so that what is judged is
  // what they write over.
  std::optional<ImportLock> lock;
  // Only a real import takes the lock. It lives in this scope, so it is held across both passes
  // until run returns; a dry run never waits for it.
  if (!options.dryRun) lock.emplace(db);
  BulkWriteSettings bulk(db);

  // Stock: the codes of all rows, collected while they are judged, so that a
  // successor may be named before its own row (the successor check takes
  // them as items; one named before its row is judged at the end).
  std::unordered_set<std::string> batchCodes;

  // Pass 1: every row judged, nothing written; the stored rows looked up a
  // chunk of keys at a time.
  std::unordered_map<std::string, long> firstRow;
  // With snapshot, this holds the key of every row that has a key, including refused ones.
  // deactivateMissing then leaves the item of a merely refused row active.
  std::unordered_set<std::string> seen;
  // Row numbers refused in pass 1. Pass 2 skips them, which matters only under skipBad.
  std::unordered_set<long> badRows;
  Counts judged;
  std::vector<RowResult> judgedRows;
  std::vector<std::string> missing;
  // All of pass 1 reads one snapshot, so every row is judged against the same database state.
  db.readSnapshot([&] {
    KindStore store(db, def);
    store.setBatchCodes(&batchCodes, false);
    source.rewind();
    RawRow raw;
    std::vector<ParsedRow> chunk;
    // Applies the chunk without writing. Refused rows go straight into the result; the others are
    // kept only when every row is to be reported.
    const auto judge = [&] {
      const std::vector<Outcome> outcomes = store.applyAll(chunk, false);
      for (std::size_t i = 0; i < chunk.size(); ++i) {
        const ParsedRow& row = chunk[i];
        count(judged, outcomes[i]);
        if (outcomes[i] == Outcome::Refused) {
          badRows.insert(row.row);
          refuse(result.rows, row);
        } else if (options.everyRow) {
          judgedRows.push_back({row.row, row.key, outcomes[i], "", "", ""});
        }
      }
      chunk.clear();
    };
    while (source.next(raw)) {
      ++result.rowsRead;
      ParsedRow row = parseRow(def, raw);
      if (!row.key.empty()) {
        // The first row of each key is remembered, and later rows with that key are refused. For
        // example, if key "A" is in rows 2 and 7, row 7 gets the problem naming row 2, and row 2
        // stays as it was.
        const auto [it, fresh] = firstRow.emplace(row.key, row.row);
        if (!fresh) row.problems.push_back({"", row.key, "Aynı anahtar " + std::to_string(it->second) +
                                                             ". satırda da var."});
        if (options.snapshot) seen.insert(row.key);  // a bad row keeps its item active
        // Only rows that do not remove their code count as present in the batch for the successor
        // check.
        if (def.kind == Kind::Stock && !row.remove) batchCodes.insert(row.key);
      }
      chunk.push_back(std::move(row));
      // Rows are judged a chunk at a time, so stored rows are looked up kRowsPerLookup keys at
      // once.
      if (chunk.size() >= KindStore::kRowsPerLookup) judge();
    }
    // Judges the last, partial chunk. An empty chunk adds nothing.
    judge();
    // Successors named before their own rows: refused when no row came with them.
    std::unordered_set<long> late;
    // Each held successor already had an outcome counted, so that tally is undone before the row
    // is counted as refused.
    for (HeldSuccessor& h : store.unknownSuccessors()) {
      uncount(judged, h.outcome);
      ++judged.refused;
      badRows.insert(h.row);
      late.insert(h.row);
      result.rows.push_back({h.row, h.key, Outcome::Refused, h.problem.column, h.problem.value, h.problem.reason});
    }
    if (!late.empty()) {
      // These rows now appear as refused, so their earlier non-refused entries are dropped.
      std::erase_if(judgedRows, [&](const RowResult& r) { return late.count(r.row) > 0; });
      // Late refusals were appended at the end. A stable sort restores row order and keeps one
      // row's problems in the order they were found.
      std::stable_sort(result.rows.begin(), result.rows.end(),
                       [](const RowResult& a, const RowResult& b) { return a.row < b.row; });
    }
    // With false nothing is changed; this returns the keys a real run would deactivate, which a
    // dry run reports.
    if (options.snapshot) missing = store.deactivateMissing(seen, false);
  });
  firstRow.clear();
  result.counts.refused = judged.refused;

  // Without skipBad, any refused row stops the batch before anything is written, and the counts
  // reported are those of pass 1.
  if (judged.refused > 0 && !options.skipBad) {
    result.counts = judged;
    result.error = std::to_string(judged.refused) + " satır hatalı; hiçbir kayıt yazılmadı.";
    return result;
  }
  if (options.dryRun) {
    result.counts = judged;
    result.counts.deactivated += static_cast<long>(missing.size());
    if (options.everyRow) {
      result.rows.insert(result.rows.end(), judgedRows.begin(), judgedRows.end());
      // Missing items have row 0, so after the sort they come first.
      for (const std::string& k : missing) result.rows.push_back({0, k, Outcome::Deactivated, "", "", ""});
    }
    std::stable_sort(result.rows.begin(), result.rows.end(),
                     [](const RowResult& a, const RowResult& b) { return a.row < b.row; });
    return result;
  }
  judgedRows.clear();

  // Pass 2: the writes.
  KindStore store(db, def);
  // Pass 2 uses a fresh store outside the read snapshot and sees the same batchCodes collected in
  // pass 1.
  store.setBatchCodes(&batchCodes);
  source.rewind();
  RawRow raw;
  bool more = true;
  // A value of -1 means the whole file in one transaction. Otherwise each transaction takes at
  // least one row; for example, batchRows 0 gives one row per transaction.
  const long perTransaction = options.allOrNothing ? -1 : std::max(1, options.batchRows);
  try {
    while (more) {
      Counts batch;
      std::vector<RowResult> rows;
      long applied = 0;
      // Each loop turn is one transaction. Its counts reach result only after db.transaction
      // returns, so rows of a failing transaction never count as committed.
      db.transaction([&] {
        std::vector<ParsedRow> chunk;
        const auto write = [&] {
          const std::vector<Outcome> outcomes = store.applyAll(chunk, true);
          for (std::size_t i = 0; i < chunk.size(); ++i) {
            // A row refused here passed pass 1, so the database changed in between. The throw
            // leaves the whole write loop at once.
            if (outcomes[i] == Outcome::Refused) throw RowRefused{std::move(chunk[i])};
            ++applied;
            count(batch, outcomes[i]);
            if (options.everyRow) rows.push_back({chunk[i].row, chunk[i].key, outcomes[i], "", "", ""});
          }
          chunk.clear();
        };
        long taken = 0;
        // The batch-size test comes before next(), so a full batch never reads and drops the
        // following row. Skipped bad rows do not count toward taken. If the source ends exactly at
        // a batch boundary, one more transaction runs with no rows, and the snapshot step below
        // runs in it.
        while ((perTransaction < 0 || taken < perTransaction) && (more = source.next(raw))) {
          if (badRows.count(raw.row)) continue;
          chunk.push_back(parseRow(def, raw));
          ++taken;
          if (chunk.size() >= KindStore::kRowsPerLookup) write();
        }
        write();
        // Deactivation waits for the last transaction, after every row of the file has been
        // applied.
        if (!more && options.snapshot) {
          for (std::string& k : store.deactivateMissing(seen, true)) {
            ++batch.deactivated;
            if (options.everyRow) rows.push_back({0, std::move(k), Outcome::Deactivated, "", "", ""});
          }
        }
        store.finishTransaction();
      });
      // Refused is left out here because it was already set from pass 1.
      result.counts.added += batch.added;
      result.counts.changed += batch.changed;
      result.counts.unchanged += batch.unchanged;
      result.counts.deactivated += batch.deactivated;
      result.counts.deleted += batch.deleted;
      result.rowsCommitted += applied;
      // Unchanged rows alone do not make the batch count as written.
      if (batch.added + batch.changed + batch.deactivated + batch.deleted > 0) result.written = true;
      result.rows.insert(result.rows.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
    }
  } catch (const RowRefused& r) {
    refuse(result.rows, r.row);
    ++result.counts.refused;
    result.error = "Satır " + std::to_string(r.row.row) + " yazılırken reddedildi (veritabanı bu arada değişti); " +
                   (result.rowsCommitted ? "ondan önceki " + std::to_string(result.rowsCommitted) +
                                               " satır yazıldı, aynı dosya yeniden aktarılabilir."
                                         : "hiçbir kayıt yazılmadı.");
  } catch (const std::exception& e) {
    result.error = std::string("Veritabanına yazılamadı: ") + e.what() + "; " +
                   (result.rowsCommitted ? std::to_string(result.rowsCommitted) +
                                               " satır yazıldı, aynı dosya yeniden aktarılabilir."
                                         : "hiçbir kayıt yazılmadı.");
  }
  std::stable_sort(result.rows.begin(), result.rows.end(),
                   [](const RowResult& a, const RowResult& b) { return a.row < b.row; });
  return result;
}

}  // namespace

// Any exception thrown before or during the run becomes an error in the result instead of leaving
// this function.
BatchResult applyBatch(Database& db, Kind kind, const std::vector<Record>& rows, const BatchOptions& options) {
  const KindDef& def = kindDef(kind);
  auto source = recordSource(def, rows);
  try {
    return run(db, def, *source, options);
  } catch (const std::exception& e) {
    BatchResult r;
    r.error = std::string("Aktarım yapılamadı: ") + e.what();
    return r;
  }
}

// Only a FileFault is turned into a refused row here; other exceptions leave this function. The
// encoding is recorded before run, so it is reported even when the run fails.
FileImport importFile(Database& db, Kind kind, const std::string& path, FileFormat format,
                      const BatchOptions& options) {
  const KindDef& def = kindDef(kind);
  FileImport out;
  std::unique_ptr<RowSource> source;
  try {
    source = fileSource(def, path, format);
    out.encoding = source->encoding;
    out.result = run(db, def, *source, options);
  } catch (const FileFault& f) {
    out.result.rows.push_back({f.row, "", Outcome::Refused, f.column, "", f.what()});
    out.result.counts.refused = 1;
    out.result.error = std::string(f.what()) + " Hiçbir kayıt yazılmadı.";
  }
  return out;
}

}  // namespace korvena::server::integration
