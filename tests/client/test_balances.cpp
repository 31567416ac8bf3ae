// Open order balances, all order movements and the staff reports against the
// real order server: the commands with their questions and dialogs, refusals,
// the customer-type rules and the report groups.
#include <QApplication>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QtTest>

#include "client/ui/async.h"
#include "client/app/main_window.h"
#include "client/program/program.h"
#include "client/balances/bakiyedegistiru.h"
#include "client/balances/bakiyeleru.h"
#include "client/balances/bakiyesiparisleru.h"
#include "client/balances/fiyatdegistiru.h"
#include "client/balances/raporformu.h"
#include "client/balances/tumsiparisleru.h"
#include "client/catalogue/stock_lists.h"
#include "client/controls/grid.h"
#include "client/history/history_common.h"
#include "client/history/oncekisiparisleru.h"
#include "client/server/connection.h"
#include "client/server/proxim.h"
#include "client/ui/utils_ui.h"
#include "client/session/session.h"
#include "orderserver/storage/database.h"
#include "client/ui/window_calls.h"
#include "tests/support/test_server.h"

using korvena::TForm1;

namespace kt = korvena::testing;
namespace ks = korvena::server;

namespace {

// Runs one query against the server's database file and returns its first column as int, or -1
// when no row comes back; a bind value of 0 means no parameter is bound at all.
int sayiSor(const std::string& path, const std::string& sql, std::int64_t bind = 0) {
  ks::Database db(path);
  ks::Statement st = db.prepare(sql);
  if (bind) st.bind(1, bind);
  return st.step() ? static_cast<int>(st.getInt(0)) : -1;
}

// Runs `f` on the modal window that opens next, then closes it.
template <class W>
void sonrakiPencere(const std::function<void(W&)>& f) {
  // The window opens once its first load has arrived from a worker: the
  // watch goes on until it is there (bounded).
  auto* saat = new QTimer(qApp);
  // A tick every 5 ms for up to 6000 ticks gives roughly 30 s; kalan is shared because each copy
  // of the lambda must count down the same budget.
  saat->setInterval(5);
  auto kalan = std::make_shared<int>(6000);
  QObject::connect(saat, &QTimer::timeout, saat, [saat, kalan, f] {
    // The watch must be set before the call that opens the window, since that call only returns
    // once the modal window closes; the ticks then fire inside the window's own loop.
    if (auto* w = qobject_cast<W*>(QApplication::activeModalWidget())) {
      saat->deleteLater();
      saat->stop();
      // f runs on the open window before reject() closes it and lets the opening call return.
      f(*w);
      w->reject();
    } else if (--*kalan <= 0) {
      saat->stop();
      saat->deleteLater();
    }
  });
  // Parenting to qApp and deleteLater free the timer on either exit: once the window is found, or
  // when the budget runs out.
  saat->start();
}

}  // namespace

class BalancesTest : public QObject {
  Q_OBJECT

  std::unique_ptr<kt::TestServer> sunucu_;
  // p_ is rebuilt by every sign-in, dropping the previous program; mesajlar_ collects each message
  // request, and soruCevabi_ is the answer given to mtSoru questions.
  std::unique_ptr<korvena::Program> p_;
  QList<MessageRequest> mesajlar_;
  int soruCevabi_ = mrYes;

  QStringList mesajMetinleri() const {
    QStringList l;
    for (const auto& m : mesajlar_) l << m.metin;
    return l;
  }

  // A cloned connection signs in with the given user, fetches that machine's info into the
  // session, and hands its session token back to the session's own connection.
  void girisYap(const char* kullanici, const char* sifre, const char* makine) {
    p_ = std::make_unique<korvena::Program>();
    sunucu_->describe(p_->session().baglanti());
    auto c = p_->session().baglanti().clone();
    c->signInUser = kullanici;
    c->signInPassword = sifre;
    c->open();
    p_->session().bilgi().Kopyala(korvena::TServerMethods1Client(*c).BuyukGetir(makine).value());
    p_->session().baglanti().sessionToken = c->sessionToken;
  }

