// The account history views: previous orders and their detail, the statement
// with its running balance, and the invoice and collection behind its rows,
// against the real order server.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "client/ui/async.h"
#include "client/ui/tab_load.h"
#include "client/app/main_window.h"
#include "client/program/program.h"
#include "client/controls/grid.h"
#include "client/domain/basket_totals.h"
#include "client/history/ayrintifaturau.h"
#include "client/history/ayrintisiparisu.h"
#include "client/history/ayrintitahsilatu.h"
#include "client/history/cariekstreu.h"
#include "client/history/oncekisiparisleru.h"
#include "client/server/connection.h"
#include "client/server/proxim.h"
#include "client/server/utils.h"
#include "client/ui/utils_ui.h"
#include "client/session/session.h"
#include "orderserver/integration/api_store.h"
#include "orderserver/service.h"
#include "orderserver/storage/database.h"
#include "protocol/money.h"
#include "tests/support/test_server.h"

namespace kt = korvena::testing;
namespace ks = korvena::server;

namespace {

// The receipt's announced length runs ahead of its bytes when set.
std::atomic<bool> gMakbuzKisa{false};

// Wraps the server's receipt handler. The original handler is copied out before its entry is
// replaced, so the new lambda calls the original and not itself. When gMakbuzKisa is set, the
// first output (the announced length) is raised by 1024 past the stream's real size. A 5000-byte
// stream is then announced as 6024, so the client waits for bytes that never come.
void isleyicileriAyarla(ks::HandlerTable& h) {
  const ks::Handler pdf = h.at("SAnalPosPdfVer").handler;
  h["SAnalPosPdfVer"].handler = [pdf](ks::CallContext& ctx, const std::vector<nlohmann::json>& in) {
    ks::CallResult r = pdf(ctx, in);
    if (gMakbuzKisa) r.outs[0] = r.stream->size + 1024;
    return r;
  };
}

// Builds a basket table with one row per tuple of amount, discount and VAT rate, and a quantity of
// 1 on every row. The rate is widened to std::int64_t to fill the Integer column.
korvena::Table satirlar(const std::vector<std::tuple<double, double, int>>& tutarIndirimKdv) {
  korvena::Table t;
  t.addColumn("TUTAR", korvena::FieldType::Double);
  t.addColumn("INDIRIMTUTAR", korvena::FieldType::Double);
  t.addColumn("KDV", korvena::FieldType::Integer);
  t.addColumn("MIKTAR", korvena::FieldType::Double);
  t.open();
  for (const auto& [tutar, indirim, kdv] : tutarIndirimKdv) t.appendRow({tutar, indirim, std::int64_t{kdv}, 1.0});
  return t;
}

// Builds a statement table with one row per debit/credit pair. YuruyenBakiye fills the BAKIYE and
// D columns later.
korvena::Table ekstre(const std::vector<std::pair<double, double>>& borcAlacak) {
  korvena::Table t;
  t.addColumn("BORC", korvena::FieldType::Double);
  t.addColumn("ALACAK", korvena::FieldType::Double);
  t.addColumn("BAKIYE", korvena::FieldType::Double);
  t.addColumn("D", korvena::FieldType::Text);
  t.open();
  // The server's own balance and marker are wrong on purpose: they are replaced.
  for (const auto& [borc, alacak] : borcAlacak) t.appendRow({borc, alacak, 999.0, std::string("X")});
  return t;
}

// Reads the five amount labels in a fixed order: total, discount, net, VAT, grand total.
// orderTotals_data lists its expected strings in this order (110, 10, 100, 18, 118 for a net of
// 100 at 18 %).
QStringList tutarlar(const korvena::history::TutarEtiketleri& e) {
  return {e.toplam->text(), e.indirim->text(), e.ara->text(), e.vergi->text(), e.genel->text()};
}

// Closes a modal window as soon as its event loop runs.
void kapatinca(QDialog& d) { QTimer::singleShot(0, &d, &QDialog::reject); }

}  // namespace

using BorcAlacak = std::vector<std::pair<double, double>>;
using Satirlar = std::vector<std::tuple<double, double, int>>;
// Registers the two vector types so they can be QTest data columns and be read back with QFETCH.
Q_DECLARE_METATYPE(BorcAlacak)
Q_DECLARE_METATYPE(Satirlar)

class HistoryTest : public QObject {
  Q_OBJECT

  std::unique_ptr<kt::TestServer> sunucu_;
  // A fresh program for each test: it is made in init and destroyed in cleanup.
  std::unique_ptr<korvena::Program> p_;
  // Every message the program raises is collected here. The hook answers mrOk, so no dialog waits
  // for a user. Tests then check that this list is empty or holds exactly the expected error.
  QList<MessageRequest> mesajlar_;
  // Paths the program asked to open. The hook records each one and reports success without opening
  // anything.
  QStringList acilanlar_;

