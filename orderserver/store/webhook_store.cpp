// The webhooks' SQL (tables webhook_kutusu, webhook_deneme and the webhook
// columns of api_anahtar, migration 402 "webhook-1").
#include "orderserver/store/webhook_store.h"

#include "orderserver/storage/database.h"

namespace korvena::server::store {

// A revoked key (IPTAL set) counts as absent, so the answer is nullopt both for an unknown name
// and for a revoked one; otherwise YETKILER is returned as stored.
std::optional<std::string> activeKeyScopes(Database& db, const std::string& keyName) {
  Statement key = db.prepare("SELECT YETKILER FROM api_anahtar WHERE ADI = ?1 AND IPTAL IS NULL");
  key.bind(1, keyName);
  if (!key.step()) return std::nullopt;
  return key.getText(0);
}

// A missing or revoked key matches no row and is not reported; unlike clearKeyWebhook, the row
// count is not returned.
void storeKeyWebhook(Database& db, const std::string& keyName, const std::string& url, const std::string& secret) {
  Statement st =
      db.prepare("UPDATE api_anahtar SET WEBHOOK_ADRES = ?1, WEBHOOK_SIRRI = ?2 WHERE ADI = ?3 AND IPTAL IS NULL");
  st.bind(1, url).bind(2, secret).bind(3, keyName);
  st.run();
}

// The WEBHOOK_ADRES <> '' condition makes clearing an already empty webhook touch no row, so a
// true result means there was a webhook to remove.
bool clearKeyWebhook(Database& db, const std::string& keyName) {
  Statement st = db.prepare(
      "UPDATE api_anahtar SET WEBHOOK_ADRES = '', WEBHOOK_SIRRI = '' WHERE ADI = ?1 AND IPTAL IS NULL"
      " AND WEBHOOK_ADRES <> ''");
  st.bind(1, keyName);
  return st.run() > 0;
}

// A key needs both an address and a secret to count; the ascending NO order is the order
// insertWebhookEvents then inserts one event per key.
std::vector<std::int64_t> webhookKeys(Database& db) {
  std::vector<std::int64_t> keys;
  Statement st = db.prepare(
      "SELECT NO FROM api_anahtar WHERE IPTAL IS NULL AND WEBHOOK_ADRES <> '' AND WEBHOOK_SIRRI <> '' ORDER BY NO");
  while (st.step()) keys.push_back(st.getInt(0));
  return keys;
}

// One prepared insert serves every key, and an empty list inserts nothing. Each row starts as
// 'bekliyor', the only state dueWebhooks picks up.
void insertWebhookEvents(Database& db, const std::vector<std::int64_t>& keys, const std::string& event,
                         std::int64_t orderNo, std::int64_t seq, const std::string& body, const std::string& created) {
  Statement ins = db.prepare(
      "INSERT INTO webhook_kutusu (ANAHTARNO, OLAY, IDNO, AKISNO, GOVDE, DURUM, OLUSTURMA)"
      " VALUES (?1, ?2, ?3, ?4, ?5, 'bekliyor', ?6)");
  for (std::int64_t key : keys) {
    // reset clears the previous run so the statement can be bound and run again for the next key.
    ins.reset();
    ins.bind(1, key).bind(2, event).bind(3, orderNo).bind(4, seq).bind(5, body).bind(6, created);
    ins.run();
  }
}

std::vector<WebhookEvent> readWebhookEvents(Database& db, int limit, std::optional<std::int64_t> orderNo) {
  std::vector<WebhookEvent> out;
  db.readSnapshot([&] {
    // Clearing here means each run of the callback starts from an empty list, so rows are never
    // doubled.
    out.clear();
    Statement st = db.prepare(
        "SELECT w.OLAYNO, a.ADI, w.OLAY, w.IDNO, w.DURUM, w.DENEME, w.OLUSTURMA, w.GONDERIM, w.SON_HATA"
        " FROM webhook_kutusu w JOIN api_anahtar a ON a.NO = w.ANAHTARNO"
        " WHERE ?1 = 0 OR w.IDNO = ?2 ORDER BY w.OLAYNO DESC LIMIT ?3");
    // ?1 acts as a switch: with no order it is 0 and the WHERE holds for every row, ignoring ?2.
    // Example: orderNo 42 binds ?1 = 1 and ?2 = 42, so only IDNO 42 rows come back.
    st.bind(1, orderNo ? 1 : 0).bind(2, orderNo.value_or(0)).bind(3, limit);
    while (st.step()) {
      WebhookEvent e;
      e.id = st.getInt(0);
      e.keyName = st.getText(1);
      e.event = st.getText(2);
      e.orderNo = st.getInt(3);
      e.state = st.getText(4);
      e.attempts = static_cast<int>(st.getInt(5));
      e.created = st.getText(6);
      // GONDERIM stays NULL until recordWebhookAttempt records a delivery, so `delivered` is ""
      // for those events.
      e.delivered = st.isNull(7) ? "" : st.getText(7);
      e.lastError = st.getText(8);
      out.push_back(std::move(e));
    }
    st.reset();
    Statement at = db.prepare(
        "SELECT DENEME, ZAMAN, HTTPDURUM, HATA, SURE_MS FROM webhook_deneme WHERE OLAYNO = ?1 ORDER BY DENEME");
    // One attempts query per event, reset before each bind and again after. Each event's history
    // therefore holds only its own rows, in DENEME order.
    for (WebhookEvent& e : out) {
      at.reset();
      at.bind(1, e.id);
      while (at.step()) {
        e.history.push_back({static_cast<int>(at.getInt(0)), at.getText(1), static_cast<int>(at.getInt(2)),
                             at.getText(3), at.getInt(4)});
      }
      at.reset();
    }
  });
  return out;
}

// Revoked keys are joined too, with the CASE turning IPTAL into a flag, so their waiting events
// still come back and the caller can drop them. Nothing is claimed here: claimWebhookEvent decides
// which instance sends.
std::vector<DueWebhook> dueWebhooks(Database& db, std::int64_t nowMs, int limit) {
  std::vector<DueWebhook> due;
  Statement st = db.prepare(
      "SELECT w.OLAYNO, w.OLAY, w.GOVDE, w.DENEME, a.ADI, a.WEBHOOK_ADRES, a.WEBHOOK_SIRRI,"
      " CASE WHEN a.IPTAL IS NULL THEN 1 ELSE 0 END"
      " FROM webhook_kutusu w JOIN api_anahtar a ON a.NO = w.ANAHTARNO"
      " WHERE w.DURUM = 'bekliyor' AND w.SONRAKI_DENEME <= ?1 ORDER BY w.OLAYNO LIMIT ?2");
  st.bind(1, nowMs).bind(2, limit);
  while (st.step()) {
    DueWebhook d;
    d.id = st.getInt(0);
    d.event = st.getText(1);
    d.body = st.getText(2);
    d.attempts = static_cast<int>(st.getInt(3));
    d.keyName = st.getText(4);
    d.url = st.getText(5);
    d.secret = st.getText(6);
    // Sending needs the key unrevoked and both its address and secret still set.
    d.active = st.getInt(7) == 1 && !d.url.empty() && !d.secret.empty();
    due.push_back(std::move(d));
  }
  return due;
}

// Only a waiting row changes, so dropping an event already delivered, failed or dropped leaves it
// as it is.
void dropWebhookEvent(Database& db, std::int64_t id, const std::string& reason) {
  Statement drop = db.prepare(
      "UPDATE webhook_kutusu SET DURUM = 'iptal', SON_HATA = ?1 WHERE OLAYNO = ?2 AND DURUM = 'bekliyor'");
  drop.bind(1, reason).bind(2, id);
  drop.run();
}

// Test and update happen in one statement. Example: nowMs 1000 and until 61000; the first instance
// moves SONRAKI_DENEME to 61000, so a second one with the same nowMs no longer matches and gets
// false.
bool claimWebhookEvent(Database& db, std::int64_t id, std::int64_t nowMs, std::int64_t until) {
  Statement claim = db.prepare(
      "UPDATE webhook_kutusu SET SONRAKI_DENEME = ?1 WHERE OLAYNO = ?2 AND DURUM = 'bekliyor' AND SONRAKI_DENEME <= ?3");
  claim.bind(1, until).bind(2, id).bind(3, nowMs);
  return claim.run() == 1;
}

// Inside one transaction the attempt row and the outbox state are stored together; either both are
// kept or neither is.
void recordWebhookAttempt(Database& db, std::int64_t id, const WebhookOutcome& o) {
  db.transaction([&] {
    Statement at = db.prepare(
        "INSERT INTO webhook_deneme (OLAYNO, DENEME, ZAMAN, HTTPDURUM, HATA, SURE_MS) VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    at.bind(1, id).bind(2, o.attempt).bind(3, o.time).bind(4, static_cast<std::int64_t>(o.httpStatus));
    at.bind(5, o.error).bind(6, o.millis);
    at.run();
    // A delivery sets 'gonderildi' and clears SON_HATA. SONRAKI_DENEME is left as it is because
    // the row is no longer waiting.
    if (o.delivered) {
      Statement done = db.prepare(
          "UPDATE webhook_kutusu SET DURUM = 'gonderildi', DENEME = ?1, GONDERIM = ?2, SON_HATA = '' WHERE OLAYNO = ?3");
      done.bind(1, o.attempt).bind(2, o.time).bind(3, id);
      done.run();
    } else {
      Statement bad = db.prepare(
          "UPDATE webhook_kutusu SET DENEME = ?1, SON_HATA = ?2, SONRAKI_DENEME = ?3, DURUM = ?4 WHERE OLAYNO = ?5");
      bad.bind(1, o.attempt).bind(2, o.error).bind(3, o.nextAttemptMs);
      // On the last failure, 'hata' takes the event out of dueWebhooks for good. Otherwise it
      // waits again until nextAttemptMs.
      bad.bind(4, o.last ? "hata" : "bekliyor").bind(5, id);
      bad.run();
    }
  });
}

// Waiting events are never removed, whatever their age. The cutoff is bound as text and compared
// with OLUSTURMA, so it must be written in the same form as `created`.
int deleteFinishedWebhookEvents(Database& db, const std::string& cutoff) {
  int removed = 0;
  db.transaction([&] {
    // The attempts first: the outbox row's cascade needs foreign keys on,
    // which a PostgreSQL copy has but an old SQLite file may not.
    Statement attempts = db.prepare(
        "DELETE FROM webhook_deneme WHERE OLAYNO IN (SELECT OLAYNO FROM webhook_kutusu"
        " WHERE DURUM <> 'bekliyor' AND OLUSTURMA < ?1)");
    attempts.bind(1, cutoff);
    attempts.run();
    Statement events = db.prepare("DELETE FROM webhook_kutusu WHERE DURUM <> 'bekliyor' AND OLUSTURMA < ?1");
    events.bind(1, cutoff);
    // The count covers outbox rows only; the attempt rows deleted above are not included.
    removed = events.run();
  });
  return removed;
}

}  // namespace korvena::server::store