  // The account with the most open balances, for staff.
  int acikHesap() {
    // Returns the CARINO owning the most lines with KALAN above 0, or -1 when none has an open
    // balance.
    return sayiSor(sunucu_->databasePath(),
                   "SELECT CARINO FROM siparis_satir WHERE KALAN > 0 GROUP BY CARINO ORDER BY COUNT(*) DESC LIMIT 1");
  }

  std::unique_ptr<korvena::balances::Tbakiyesiparisler> pencere(korvena::balances::Kullanim k = korvena::balances::Kullanim::SiparisBakiyeleri) {
    auto w = std::make_unique<korvena::balances::Tbakiyesiparisler>(p_->session().baglanti(), p_->session().bilgi(), k);
    w->resize(1000, 700);
    return w;
  }

  int kalan(int sirano) {
    // Reads KALAN straight from the database, so checks do not depend on what the window shows.
    return sayiSor(sunucu_->databasePath(), "SELECT KALAN FROM siparis_satir WHERE SIRANO = ?", sirano);
  }

  // The window's calls run on workers: the test waits until the last has ended.
  static void bekle(QWidget& w) { QTRY_VERIFY_WITH_TIMEOUT(!korvena::WindowCalls::of(&w).busy(), 30000); }

 private slots:
  void initTestCase() {
    Q_INIT_RESOURCE(korvena);
    sunucu_ = std::make_unique<kt::TestServer>();
    // A 1 ms retry wait keeps connection retries during these tests from sleeping.
    setConnectRetryWait(std::chrono::milliseconds(1));
    setMessageHook([this](const MessageRequest& m) {
      mesajlar_ << m;
      // Questions get soruCevabi_; every other message type is answered mrOk.
      return m.tur == mtSoru ? soruCevabi_ : int(mrOk);
    });
  }

  void init() {
    // Restarts the shared server if it is no longer running, then signs in as the dealer.
    if (!sunucu_->running()) sunucu_->restart();
    girisYap(kt::kDealerUser, kt::kDealerPassword, kt::kDealerMachineId);
    // Messages are cleared after sign-in, so only messages raised by the test body are checked.
    mesajlar_.clear();
    soruCevabi_ = mrYes;
  }

  void cleanup() { p_.reset(); }

  // The dealer (type 3) sees no status, stock or price columns; type 1 staff
  // see what is in stock; type 2 may reprice.
  void customerTypeRules() {
    struct Durum {
      int tip;
      korvena::balances::Kullanim k;
      bool ilkFiyat, eldeki, alinan, durum;
    };
    // Each row is customer type, window use and the expected visibility of ILKFIYAT, ELDEKI,
    // ALINANSIPARIS and DURUM; for example, type 1 in SiparisBakiyeleri sees ELDEKI and DURUM but
    // not ALINANSIPARIS.
    const Durum durumlar[] = {
        {3, korvena::balances::Kullanim::Sekme, false, false, false, false},
        {1, korvena::balances::Kullanim::Sekme, false, true, true, true},
        {2, korvena::balances::Kullanim::Sekme, true, true, true, true},
        {1, korvena::balances::Kullanim::SiparisBakiyeleri, false, true, false, true},
        {3, korvena::balances::Kullanim::CariSecimi, false, true, true, true},
        {2, korvena::balances::Kullanim::CariSecimi, true, true, true, true},
    };
    for (const Durum& d : durumlar) {
      baglantiu::TSonucBilgisi b;
      // A copy of the session info is changed, so the session's own customer type stays as signed
      // in.
      b.Kopyala(p_->session().bilgi());
      b.SetMusteriTipi(d.tip);
      korvena::balances::Tbakiyesiparisler w(p_->session().baglanti(), b, d.k);
      const QString ad = QStringLiteral("type %1 use %2").arg(d.tip).arg(int(d.k));
      QVERIFY2(w.cxGrid1->isColumnVisible("ILKFIYAT") == d.ilkFiyat, qPrintable(ad));
      // The price-change command is checked to be visible exactly for type 2, whatever the
      // window's use.
      QVERIFY2(w.FiyatDegistir1->isVisible() == (d.tip == 2), qPrintable(ad));
      QVERIFY2(w.cxGrid1->isColumnVisible("ELDEKI") == d.eldeki, qPrintable(ad));
      QVERIFY2(w.cxGrid1->isColumnVisible("ALINANSIPARIS") == d.alinan, qPrintable(ad));
      QVERIFY2(w.cxGrid1->isColumnVisible("DURUM") == d.durum, qPrintable(ad));
    }
  }