  // Calls the server methods directly, without any window. A clone of the session's connection is
  // opened, and f gets a method client bound to it. Whatever f returns is passed on, and
  // exceptions from f reach the caller; otherAccountsStayClosed relies on that.
  template <class F>
  auto dogrudan(F&& f) {
    auto c = p_->session().baglanti().clone();
    c->open();
    korvena::TServerMethods1Client client(*c);
    return f(client);
  }

  // Starts a tab load and waits up to 20 s for finished, whose first argument must be false. A
  // QVERIFY failure here returns only from this helper. The failure is still recorded, but the
  // calling test goes on.
  void yukle(korvena::TabLoad& yukleme) {
    QSignalSpy bitti(&yukleme, &korvena::TabLoad::finished);
    QVERIFY(yukleme.start());
    QVERIFY(bitti.wait(20000));
    QCOMPARE(bitti.takeFirst().at(0).toBool(), false);
  }

  // Returns the first row for which uygun holds, or -1 when none does. Callers check for >= 0
  // before using the row.
  int ilkSatir(const korvena::Table& t, const std::function<bool(int)>& uygun) {
    for (int r = 0; r < t.rowCount(); ++r)
      if (uygun(r)) return r;
    return -1;
  }

  // Runs a query with one integer parameter against the test server's database file and returns
  // the first column of the first row. It returns -1 when there is no row. The callers use
  // COUNT(*), which always yields a row.
  int sayiSor(const std::string& sql, int bind) {
    ks::Database db(sunucu_->databasePath());
    ks::Statement st = db.prepare(sql);
    st.bind(1, bind);
    return st.step() ? static_cast<int>(st.getInt(0)) : -1;
  }

 private slots:
  // One server serves the whole run, with the receipt handler wrapped. A 1 ms retry wait keeps
  // reconnects quick. The two hooks capture messages and file opens for every test.
  void initTestCase() {
    Q_INIT_RESOURCE(korvena);
    kt::TestServerOptions options;
    options.adjustHandlers = isleyicileriAyarla;
    sunucu_ = std::make_unique<kt::TestServer>(options);
    setConnectRetryWait(std::chrono::milliseconds(1));
    setMessageHook([this](const MessageRequest& m) {
      mesajlar_ << m;
      return int(mrOk);
    });
    setFileOpenHook([this](const QString& path) {
      acilanlar_ << path;
      return true;
    });
  }

  // Restarts the server if an earlier test left it stopped. Then a dealer is signed in on the new
  // program's connection, and that sign-in info is copied into the session. The captures are
  // cleared and short-receipt mode is turned off, so no state carries over between tests.
  void init() {
    if (!sunucu_->running()) sunucu_->restart();
    p_ = std::make_unique<korvena::Program>();
    p_->session().bilgi().Kopyala(sunucu_->signInDealerOn(p_->session().baglanti()));
    mesajlar_.clear();
    acilanlar_.clear();
    gMakbuzKisa = false;
  }

  // Destroys the program and its windows before the next test's init.
  void cleanup() { p_.reset(); }

  // Each row's balance is the previous balance plus debit minus credit. The mark is B when the
  // balance is positive, A when it is negative and a space at zero. For example, 100 debit, then
  // 100 credit, then 50 credit gives 100 B, 0 blank, -50 A.
  void runningBalance_data() {
    QTest::addColumn<BorcAlacak>("hareketler");
    QTest::addColumn<QList<double>>("bakiye");
    QTest::addColumn<QStringList>("isaret");
    QTest::newRow("empty") << BorcAlacak{} << QList<double>{} << QStringList{};
    QTest::newRow("debit, settled, overpaid") << BorcAlacak{{100, 0}, {0, 100}, {0, 50}}
                                              << QList<double>{100, 0, -50} << QStringList{"B", " ", "A"};
    // Ten debits of 0,10 and one credit of 1,00: a sum of doubles leaves a
    // residue below zero; the balance is exactly zero and unmarked.
    BorcAlacak uzun(10, {0.1, 0});
    uzun.push_back({0, 1.0});
    // A second small debit and credit pair checks that a return to zero after a non-round amount
    // is also exact and unmarked.
    uzun.push_back({0.07, 0.0});
    uzun.push_back({0.0, 0.07});
    QList<double> bakiye;
    QStringList isaret;
    // The comma operator fills both lists in one loop: balances 0,1 through 1,0, each marked B.
    for (int i = 1; i <= 10; ++i) bakiye << i / 10.0, isaret << "B";
    // The last three rows: the 1,00 credit brings the balance to zero, the 0,07 debit makes it
    // 0,07 B, and the matching credit brings it back to zero.
    bakiye << 0 << 0.07 << 0;
    isaret << " " << "B" << " ";
    QTest::newRow("long statement back to zero") << uzun << bakiye << isaret;
  }

  // YuruyenBakiye rewrites the table in place. The row count must not change, and every row's
  // balance and mark must match.
  void runningBalance() {
    QFETCH(BorcAlacak, hareketler);
    QFETCH(QList<double>, bakiye);
    QFETCH(QStringList, isaret);
    korvena::Table t = ekstre(hareketler);
    korvena::history::YuruyenBakiye(t);
    QCOMPARE(t.rowCount(), bakiye.size());
    for (int r = 0; r < t.rowCount(); ++r) {
      QCOMPARE(korvena::toDouble(t.value(r, "BAKIYE")), bakiye[r]);
      QCOMPARE(QString::fromStdString(korvena::toText(t.value(r, "D"))), isaret[r]);
    }
  }

