// Requests sent from the web request form (formmailgonder.aspx). They join the
// request and mail outbox (table mail_kutusu, kind 'istek') that the seller
// works through.
#pragma once

#include <cstdint>
#include <string>

namespace korvena::server {

class Database;

struct WebFormRequest {
  int carino = 0;
  std::string kullanici;
  std::string bilgisayarId;
  std::string firmaAdi;
  std::string yetkili;
  std::string telefon;
  std::string eposta;
  std::string sehir;
  std::string mesaj;
  std::string ipAdresi;
};

// The request as the text staff read: every field and the message.
std::string webFormText(const WebFormRequest& r);

// Stores one request; returns its record number.
std::int64_t storeWebFormRequest(Database& db, const WebFormRequest& r);

// The same, unless `pendingLimit` requests of the form already wait: the count
// and the insert in one write transaction, so parallel posts cannot pass the
// bound. Returns the record number, or 0 when the bound is reached.
std::int64_t storeWebFormRequest(Database& db, const WebFormRequest& r, std::int64_t pendingLimit);

// Requests from the form still waiting to be handled.
std::int64_t pendingWebFormRequests(Database& db);

}  // namespace korvena::server