  // "Bakiyeyi Sil" asks with "Hayır" as the default: Enter (the default
  // answer) keeps the balance; "Evet" removes it and the list follows.
  void deleteAsksAndFollowsTheServer() {
    auto w = pencere();
    QVERIFY(w->BakiyeAlalim());
    QVERIFY(w->bakiyesepet.rowCount() > 0);
    const int once = w->bakiyesepet.rowCount();
    w->cxGrid1->setCurrentTableRow(0);
    const int sirano = int(korvena::toInt(w->bakiyesepet.value(0, "SIRANO")));
    QVERIFY(kalan(sirano) > 0);

    // Answering mrNo, the default answer, must leave KALAN untouched.
    soruCevabi_ = mrNo;
    w->BakiyeyiSil();
    bekle(*w);
    QCOMPARE(mesajlar_.size(), 1);
    QCOMPARE(mesajlar_[0].metin, QStringLiteral("Sipariş Bakiyesini Silmek İstiyor musunuz ?"));
    QCOMPARE(mesajlar_[0].tur, int(mtSoru));
    QCOMPARE(mesajlar_[0].varsayilan, int(mbNo));
    QVERIFY(kalan(sirano) > 0);

    soruCevabi_ = mrYes;
    mesajlar_.clear();
    w->BakiyeyiSil();
    bekle(*w);
    // After "Evet" the server row has KALAN 0, the list has one row fewer, and only the question
    // was shown, with no confirmation message.
    QCOMPARE(kalan(sirano), 0);
    QCOMPARE(w->bakiyesepet.rowCount(), once - 1);
    QCOMPARE(mesajMetinleri(), QStringList{"Sipariş Bakiyesini Silmek İstiyor musunuz ?"});
  }

  void quantityDialogBounds() {
    korvena::balances::Tbakiyedegistir d;
    QCOMPARE(d.yenibakiye->minimum(), 1);
    QCOMPARE(d.yenibakiye->maximum(), 1000);
    QCOMPARE(d.yenibakiye->value(), 1);
    d.show();
    d.yenibakiye->setFocus();
    d.yenibakiye->selectAll();
    // Typed values outside 1..1000, such as 0 or 5000, must not leave the box out of range.
    QTest::keyClicks(d.yenibakiye, "0");
    d.yenibakiye->interpretText();
    QVERIFY(d.yenibakiye->value() >= 1);
    d.yenibakiye->selectAll();
    QTest::keyClicks(d.yenibakiye, "5000");
    d.yenibakiye->interpretText();
    QVERIFY(d.yenibakiye->value() <= 1000);
    d.yenibakiye->setValue(7);
    // Return in the box accepts the dialog.
    QTest::keyClick(d.yenibakiye, Qt::Key_Return);
    QCOMPARE(d.result(), int(QDialog::Accepted));
  }