  // Matching is case-sensitive. Only the exact names Tediye and Tahsilat are collections, while
  // the invoice names and "Tahsilat Faturası" count as invoices. Lower-case names, transfers,
  // opening rows and blanks map to Yok.
  void documentDispatch_data() {
    QTest::addColumn<QString>("turadi");
    QTest::addColumn<int>("tur");
    const int yok = int(korvena::history::EvrakTuru::Yok), tah = int(korvena::history::EvrakTuru::Tahsilat),
              fat = int(korvena::history::EvrakTuru::Fatura);
    QTest::newRow("payment") << "Tediye" << tah;
    QTest::newRow("collection") << "Tahsilat" << tah;
    QTest::newRow("sales invoice") << "Satış Faturası" << fat;
    QTest::newRow("return invoice") << "Satış İade Faturası" << fat;
    QTest::newRow("longer name starting with Tahsilat") << "Tahsilat Faturası" << fat;
    QTest::newRow("lower case") << "tahsilat" << yok;
    QTest::newRow("lower-case fatura") << "satış faturası" << yok;
    QTest::newRow("transfer") << "Virman" << yok;
    QTest::newRow("opening") << "Devir" << yok;
    QTest::newRow("blank") << "" << yok;
  }

  // Checks the document kind for each name by comparing the enums as integers.
  void documentDispatch() {
    QFETCH(QString, turadi);
    QFETCH(int, tur);
    QCOMPARE(int(korvena::history::EvrakTuruBul(turadi)), tur);
  }

  // The grand total is padded to two whole digits ("00,00", "00,06"). For example, 0,05 at 18 %
  // gives VAT 0,009, shown as 0,01, and a grand total of 0,06. With thousands: 1234,50 at 20 %
  // gives VAT 246,90 and a grand total of 1481,40, with dots as group separators.
  void orderTotals_data() {
    QTest::addColumn<Satirlar>("satir");
    QTest::addColumn<QStringList>("beklenen");
    QTest::newRow("no lines") << Satirlar{} << QStringList{"0,00", "0,00", "0,00", "0,00", "00,00"};
    QTest::newRow("18 %, net 100") << Satirlar{{110, 10, 18}} << QStringList{"110,00", "10,00", "100,00", "18,00", "118,00"};
    QTest::newRow("18 %, net 0,05") << Satirlar{{0.05, 0, 18}} << QStringList{"0,05", "0,00", "0,05", "0,01", "00,06"};
    // 100 at 20 % and 100 at 10 %: 30,00, not 36,00 of a flat 18 %.
    QTest::newRow("mixed rates") << Satirlar{{100, 0, 20}, {100, 0, 10}}
                                 << QStringList{"200,00", "0,00", "200,00", "30,00", "230,00"};
    QTest::newRow("thousands") << Satirlar{{1234.5, 0, 20}} << QStringList{"1.234,50", "0,00", "1.234,50", "246,90", "1.481,40"};
  }

  // Every line counts and the grand total keeps two whole digits, under the
  // user's Turkish separators.
  void orderTotals() {
    QFETCH(Satirlar, satir);
    QFETCH(QStringList, beklenen);
    // The Turkish locale is the default only while doldur fills the labels. It is restored before
    // QCOMPARE, so a failing comparison does not leave it set for later tests.
    const QLocale once;
    QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
    // The detail window is used without the server: its basket is set directly and then filled.
    korvena::history::Tayrinti_siparis w;
    w.sepet = satirlar(satir);
    w.doldur();
    QLocale::setDefault(once);
    QCOMPARE(tutarlar(w.tutar), beklenen);
  }

  // A seller's note that is empty or only whitespace leaves our message alone. A real note follows
  // a separator line and a heading, with its leading spaces kept. With no message of our own, the
  // text starts at the separator, with no blank line first.
  void sellerNote() {
    baglantiu::TSiparisDipAyrinti dip;
    dip.SetBizimMesaj("Yarın teslim edilecek.");
    for (const char* bos : {"", "   ", "\t"}) {
      dip.SetSaticiNotu(bos);
      QCOMPARE(korvena::history::alanNotuMetni(dip), QStringLiteral("Yarın teslim edilecek."));
    }
    dip.SetSaticiNotu("  Fiyat onaylandı");
    QCOMPARE(korvena::history::alanNotuMetni(dip), QStringLiteral("Yarın teslim edilecek.\n----------------------\nSatıcı Notu:\n  Fiyat onaylandı"));
    dip.SetBizimMesaj("");
    QCOMPARE(korvena::history::alanNotuMetni(dip), QStringLiteral("----------------------\nSatıcı Notu:\n  Fiyat onaylandı"));
  }

