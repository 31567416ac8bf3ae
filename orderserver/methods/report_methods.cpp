// Staff reports: the three PDF reports of the customer selection window and
// the two date-range tables of the reports window. Both date parameters are
// whole days; a range given backwards is taken the right way round.
#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "orderserver/methods/catalogue_internal.h"
#include "orderserver/methods/history_common.h"
#include "orderserver/methods/registry.h"
#include "orderserver/reports/history_reports.h"
#include "orderserver/store/history_store.h"
#include "protocol/money.h"

namespace korvena::server {

namespace {

constexpr std::size_t kMaxNameLength = 100;

struct DayRange {
  std::string from, to;
};

// The name a report names its preparer by: the user's full name, else the login name.
std::string preparerName(CallContext& ctx) {
  const Session& s = sessionOf(ctx);
  std::string name = store::userFullName(ctx.db, s.userId);
  return name.empty() ? s.userName : name;
}

DayRange dayRange(double tarih1, double tarih2) {
  DayRange r{isoDayParam(tarih1), isoDayParam(tarih2)};
  if (r.to < r.from) std::swap(r.from, r.to);
  return r;
}

// RaporGetir(raporno, bolum, idno, carino, saticiadi, tarih1, tarih2, out size):
// report 6 is the account summary of `carino` on tarih1, or with account 0 the
// receivables of every account (of representative `saticiadi`, "." for all) by
// due date; report 7 the sales table between the two days. `bolum` and `idno`
// are not needed: who asks is the session's user.
CallResult raporGetir(CallContext& ctx, const std::vector<nlohmann::json>& in) {
  requireStaff(ctx);
  const int raporno = argInt(in, 0);
  const int carino = argInt(in, 3);
  const std::string saticiadi = argText(in, 4);
  if (saticiadi.size() > kMaxNameLength) throw MethodError("Satıcı adı çok uzun.");
  if (carino < 0) throw MethodError("Geçersiz cari numarası.");
  const DayRange days = dayRange(argDouble(in, 5), argDouble(in, 6));
  const std::string day = isoDayParam(argDouble(in, 5));
  const std::string by = preparerName(ctx);

  std::string pdf;
  if (raporno == reports::kAccountReport) {
    pdf = carino > 0 ? reports::accountSummary(ctx.db, carino, day, by)
                     : reports::receivablesByDueDate(ctx.db, saticiadi, day, by);
  } else if (raporno == reports::kSalesReport) {
    pdf = reports::salesTable(ctx.db, carino, saticiadi, days.from, days.to, by);
  } else {
    throw MethodError("Tanımsız rapor numarası: " + std::to_string(raporno) + ".");
  }
  CallResult r;
  r.stream = bytesStream(std::make_shared<const std::string>(std::move(pdf)));
  r.outs.push_back(r.stream->size);
  return r;
}

// RaporAlinanSiparisler(bilgi, tarih1, tarih2): the orders received in the range.
CallResult raporAlinanSiparisler(CallContext& ctx, const std::vector<nlohmann::json>& in) {
  requireStaff(ctx);
  recordArg(in, 0);
  const DayRange days = dayRange(argDouble(in, 1), argDouble(in, 2));
  return tableResult(store::ordersReceived(ctx.db, days.from, days.to));
}

// RaporEnCokSatilanStoklar(bilgi, tarih1, tarih2): the stock ordered in the
// range, most ordered first; TUTAR is the VAT-inclusive amount. Each order's
// VAT of a rate (the one rule of an order's totals, protocol/money.h) is
// shared out over its lines at that rate, so the report's TUTAR adds up to
// exactly the orders' totals of the orders-received report over the same days.
CallResult raporEnCokSatilanStoklar(CallContext& ctx, const std::vector<nlohmann::json>& in) {
  requireStaff(ctx);
  recordArg(in, 0);
  const DayRange days = dayRange(argDouble(in, 1), argDouble(in, 2));
  struct Item {
    std::string barkod, kod, adi, departman;
    double miktar = 0;
    std::int64_t net = 0, vat = 0;
  };
  std::map<std::int64_t, Item> items;
  // The lines of one order at one rate, until the group ends.
  std::int64_t groupOrder = -1;
  int groupRate = 0;
  std::vector<std::pair<std::int64_t, std::int64_t>> group;  // stock, net
  const auto closeGroup = [&] {
    std::vector<std::int64_t> nets;
    for (const auto& g : group) nets.push_back(g.second);
    const std::vector<std::int64_t> shares = shareVat(nets, groupRate);
    for (std::size_t i = 0; i < group.size(); ++i) items[group[i].first].vat += shares[i];
    group.clear();
  };
  for (const store::SoldLine& line : store::soldLines(ctx.db, days.from, days.to)) {
    if (line.idno != groupOrder || line.kdv != groupRate) {
      closeGroup();
      groupOrder = line.idno;
      groupRate = line.kdv;
    }
    Item& item = items[line.stokNo];
    if (item.adi.empty() && item.barkod.empty()) {
      item.barkod = line.barkod;
      item.kod = line.kod;
      item.adi = line.adi;
      item.departman = line.departman;
    }
    item.miktar += line.miktar;
    item.net += line.netKurus;
    group.emplace_back(line.stokNo, line.netKurus);
  }
  closeGroup();

  std::vector<const Item*> order;
  for (const auto& [stokNo, item] : items) order.push_back(&item);
  std::stable_sort(order.begin(), order.end(), [](const Item* a, const Item* b) {
    if (a->miktar != b->miktar) return a->miktar > b->miktar;
    if (a->net != b->net) return a->net > b->net;
    return a->adi < b->adi;
  });
  Table t;
  for (const char* text : {"BARKOD", "KOD", "ADI", "DEPARTMAN"}) t.addColumn(text, FieldType::Text);
  for (const char* number : {"MIKTAR", "NETTUTAR", "TLVERGI", "TUTAR"}) t.addColumn(number, FieldType::Double);
  t.open();
  for (const Item* i : order) {
    t.appendRow({i->barkod, i->kod, i->adi, i->departman, i->miktar, kurusToLira(i->net), kurusToLira(i->vat),
                 kurusToLira(i->net + i->vat)});
  }
  return tableResult(t);
}

}  // namespace

KORVENA_METHOD(RaporGetir, raporGetir);
KORVENA_METHOD(RaporAlinanSiparisler, raporAlinanSiparisler);
KORVENA_METHOD(RaporEnCokSatilanStoklar, raporEnCokSatilanStoklar);

}  // namespace korvena::server