  // A change within the order is made and confirmed; one beyond it is refused
  // by the server and the user hears the refusal, never "Bakiye Değiştirildi !".
  void changeQuantityAndRefusal() {
    auto w = pencere();
    QVERIFY(w->BakiyeAlalim());
    int row = -1;
    // A row with at least 2 still open is needed, so that 1 is a real change and open + 1 is
    // beyond the order; for example, MIKTAR 5 with TESLIMEDILEN 2 gives acik 3 and a refused
    // request of 4.
    for (int r = 0; r < w->bakiyesepet.rowCount() && row < 0; ++r)
      if (korvena::toDouble(w->bakiyesepet.value(r, "MIKTAR")) - korvena::toDouble(w->bakiyesepet.value(r, "TESLIMEDILEN")) >= 2)
        row = r;
    QVERIFY(row >= 0);
    const int sirano = int(korvena::toInt(w->bakiyesepet.value(row, "SIRANO")));
    const int acik = int(korvena::toDouble(w->bakiyesepet.value(row, "MIKTAR")) -
                         korvena::toDouble(w->bakiyesepet.value(row, "TESLIMEDILEN")));

    int yeni = 1;
    QString elimizde;
    // The signal hands over the dialog before it runs; the accept is queued so it fires inside the
    // dialog's own loop rather than before exec() starts.
    connect(w.get(), &korvena::balances::Tbakiyesiparisler::bakiyeDialoguAcilacak, this, [&](QDialog* d) {
      auto* dlg = static_cast<korvena::balances::Tbakiyedegistir*>(d);
      QCOMPARE(dlg->yenibakiye->value(), 1);
      elimizde = dlg->elimizde->isVisibleTo(dlg) ? dlg->elimizde->text() : QString();
      dlg->yenibakiye->setValue(yeni);
      QTimer::singleShot(0, dlg, &QDialog::accept);
    });
    w->cxGrid1->setCurrentTableRow(row);
    w->BakiyeDegistir();
    bekle(*w);
    QCOMPARE(kalan(sirano), 1);
    QCOMPARE(mesajMetinleri(),
             (QStringList{"Sipariş Bakiyesini Değiştirmek İstiyor musunuz ?", "Bakiye Değiştirildi !"}));
    // The change question defaults to mbYes, unlike the delete question.
    QCOMPARE(mesajlar_[0].varsayilan, int(mbYes));

    mesajlar_.clear();
    yeni = acik + 1;
    const int satir = w->bakiyesepet.rowCount();
    for (int r = 0; r < satir; ++r)
      if (korvena::toInt(w->bakiyesepet.value(r, "SIRANO")) == sirano) w->cxGrid1->setCurrentTableRow(r);
    w->BakiyeDegistir();
    bekle(*w);
    // KALAN stays at 1 from the first change, and the refusal text takes the place of "Bakiye
    // Değiştirildi !".
    QCOMPARE(kalan(sirano), 1);
    QCOMPARE(mesajMetinleri(), (QStringList{"Sipariş Bakiyesini Değiştirmek İstiyor musunuz ?",
                                            korvena::balances::kDegistirilemedi}));
  }

  void pricePreview_data() {
    QTest::addColumn<double>("kdv");
    QTest::addColumn<QString>("fiyat");
    QTest::addColumn<QString>("indirim");
    QTest::addColumn<QString>("net");
    QTest::addColumn<QString>("kdvli");
    // 100 less 10 % is 90,00, and with 18 % VAT 106,20; with the line's own 20 % it is 108,00;
    // 0,05 with 18 % is 0,059, shown as 00,06.
    QTest::newRow("18 %, 10 % off") << 18.0 << "100" << "10" << "90,00" << "106,20";
    QTest::newRow("no discount") << 18.0 << "100" << "0" << "100,00" << "118,00";
    QTest::newRow("unreadable discount") << 18.0 << "100" << "" << "100,00" << "118,00";
    QTest::newRow("the line's own 20 %") << 20.0 << "100" << "10" << "90,00" << "108,00";
    QTest::newRow("small price") << 18.0 << "0,05" << "0" << "00,05" << "00,06";
  }