  // The list shows the account's own orders only; each detail shows the same
  // grand total and VAT as the server stored for the order.
  void previousOrdersAndDetail() {
    korvena::history::TOncekiSiparisler& o = p_->oncekiSiparisler();
    // Nothing loaded, nothing focused: nothing opens.
    int acilan = 0;
    // This connection lasts for the whole test. It counts every detail window and schedules each
    // one to close, so every SiparisiIncele call below returns and acilan ends up equal to n.
    connect(&o, &korvena::history::TOncekiSiparisler::ayrintiAcilacak, this, [&acilan](korvena::history::Tayrinti_siparis* w) {
      ++acilan;
      kapatinca(*w);
    });
    // Before any load, with no row current, nothing opens.
    o.SiparisiIncele();
    QCOMPARE(acilan, 0);

    yukle(o.yukleme());
    const int carino = p_->session().carino();
    QVERIFY(o.ONCEKILER.rowCount() > 0);
    // The list holds exactly the account's orders in the database, and every row carries the
    // session's account number.
    QCOMPARE(o.ONCEKILER.rowCount(), sayiSor("SELECT COUNT(*) FROM siparis WHERE CARINO = ?", carino));
    for (int r = 0; r < o.ONCEKILER.rowCount(); ++r) QCOMPARE(int(korvena::toInt(o.ONCEKILER.value(r, "CARINO"))), carino);
    QCOMPARE(o.cxGrid1->columnWidth("VERENINNOTU"), 200);
    QVERIFY(!o.cxGrid1->isColumnVisible("CARIKOD"));

    // The default locale is fixed to C before any detail opens, so the labels and the expected
    // strings are formatted under the same locale.
    QLocale::setDefault(QLocale::c());
    // At most six orders are opened, one at a time, through the current grid row.
    const int n = std::min(o.ONCEKILER.rowCount(), 6);
    for (int r = 0; r < n; ++r) {
      o.cxGrid1->setCurrentTableRow(r);
      QString genel, vergi;
      int satir = -1;
      // A second connection, made for each row, reads the window's values. It is dropped right
      // after the call, so its references to this iteration's locals are never used later.
      auto baglanti = connect(&o, &korvena::history::TOncekiSiparisler::ayrintiAcilacak, this,
                              [&](korvena::history::Tayrinti_siparis* w) {
                                genel = w->tutar.genel->text();
                                vergi = w->tutar.vergi->text();
                                satir = w->sepet.rowCount();
                                QCOMPARE(w->windowTitle(), QStringLiteral("Sipariş Ayrıntısı"));
                              });
      o.SiparisiIncele();
      disconnect(baglanti);
      const int idno = int(korvena::toInt(o.ONCEKILER.value(r, "IDNO")));
      QCOMPARE(satir, sayiSor("SELECT COUNT(*) FROM siparis_satir WHERE IDNO = ?", idno));
      // The grand total uses the two-whole-digit format, while VAT uses the default format.
      QCOMPARE(genel, formatForUser(korvena::toDouble(o.ONCEKILER.value(r, "TUTAR")), "#,###,##00.00"));
      QCOMPARE(vergi, formatForUser(korvena::toDouble(o.ONCEKILER.value(r, "VERGI"))));
    }
    QCOMPARE(acilan, n);
    QVERIFY(mesajlar_.isEmpty());
  }

  // Every order of the demo data: the detail's totals are the ones the server
  // stored with the order, to the kuruş (the one rule of protocol/money.h).
  void everyDemoOrderShowsItsStoredTotals() {
    // Works through the method client only. For each order, the lines are fetched and the totals
    // recomputed with SepetHesapla. Grand total, VAT and net must equal the stored TUTAR, VERGI
    // and NETTUTAR in whole kuruş, so tiny differences between doubles do not count.
    const int carino = p_->session().carino();
    const korvena::Table siparisler = dogrudan([&](auto& c) { return c.OncekiSiparisler(carino); });
    QVERIFY(siparisler.rowCount() > 10);
    for (int r = 0; r < siparisler.rowCount(); ++r) {
      const int idno = int(korvena::toInt(siparisler.value(r, "IDNO")));
      const korvena::Table satirlar = dogrudan([&](auto& c) { return c.SiparisAyrintisi2(carino, idno); });
      const korvena::SepetToplamlari t = korvena::SepetHesapla(satirlar, userSeparators(), false);
      QCOMPARE(korvena::toKurus(t.genel), korvena::toKurus(korvena::toDouble(siparisler.value(r, "TUTAR"))));
      QCOMPARE(korvena::toKurus(t.vergi), korvena::toKurus(korvena::toDouble(siparisler.value(r, "VERGI"))));
      QCOMPARE(korvena::toKurus(t.ara), korvena::toKurus(korvena::toDouble(siparisler.value(r, "NETTUTAR"))));
    }
  }