  // The previews follow the typed text at each released key.
  void pricePreview() {
    QFETCH(double, kdv);
    QFETCH(QString, fiyat);
    QFETCH(QString, indirim);
    QFETCH(QString, net);
    QFETCH(QString, kdvli);
    const QLocale once;
    // A Turkish default locale makes the typed and shown numbers use a decimal comma; the saved
    // locale is restored at the end.
    QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
    {
      korvena::balances::Tfiyatdegistir d(kdv);
      // Before any key is typed, the preview shows only its label.
      QCOMPARE(d.netfiyat->text(), QStringLiteral("Net Fiyat:"));
      d.show();
      for (auto [kutu, metin] : {std::pair{d.fiyat, fiyat}, std::pair{d.indirim, indirim}}) {
        kutu->setFocus();
        kutu->selectAll();
        QTest::keyClick(kutu, Qt::Key_Delete);
        // Each box is emptied with Delete and then typed into key by key; an empty entry is left
        // blank, and the unreadable-discount row expects it to count as no discount.
        if (!metin.isEmpty()) QTest::keyClicks(kutu, metin);
      }
      QCOMPARE(d.netfiyat->text(), net);
      QCOMPARE(d.kdvdahil->text(), kdvli);
    }
    QLocale::setDefault(once);
    // A negative discount leaves the price unchanged: 100 with -5 gives 100.
    QCOMPARE(korvena::balances::NetFiyat(100, -5), 100.0);
  }

  // A type-2 user reprices a line; a dealer's call is refused by the server
  // even when the client is bypassed.
  void priceChangeTypeTwoOnly() {
    const int hesap = acikHesap();
    const int sirano = sayiSor(sunucu_->databasePath(), "SELECT SIRANO FROM siparis_satir WHERE KALAN > 0 AND CARINO = ? LIMIT 1", hesap);
    // The unit price is kept in kuruş so the later check is an exact integer comparison.
    const int once = sayiSor(sunucu_->databasePath(), "SELECT BIRIMFIYAT_KURUS FROM siparis_satir WHERE SIRANO = ?", sirano);

    // The dealer's own session, straight to the server.
    {
      auto c = p_->session().baglanti().clone();
      c->open();
      baglantiu::TSonucBilgisi k;
      k.Kopyala(p_->session().bilgi());
      // The dealer's own session calls the server directly, bypassing the window; the server must
      // return 0 and the stored price must stay as it was.
      QCOMPARE(korvena::TServerMethods1Client(*c).BakiyeFiyatDegistir(k, 0, sirano, 0, 1, 1, "", 1.0, 0), 0);
    }
    QCOMPARE(sayiSor(sunucu_->databasePath(), "SELECT BIRIMFIYAT_KURUS FROM siparis_satir WHERE SIRANO = ?", sirano), once);

    {
      ks::Database db(sunucu_->databasePath());
      // The staff user is made type 2 in the database before signing in, so the sign-in carries
      // type 2.
      ks::Statement st = db.prepare("UPDATE kullanici SET MUSTERITIPI = 2 WHERE ADI = ?");
      st.bind(1, std::string(kt::kStaffUser));
      st.run();
    }
    girisYap(kt::kStaffUser, kt::kStaffPassword, kt::kStaffMachineId);
    QCOMPARE(p_->session().musteriTipi(), 2);
    // Pointing the session at the account with open balances makes the Sekme window list the
    // chosen line.
    p_->session().bilgi().SetCARINO(hesap);
    auto w = pencere(korvena::balances::Kullanim::Sekme);
    QVERIFY(w->FiyatDegistir1->isVisible());
    QVERIFY(w->BakiyeAlalim());
    int row = -1;
    for (int r = 0; r < w->bakiyesepet.rowCount(); ++r)
      if (korvena::toInt(w->bakiyesepet.value(r, "SIRANO")) == sirano) row = r;
    QVERIFY(row >= 0);
    w->cxGrid1->setCurrentTableRow(row);
    connect(w.get(), &korvena::balances::Tbakiyesiparisler::fiyatDialoguAcilacak, this, [](QDialog* d) {
      auto* dlg = static_cast<korvena::balances::Tfiyatdegistir*>(d);
      dlg->fiyat->setValue(123.45);
      dlg->indirim->setValue(10);
      QTimer::singleShot(0, dlg, &QDialog::accept);
    });
    w->FiyatDegistir();
    bekle(*w);
    // The stored unit price is the typed 123,45, i.e. 12345 kuruş, with the 10 discount not
    // applied to it.
    QCOMPARE(sayiSor(sunucu_->databasePath(), "SELECT BIRIMFIYAT_KURUS FROM siparis_satir WHERE SIRANO = ?", sirano), 12345);
    QCOMPARE(mesajMetinleri(), QStringList{"Fiyat Değiştirildi !"});
    QCOMPARE(mesajlar_[0].tur, int(mtBilgi));
  }

  // The footer of the focused line's order arrives from a worker.
  void footerFollowsTheFocus() {
    auto w = pencere();
    QVERIFY(w->BakiyeAlalim());
    // The spy is attached before the focus moves, so a footer arriving quickly from the worker is
    // not missed.
    QSignalSpy yazildi(w.get(), &korvena::balances::Tbakiyesiparisler::dipYazildi);
    w->cxGrid1->setCurrentTableRow(w->bakiyesepet.rowCount() - 1);
    QVERIFY(yazildi.wait(10000));
    const int idno = int(korvena::toInt(w->bakiyesepet.value(w->bakiyesepet.rowCount() - 1, "IDNO")));
    ks::Database db(sunucu_->databasePath());
    ks::Statement st = db.prepare("SELECT ACIKLAMA FROM siparis WHERE IDNO = ?");
    st.bind(1, idno);
    QVERIFY(st.step());
    // The panel text must equal the ACIKLAMA of the order that the focused line's IDNO points to.
    QCOMPARE(w->panel->mesaj->toPlainText(), QString::fromStdString(st.getText(0)));
    QVERIFY(!w->panel->durum->text().isEmpty());
  }

  // "Tüm Siparişler" asks for every stock, "Siparişleri Göster" for the row's.
  void allOrdersFromBothEntries() {
    int stok = -1, satir = -1;
    // Stock 0 stands for every stock, so the window lists all of the account's lines.
    sonrakiPencere<korvena::balances::Ttumsiparisler>([&](korvena::balances::Ttumsiparisler& w) {
      stok = w.stokno;
      satir = w.bakiyesepet.rowCount();
    });
    p_->oncekiSiparisler().TumSiparisler1->trigger();
    QCOMPARE(stok, 0);
    QCOMPARE(satir, sayiSor(sunucu_->databasePath(), "SELECT COUNT(*) FROM siparis_satir WHERE CARINO = ?",
                            p_->session().carino()));

    korvena::catalogue::TStokListeleri& k = p_->katalog();
    const int stokno = sayiSor(sunucu_->databasePath(), "SELECT STOKNO FROM siparis_satir WHERE CARINO = ? LIMIT 1",
                               p_->session().carino());
    // A one-row stock table acts as the catalogue's selection, so the orders action has a stock to
    // ask for.
    korvena::Table t;
    t.addColumn("STOK_STOKNO", korvena::FieldType::Integer);
    t.open();
    t.appendRow({std::int64_t{stokno}});
    k.stok = std::move(t);
    k.stokGrid->setCurrentTableRow(0);
    QVERIFY(k.siparisler->isVisible());
    sonrakiPencere<korvena::balances::Ttumsiparisler>([&](korvena::balances::Ttumsiparisler& w) {
      stok = w.stokno;
      satir = w.bakiyesepet.rowCount();
    });
    k.siparisler->trigger();
    QCOMPARE(stok, stokno);
    QVERIFY(satir > 0);
    // The account number is written into the SQL text because sayiSor can bind only one parameter.
    QCOMPARE(satir, sayiSor(sunucu_->databasePath(),
                            "SELECT COUNT(*) FROM siparis_satir WHERE CARINO = " +
                                std::to_string(p_->session().carino()) + " AND STOKNO = ?",
                            stokno));
  }