  // What the back office posts through /api/v1/ (shipped, with a cargo company,
  // a tracking number, the seller's note and a partly delivered line) is what
  // the dealer's list and order detail show.
  void backOfficeStatusReachesTheDealer() {
    using json = nlohmann::json;
    std::string key;
    {
      // The key is written straight into the database. The block closes this handle before the
      // HTTP calls start.
      ks::Database db(sunucu_->databasePath(), ks::Database::Schema::AsItIs);
      key = ks::integration::createApiKey(db, "arka-ofis-gecmis", "catalogue:write,orders:read,orders:write");
    }
    httplib::Client api(sunucu_->host(), sunucu_->port());
    const httplib::Headers yetki{{"Authorization", "Bearer " + key}};
    // The feed read to its end, from `after`: its orders and the last number.
    const auto akis = [&](std::int64_t after) {
      json siparisler = json::array();
      for (int sayfa = 0; sayfa < 1000; ++sayfa) {
        auto c = api.Get(("/api/v1/orders?limit=1000&after=" + std::to_string(after)).c_str(), yetki);
        if (!c || c->status != 200) break;
        const json j = json::parse(c->body);
        for (const json& o : j["orders"]) siparisler.push_back(o);
        after = j["last"];
        if (!j["more"].get<bool>()) break;
      }
      return std::make_pair(siparisler, after);
    };
    // The cursor taken before the new order, so the later read sees only orders placed after this
    // point.
    const std::int64_t once = akis(0).second;

    // The dealer orders seven of an item through the client's method client.
    const bool gonderildi = dogrudan([&](korvena::TServerMethods1Client& m) {
      const auto& bilgi = p_->session().bilgi();
      korvena::Table stok = m.StokAraGetir("FREN", bilgi);
      if (stok.rowCount() == 0) return false;
      m.SepetEkle2(bilgi, bilgi.CARINO(), int(korvena::toInt(stok.value(0, "STOK_STOKNO"))), "", "", 7, 18, 0, 0,
                   0, 0, 0, 0, 0);
      return m.SiparisKaydet(bilgi, bilgi.CARINO(), 2, 1, "GECMISKARGO", 0, 1, "gecmis-kargo-1");
    });
    QVERIFY(gonderildi);
    json siparis;
    for (const json& o : akis(once).first)
      if (o["VERENNOTU"] == "GECMISKARGO") siparis = o;
    QVERIFY(siparis.is_object());
    // The feed's SIPARISNO is the IDNO that the dealer's list shows.
    const int idno = int(siparis["SIPARISNO"].get<std::int64_t>());
    QVERIFY(!siparis["SATIRLAR"].empty());
    json ilk;
    for (const json& l : siparis["SATIRLAR"])
      if (l["MIKTAR"].get<int>() == 7) ilk = l;  // the line just ordered (the basket may hold others)
    QVERIFY(ilk.is_object());
    const int miktar = ilk["MIKTAR"].get<int>();

    // Uses the first cargo type's name to create the GKARGO cargo company through the batch
    // endpoint. The status update below refers to it by that code.
    ks::Database db(sunucu_->databasePath(), ks::Database::Schema::AsItIs);
    std::string kargoTuru;
    {
      ks::Statement st = db.prepare("SELECT ADI FROM kargo_turu ORDER BY KARGOID LIMIT 1");
      QVERIFY(st.step());
      kargoTuru = st.getText(0);
    }
    const json kargo = {{"rows", {{{"KOD", "GKARGO"}, {"KARGOTURU", kargoTuru}, {"ADI", "GEÇMİŞ KARGO A.Ş."}}}}};
    auto cevap = api.Post("/api/v1/batch/cargo", yetki, kargo.dump(), "application/json");
    QVERIFY2(cevap && cevap->status == 200, cevap ? cevap->body.c_str() : "no answer");
    // Marks the order shipped with GKARGO, a tracking number and a seller's note. The ordered line
    // gets 1 delivered and the rest open, so 7 ordered gives 6 open.
    const json durum = {{"state", "shipped"},
                        {"cargoCompany", "GKARGO"},
                        {"trackingNo", "TR-778899001"},
                        {"sellerNote", "Bugün kargoya verildi"},
                        {"lines", {{{"line", ilk["SIRA"]}, {"delivered", 1}, {"open", miktar - 1}}}}};
    cevap = api.Post(("/api/v1/orders/" + std::to_string(idno) + "/status").c_str(), yetki, durum.dump(),
                     "application/json");
    QVERIFY2(cevap && cevap->status == 200, cevap ? cevap->body.c_str() : "no answer");

    // "Önceki Siparişler": state, cargo company, tracking number, seller's note.
    korvena::history::TOncekiSiparisler& o = p_->oncekiSiparisler();
    // Reloads the list so that it reflects the status posted above.
    yukle(o.yukleme());
    const int satir = ilkSatir(o.ONCEKILER, [&](int r) { return korvena::toInt(o.ONCEKILER.value(r, "IDNO")) == idno; });
    QVERIFY(satir >= 0);
    const auto metin = [&](const char* alan) { return QString::fromStdString(korvena::toText(o.ONCEKILER.value(satir, alan))); };
    // The feed's "shipped" state shows as "Sevk Edildi".
    QCOMPARE(metin("DURUM"), QStringLiteral("Sevk Edildi"));
    QCOMPARE(metin("KARGOADI"), QStringLiteral("GEÇMİŞ KARGO A.Ş."));
    QCOMPARE(metin("KARGOTAKIPNO"), QStringLiteral("TR-778899001"));
    QCOMPARE(metin("ALANNOTU"), QStringLiteral("Bugün kargoya verildi"));
    QVERIFY(o.cxGrid1->isColumnVisible("KARGOTAKIPNO"));

    // The order's detail window: the footer and the line's quantities.
    o.cxGrid1->setCurrentTableRow(satir);
    // The detail window must show the same state, cargo company and tracking number. The line with
    // the ordered quantity must show 1 delivered and quantity - 1 remaining.
    bool acildi = false;
    auto baglanti = connect(&o, &korvena::history::TOncekiSiparisler::ayrintiAcilacak, this, [&](korvena::history::Tayrinti_siparis* w) {
      acildi = true;
      QCOMPARE(w->durum->text(), QStringLiteral("Sevk Edildi"));
      QCOMPARE(w->kargo->text(), QStringLiteral("GEÇMİŞ KARGO A.Ş."));
      QCOMPARE(w->kargotakipno->text(), QStringLiteral("TR-778899001"));
      QVERIFY(w->alannotu->toPlainText().contains(QStringLiteral("Bugün kargoya verildi")));
      const int l = ilkSatir(w->sepet, [&](int r) { return korvena::toDouble(w->sepet.value(r, "MIKTAR")) == miktar; });
      QVERIFY(l >= 0);
      QCOMPARE(korvena::toDouble(w->sepet.value(l, "TESLIMEDILEN")), 1.0);
      QCOMPARE(korvena::toDouble(w->sepet.value(l, "KALAN")), double(miktar - 1));
      kapatinca(*w);
    });
    o.SiparisiIncele();
    disconnect(baglanti);
    QVERIFY(acildi);
    QVERIFY(mesajlar_.isEmpty());
  }