  // Staff reports: one group per seller, ascending, with its own sums; "Göster"
  // loads the active page only; dates in the wrong order are refused.
  void staffReports() {
    girisYap(kt::kStaffUser, kt::kStaffPassword, kt::kStaffMachineId);
    korvena::balances::Traporform r(p_->session().baglanti(), p_->session().bilgi());
    // A range from 2000 to 2099 takes in every order in the database.
    r.tarih1->setDate(QDate(2000, 1, 1));
    r.tarih2->setDate(QDate(2099, 12, 31));
    r.GosterClick();
    bekle(r);
    // Only the active orders page is loaded, so the stock table stays empty.
    QCOMPARE(r.stok.rowCount(), 0);
    const int siparisSayisi = sayiSor(sunucu_->databasePath(), "SELECT COUNT(*) FROM siparis");
    QCOMPARE(r.siparis.rowCount(), siparisSayisi);
    // LEFT JOIN and COALESCE put orders with no seller into one group with an empty name, matching
    // a grid group.
    const int saticilar = sayiSor(sunucu_->databasePath(),
                                  "SELECT COUNT(DISTINCT COALESCE(sa.ADI, '')) FROM siparis s JOIN cari c ON c.CARINO = s.CARINO"
                                  " LEFT JOIN satici sa ON sa.SATICINO = c.SATICINO");
    QVERIFY(saticilar > 1);
    QCOMPARE(r.siparisGrid->groupCount(), saticilar);
    int toplam = 0;
    for (int n : r.siparisGrid->groupRowCounts()) toplam += n;
    QCOMPARE(toplam, siparisSayisi);
    QCOMPARE(r.siparisGrid->footerText("TARIH"), QString::number(siparisSayisi));
    double tutar = 0;
    for (int i = 0; i < r.siparis.rowCount(); ++i) tutar += korvena::toDouble(r.siparis.value(i, "TUTAR"));
    // The sums are compared in hundredths after rounding, so floating-point error in adding many
    // amounts does not fail the check.
    QCOMPARE(qRound64(r.siparisGrid->footerValue("TUTAR") * 100), qRound64(tutar * 100));

    r.sayfalar->setCurrentIndex(1);
    r.GosterClick();
    bekle(r);
    QVERIFY(r.stok.rowCount() > 0);
    // Loading the stock page leaves the orders already loaded as they were.
    QCOMPARE(r.siparis.rowCount(), siparisSayisi);

    r.tarih1->setDate(QDate(2026, 5, 2));
    // A start date after the end date is refused before anything loads: the stock rows stay as
    // they were and only the refusal message appears.
    r.tarih2->setDate(QDate(2026, 5, 1));
    const int once = r.stok.rowCount();
    r.GosterClick();
    bekle(r);
    QCOMPARE(r.stok.rowCount(), once);
    QCOMPARE(mesajMetinleri(), QStringList{"Başlangıç tarihi bitiş tarihinden sonra olamaz."});

    // A dealer cannot ask for them.
    girisYap(kt::kDealerUser, kt::kDealerPassword, kt::kDealerMachineId);
    auto c = p_->session().baglanti().clone();
    c->open();
    bool reddedildi = false;
    try {
      korvena::TServerMethods1Client(*c).RaporAlinanSiparisler(p_->session().bilgi(), 0, 100000);
    } catch (const korvena::ServerError& e) {
      // Only a ServerError of type Server counts as a refusal; any other failure leaves reddedildi
      // false.
      reddedildi = e.type == korvena::ServerError::Type::Server;
    }
    QVERIFY(reddedildi);
  }

  // The tab makes its window when shown and drops it when left.
  void tabEmbedsTheWindow() {
    TForm1& w = p_->window();
    korvena::balances::TBakiyeler& b = p_->bakiyeler();
    // The balances window does not exist until its tab is shown.
    QVERIFY(!b.pencere());
    QVERIFY(w.showTab(korvena::TabId::Bakiyeler));
    QVERIFY(b.pencere());
    // Inside the tab, the panel's close button is hidden.
    QVERIFY(b.pencere()->panel->Kapat->isHidden());
    // Loaded on a worker, the window disabled meanwhile.
    QVERIFY(b.pencere()->mesgul());
    QVERIFY(!b.pencere()->isEnabled());
    bekle(*b.pencere());
    QVERIFY(b.pencere()->isEnabled());
    QVERIFY(b.pencere()->bakiyesepet.rowCount() > 0);
    QVERIFY(w.showTab(korvena::TabId::Sepet));
    // Switching to another tab releases the window, so pencere() is empty again.
    QVERIFY(!b.pencere());
  }
};

QTEST_MAIN(BalancesTest)
#include "test_balances.moc"