  // The hooks of the pop-up menu: disabled until the program gives a window.
  void previousOrdersMenuHooks() {
    // With a hook set, the menu action is enabled, and triggering it passes 0. Clearing the hook
    // with an empty function disables the action.
    korvena::history::TOncekiSiparisler& o = p_->oncekiSiparisler();
    int stok = -1;
    o.setTumSiparisler([&stok](int s) { stok = s; });
    QVERIFY(o.TumSiparisler1->isEnabled());
    o.TumSiparisler1->trigger();
    QCOMPARE(stok, 0);
    o.setTumSiparisler({});
    QVERIFY(!o.TumSiparisler1->isEnabled());
  }

  // The statement as the server keeps it: the running balance ends on the
  // account's balance; an invoice row opens its lines and stored totals.
  void statementAndInvoice() {
    // Loads the statement, whose IDNO column stays hidden.
    korvena::history::TCariEkstre& e = p_->cariEkstre();
    yukle(e.yukleme());
    const int carino = p_->session().carino();
    QVERIFY(e.EKSTRE.rowCount() > 10);
    QVERIFY(!e.cxGrid1->isColumnVisible("IDNO"));
    const int son = e.EKSTRE.rowCount() - 1;
    ks::Database db(sunucu_->databasePath());
    // Debits minus credits in kuruş, divided by 100, must equal the last row's running balance;
    // for example, 12345 kuruş is 123.45.
    ks::Statement st = db.prepare("SELECT SUM(BORC_KURUS) - SUM(ALACAK_KURUS) FROM cari_hareket WHERE CARINO = ?");
    st.bind(1, carino);
    QVERIFY(st.step());
    QCOMPARE(korvena::toDouble(e.EKSTRE.value(son, "BAKIYE")), st.getInt(0) / 100.0);

    // The first sales invoice row of the statement.
    const int fatura = ilkSatir(e.EKSTRE, [&](int r) {
      return korvena::toText(e.EKSTRE.value(r, "TURADI")) == "Satış Faturası";
    });
    QVERIFY(fatura >= 0);
    const int idno = int(korvena::toInt(e.EKSTRE.value(fatura, "IDNO")));
    e.cxGrid1->setCurrentTableRow(fatura);
    int satir = -1;
    QStringList toplamlar, bilgi;
    // This connection stays for the rest of the test. If a later row opened an invoice, satir
    // would change, and the check on the opening row depends on that.
    connect(&e, &korvena::history::TCariEkstre::faturaAcilacak, this, [&](korvena::history::Tayrinti_fatura* w) {
      satir = w->fatura.rowCount();
      toplamlar = tutarlar(w->tutar);
      bilgi = QStringList{w->tarih->text(), w->evrakcinsi->text(), w->evrakno->text()};
      // The footer of the OEMNO column shows the line count.
      QCOMPARE(w->cxGrid1->footerText("OEMNO"), QString::number(satir));
      kapatinca(*w);
    });
    // C locale, so formatForUser yields the same text as the window's labels.
    QLocale::setDefault(QLocale::c());
    e.HareketIncele();
    QCOMPARE(satir, sayiSor("SELECT COUNT(*) FROM fatura_satir WHERE IDNO = ?", idno));
    ks::Statement f = db.prepare("SELECT TOPLAM_KURUS, KDVDAHIL_KURUS, HAREKETTIPI FROM fatura WHERE IDNO = ?");
    f.bind(1, idno);
    QVERIFY(f.step());
    // The first amount is the stored total and the last is the total with VAT, both converted from
    // kuruş.
    QCOMPARE(toplamlar.first(), formatForUser(f.getInt(0) / 100.0));
    QCOMPARE(toplamlar.last(), formatForUser(f.getInt(1) / 100.0));
    // The document type shown is the invoice's stored HAREKETTIPI, and the document number is the
    // row's EVRAK.
    QCOMPARE(bilgi[1], QString::fromStdString(f.getText(2)));
    QVERIFY(!bilgi[1].isEmpty());
    QCOMPARE(bilgi[2], QString::fromStdString(korvena::toText(e.EKSTRE.value(fatura, "EVRAK"))));
    // The date is shown as two-digit day and month and a four-digit year, separated by dots.
    QVERIFY(QRegularExpression(QStringLiteral("^\\d\\d\\.\\d\\d\\.\\d{4}$")).match(bilgi[0]).hasMatch());

    // An opening-balance row opens nothing.
    const int devir = ilkSatir(e.EKSTRE, [&](int r) { return korvena::toText(e.EKSTRE.value(r, "TURADI")) == "Devir"; });
    // Skipped when the account has no opening row. Otherwise the invoice line count must be
    // unchanged.
    if (devir >= 0) {
      e.cxGrid1->setCurrentTableRow(devir);
      e.HareketIncele();
      QCOMPARE(satir, sayiSor("SELECT COUNT(*) FROM fatura_satir WHERE IDNO = ?", idno));
    }
    QVERIFY(mesajlar_.isEmpty());
  }

  // A card collection offers its receipt, saved into the documents folder and
  // opened; a short stream leaves no file and says so; a cash collection has
  // no "PDF Al".
  void collectionAndReceipt() {
    const int carino = p_->session().carino();
    ks::Database db(sunucu_->databasePath());
    // The account's first card payment, by its sequence number. SIRANO names the receipt file.
    ks::Statement kart = db.prepare(
        "SELECT p.IDNO, p.SIRANO FROM sanalpos_odeme p WHERE p.CARINO = ? ORDER BY p.SIRANO LIMIT 1");
    kart.bind(1, carino);
    QVERIFY(kart.step());
    const int idno = static_cast<int>(kart.getInt(0));
    const int sirano = static_cast<int>(kart.getInt(1));
    // A collection with no card payment record behind it, which is a cash collection.
    ks::Statement nakit = db.prepare(
        "SELECT h.IDNO FROM cari_hareket h WHERE h.CARINO = ? AND h.TURADI = 'Tahsilat'"
        " AND h.IDNO NOT IN (SELECT IDNO FROM sanalpos_odeme) LIMIT 1");
    nakit.bind(1, carino);
    QVERIFY(nakit.step());
    const int nakitIdno = static_cast<int>(nakit.getInt(0));

    bool pdfAlVar = true;
    int satir = -1;
    // The cash collection's window hides "PDF Al". The Türü and Açıklama cells on the first row
    // must show the table's values, and neither may be empty.
    korvena::history::TahsilatAyrintisiGoster(p_->session(), &p_->window(), nakitIdno, [&](korvena::history::Tayrinti_tahsilat& w) {
      pdfAlVar = !w.PDFAl->isHidden();
      satir = w.TAH.rowCount();
      // Columns named by Turkish field names show their cells.
      for (const QString& alan : {QStringLiteral("Türü"), QStringLiteral("Açıklama")}) {
        const int c = w.cxGrid1->columnIndex(alan);
        QVERIFY(c >= 0);
        QCOMPARE(w.cxGrid1->cellText(0, c), QString::fromStdString(korvena::toText(w.TAH.value(0, alan.toStdString()))));
        QVERIFY(!w.cxGrid1->cellText(0, c).isEmpty());
      }
      kapatinca(w);
    });
    QVERIFY(!pdfAlVar);
    QVERIFY(satir > 0);

    // The receipt path is inside the documents folder, named by the sequence number; 3 gives
    // sanalposodeme3.pdf.
    const QString yol = korvena::history::makbuzYolu(sirano);
    QCOMPARE(yol, BelgelerKlasoruAl() + QStringLiteral("/sanalposodeme%1.pdf").arg(sirano));
    // A user without a documents folder yet gets one.
    QDir(BelgelerKlasoruAl()).removeRecursively();

    QByteArray ilk, ikinci;
    const auto oku = [&yol] {
      QFile f(yol);
      return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    // The card collection's window keeps its sequence number and offers "PDF Al". Its size is
    // 1064×529, capped to the screen's available area.
    korvena::history::TahsilatAyrintisiGoster(p_->session(), &p_->window(), idno, [&](korvena::history::Tayrinti_tahsilat& w) {
      QCOMPARE(w.sirano, sirano);
      QVERIFY(!w.PDFAl->isHidden());
      QCOMPARE(w.size(), QSize(1064, 529).boundedTo(w.screen()->availableGeometry().size()));
      // The first click saves the receipt and opens it. Overwriting the file and clicking again
      // checks that a second fetch replaces the file with the same bytes.
      w.PDFAl->click();
      ilk = oku();
      // The next fetch replaces the file.
      QFile eski(yol);
      if (eski.open(QIODevice::WriteOnly)) eski.write("eski makbuz");
      eski.close();
      w.PDFAl->click();
      ikinci = oku();

      // The announced length runs ahead of the bytes: the old file is gone and
      // nothing new is written or opened.
      gMakbuzKisa = true;
      // Short-receipt mode: the server announces 1024 more bytes than it sends.
      w.PDFAl->click();
      kapatinca(w);
    });
    // Only the two successful fetches opened the file. After the short one, the file is gone and
    // exactly one error message mentions that the receipt could not be fetched.
    QVERIFY(ilk.startsWith("%PDF"));
    QCOMPARE(ikinci, ilk);
    QCOMPARE(acilanlar_, (QStringList{yol, yol}));
    QVERIFY(!QFile::exists(yol));
    QCOMPARE(mesajlar_.size(), 1);
    QCOMPARE(mesajlar_[0].tur, int(mtHata));
    QVERIFY(mesajlar_[0].metin.contains(QStringLiteral("makbuzu alınamadı")));
  }

  // A dealer's session reaches only its own account's orders and documents.
  void otherAccountsStayClosed() {
    // Picks an order of another account and the IDNO of that account's first movement whose type
    // name contains Fatura.
    const int carino = p_->session().carino();
    ks::Database db(sunucu_->databasePath());
    ks::Statement baska = db.prepare(
        "SELECT s.CARINO, s.IDNO, (SELECT h.IDNO FROM cari_hareket h WHERE h.CARINO = s.CARINO AND h.TURADI LIKE '%Fatura%' LIMIT 1)"
        " FROM siparis s WHERE s.CARINO <> ? LIMIT 1");
    baska.bind(1, carino);
    QVERIFY(baska.step());
    const int digerCari = static_cast<int>(baska.getInt(0));
    const int digerSiparis = static_cast<int>(baska.getInt(1));
    const int digerFatura = static_cast<int>(baska.getInt(2));
    // Another account named as such is refused ...
    const std::function<void(korvena::TServerMethods1Client&)> denemeler[] = {
        [&](auto& c) { c.OncekiSiparisler(digerCari); },
        [&](auto& c) { c.SiparisAyrintisi2(digerCari, digerSiparis); },
        [&](auto& c) { c.CariEkstreVer(digerCari); },
    };
    // ... and another account's record, asked for by its number, answers as a
    // missing one: nothing of it comes back.
    const std::function<int(korvena::TServerMethods1Client&)> kayitlar[] = {
        [&](auto& c) { return c.FaturaGetir(carino, digerFatura).rowCount(); },
        [&](auto& c) { return c.FaturaAltGetir(digerFatura).rowCount(); },
        [&](auto& c) { return c.Tahsilat(digerFatura).rowCount(); },
    };
    // Calls that name only a record number return no rows for another account's records.
    for (const auto& kayit : kayitlar) QCOMPARE(dogrudan(kayit), 0);
    // Each call that names another account must throw a ServerError of type Server. Any other
    // exception type escapes this catch and fails the test.
    for (const auto& deneme : denemeler) {
      bool reddedildi = false;
      try {
        dogrudan([&](auto& c) {
          deneme(c);
          return 0;
        });
      } catch (const korvena::ServerError& e) {
        reddedildi = e.type == korvena::ServerError::Type::Server;
      }
      QVERIFY(reddedildi);
    }
    // Through the window: another account's order opens as a missing number
    // does, with none of its lines.
    QStringList rapor;
    // Collects any error that reportErrors reports while the other account's order window opens.
    // The window must open with no lines and no error, and the hook is cleared afterwards.
    korvena::setErrorReportHook([&rapor](const QString& metin) { rapor << metin; });
    int satirlar = -1;
    korvena::reportErrors([&] {
      korvena::history::SiparisAyrintisiGoster(p_->session(), &p_->window(), digerSiparis, [&](korvena::history::Tayrinti_siparis& w) {
        satirlar = w.sepet.rowCount();
        kapatinca(w);
      });
    });
    korvena::setErrorReportHook({});
    QCOMPARE(satirlar, 0);
    QVERIFY(rapor.isEmpty());
  }
};

// Before the application starts, HOME and the config directory point into a temporary directory,
// and the documents directory variable is unset. The documents folder then lies inside that
// temporary directory and is removed with it when main returns.
int main(int argc, char** argv) {
  // A user of its own, whose documents folder does not exist yet.
  QTemporaryDir home;
  qputenv("HOME", home.path().toUtf8());
  qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toUtf8());
  qunsetenv("XDG_DOCUMENTS_DIR");
  QApplication app(argc, argv);
  HistoryTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "test_history.moc"
