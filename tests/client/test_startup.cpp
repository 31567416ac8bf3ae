// The start-up sequence after the sign-in against the real order server: the
// header, the scrolling text, the banner, the opening screens' count and the
// tab badges, the failures of each step, and the formatting the scrolling
// text strip renders.
#include <mutex>
#include <optional>

#include <QLabel>
#include <QMovie>
#include <QSignalSpy>
#include <QtTest>

#include "client/announcements/acilisreklamu.h"
#include "client/announcements/duyurularu.h"
#include "client/ui/async.h"
#include "client/app/main_window.h"
#include "client/app/marquee.h"
#include "client/ui/page_tab.h"
#include "client/program/program.h"
#include "client/app/startup_sequence.h"
#include "client/controls/elided_label.h"
#include "client/server/connection.h"
#include "client/server/proxim.h"
#include "client/ui/utils_ui.h"
#include "client/session/session.h"
#include "orderserver/service.h"
#include "orderserver/storage/database.h"
#include "tests/support/test_server.h"

using korvena::TForm1;

namespace kt = korvena::testing;
namespace ks = korvena::server;
using korvena::TabId;

namespace {

// What the adjusted server answers instead of its data; reset by each test.
struct Ayarlar {
  // When set, even to an empty or blank string, the scrolling-text handler returns this value as
  // its result and skips the server's own handler.
  std::optional<std::string> kayanYazi;
  // Checked before kayanYazi, so a test that sets both still gets the MethodError with status 500.
  bool kayanYaziHatasi = false;
  std::int64_t bannerFazlasi = 0;  // added to the banner's announced size
  // Swaps the banner stream for 2000 'x' bytes and announces exactly that size, so the client gets
  // a payload of the right length that is not a GIF.
  bool bannerGifDegil = false;
  // Makes AcilisReklamAdet throw before the real counting handler runs.
  bool adetHatasi = false;
  // When set, it is written into column 4 of the first row that BalonGetir returns; all other
  // columns stay as the server computed them.
  std::optional<double> bakiye;
};
// Handlers read gAyar only through ayar(), and tests write it only inside a lock_guard on gKilit,
// so every access in this file is under this mutex.
std::mutex gKilit;
Ayarlar gAyar;

// Returns a copy, so a handler works from one snapshot and holds the lock only while copying.
Ayarlar ayar() {
  std::lock_guard lock(gKilit);
  return gAyar;
}

// Each wrapper captures the table's original handler by value before the entry is replaced, so a
// fall-through calls that saved handler and not the wrapper itself.
void isleyicileriAyarla(ks::HandlerTable& h) {
  const ks::Handler yazi = h.at("KayanYaziGetir").handler;
  h["KayanYaziGetir"].handler = [yazi](ks::CallContext& ctx, const std::vector<nlohmann::json>& in) {
    const Ayarlar a = ayar();
    if (a.kayanYaziHatasi) throw ks::MethodError("Kayan yazı şu anda verilemiyor.", 500);
    if (a.kayanYazi) {
      ks::CallResult r;
      r.result = *a.kayanYazi;
      return r;
    }
    // No override and no error, so the real data answers.
    return yazi(ctx, in);
  };
  const ks::Handler banner = h.at("BannerResimVer").handler;
  h["BannerResimVer"].handler = [banner](ks::CallContext& ctx, const std::vector<nlohmann::json>& in) {
    const Ayarlar a = ayar();
    // The real handler always runs first, so outs[0] and the stream exist before they are
    // adjusted.
    ks::CallResult r = banner(ctx, in);
    if (a.bannerGifDegil) {
      static const std::string metin(2000, 'x');
      r.stream = ks::StreamResult{std::int64_t(metin.size()), [](std::int64_t at, char* out, std::size_t n) {
                                    // Copies at most n bytes from offset at. With n = 4096 and at
                                    // = 0 it copies all 2000 bytes; with at = 1500 it copies the
                                    // last 500.
                                    const std::size_t k = std::min<std::size_t>(n, metin.size() - std::size_t(at));
                                    std::copy_n(metin.data() + at, k, out);
                                    return k;
                                  }};
      // outs[0] carries the announced banner size. It is matched to the replacement stream, so
      // only bannerFazlasi can make the two disagree.
      r.outs[0] = r.stream->size;
    }
    // Applied in both cases. With fazla = 1 the client is promised one byte more than it receives;
    // with -100 it receives 100 bytes more than promised.
    r.outs[0] = r.outs[0].get<std::int64_t>() + a.bannerFazlasi;
    return r;
  };
  const ks::Handler adet = h.at("AcilisReklamAdet").handler;
  h["AcilisReklamAdet"].handler = [adet](ks::CallContext& ctx, const std::vector<nlohmann::json>& in) {
    // Reads a fresh snapshot and throws before the saved handler is reached.
    if (ayar().adetHatasi) throw ks::MethodError("Açılış ekranları sayılamadı.", 500);
    return adet(ctx, in);
  };
  const ks::Handler balon = h.at("BalonGetir").handler;
  h["BalonGetir"].handler = [balon](ks::CallContext& ctx, const std::vector<nlohmann::json>& in) {
    ks::CallResult r = balon(ctx, in);
    if (const auto b = ayar().bakiye) r.result["rows"][0][4] = *b;
    return r;
  };
}

// Builds a one-row table with four integer counts followed by a double balance in column 4, the
// column the BalonGetir wrapper overwrites, so BalonBasliklari can be tested without a server.
korvena::Table balonSatiri(double bakiye) {
  korvena::Table t;
  for (const char* c : {"SEPET", "YENI", "KAMPANYALI", "DUYURU"}) t.addColumn(c, korvena::FieldType::Integer);
  t.addColumn("BAKIYE", korvena::FieldType::Double);
  t.open();
  t.appendRow({std::int64_t{2}, std::int64_t{15}, std::int64_t{7}, std::int64_t{4}, bakiye});
  return t;
}

// The tabs the program registers, in strip order, with plain captions.
const QStringList kDuzBasliklar{"Stok Listesi",  "Sepet",       "Önceki Siparişler", "Cari Ekstre",
                                "Yeni Stoklar", "Kampanyalı Stoklar", "Duyurular"};

}  // namespace

class StartupTest : public QObject {
  Q_OBJECT

  std::unique_ptr<kt::TestServer> sunucu_;
  // Created in init and destroyed in cleanup, so each test function starts with a new program and
  // window.
  std::unique_ptr<korvena::Program> p_;
  // Filled by the message hook installed in initTestCase, and cleared in init along with
  // raporlar_.
  QList<MessageRequest> mesajlar_;
  QStringList raporlar_;
  // Counts acilisReklamAcilacak emissions; acilisSayfasi_ keeps the page text read when a window's
  // first page loads.
  int acilisGosterimi_ = 0;
  QString acilisSayfasi_;
  // A stand-in for the balances tab while the program has none of its own.
  korvena::PageTab* bakiyeler_ = nullptr;

  TForm1& w() { return p_->window(); }

  // Covers the same seven tabs as kDuzBasliklar, in the same order and without Bakiyeler, so
  // comparing the two shows that none of them gained a badge.
  QStringList basliklar() {
    QStringList list;
    for (TabId id : {TabId::StokListesi, TabId::Sepet, TabId::OncekiSiparisler, TabId::CariEkstre,
                     TabId::YeniStoklar, TabId::KampanyaliStoklar, TabId::Duyurular})
      list << w().tabCaption(id);
    return list;
  }

  // Opens the test server's database directly and returns the first column of the first row, or -1
  // when the query yields no row.
  int sayi(const std::string& sql) {
    ks::Database db(sunucu_->databasePath());
    ks::Statement st = db.prepare(sql);
    return st.step() ? static_cast<int>(st.getInt(0)) : -1;
  }

  void calistir() {
    // The spy exists before start() is called, so a finished signal emitted during the run cannot
    // be missed.
    QSignalSpy bitti(&p_->baslangic(), &korvena::StartupSequence::finished);
    p_->baslangic().start();
    QVERIFY(p_->baslangic().running());
    // wait() runs the event loop for up to 60 seconds; a timeout fails the test.
    QVERIFY(bitti.wait(60000));
  }

  QLabel* banner() { return w().findChild<QLabel*>(QStringLiteral("banner")); }

 private slots:
  // One server serves all the tests. The 1 ms retry wait keeps the unreachable-server case quick,
  // and the hook answers mrOk so no message ever waits for a user.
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
    korvena::setErrorReportHook([this](const QString& metin) { raporlar_ << metin; });
  }

  // Both hooks capture this, so they are cleared before the test object goes away.
  void cleanupTestCase() {
    setMessageHook({});
    korvena::setErrorReportHook({});
  }

  void init() {
    // Restarts the server after a test such as serverUnreachable has stopped it.
    if (!sunucu_->running()) sunucu_->restart();
    {
      std::lock_guard lock(gKilit);
      // Settings go back to defaults before the new program signs in, so no override leaks from
      // the previous test.
      gAyar = {};
    }
    p_ = std::make_unique<korvena::Program>();
    p_->session().bilgi().Kopyala(sunucu_->signInDealerOn(p_->session().baglanti()));
    bakiyeler_ = nullptr;
    // The Bakiyeler tab is added only when the program has none of its own; it is parented to the
    // window, so it goes when p_ is reset.
    if (w().tabIndex(TabId::Bakiyeler) < 0) {
      bakiyeler_ = new korvena::PageTab(TabId::Bakiyeler, QStringLiteral("Bakiyeler"),
                                        QStringLiteral("tabs/bakiyeler"), &w());
      w().addTab(bakiyeler_);
    }
    mesajlar_.clear();
    raporlar_.clear();
    acilisGosterimi_ = 0;
    acilisSayfasi_.clear();
    // The opening screens are looked at and closed as soon as their first page is there.
    connect(&p_->duyurular(), &korvena::announcements::TDuyurular::acilisReklamAcilacak, this,
            [this](korvena::announcements::Tacilisreklam* pencere) {
              ++acilisGosterimi_;
              // The window is the connection's context object, so the connection ends with the
              // window. Button1xxxClick closes it as soon as the first page's text has been read.
              connect(pencere, &korvena::announcements::Tacilisreklam::sayfaYuklendi, pencere, [this, pencere] {
                acilisSayfasi_ = pencere->sayfa->text();
                pencere->Button1xxxClick();
              });
            });
  }

  void cleanup() { p_.reset(); }

  // Another account chosen ("Başka Cari Seç"): its badges are fetched again,
  // "Bakiyeler" among them, for the record as it is now.
  void badgesFollowTheAccount() {
    {
      std::lock_guard lock(gKilit);
      gAyar.bakiye = 3.0;
    }
    calistir();
    QCOMPARE(w().tabCaption(TabId::Bakiyeler), QStringLiteral("3=Bakiyeler"));
    {
      std::lock_guard lock(gKilit);
      gAyar.bakiye = 5.0;
    }
    QSignalSpy yenilendi(&p_->baslangic(), &korvena::StartupSequence::balonlarYenilendi);
    // Only the badges are refreshed here, and balonlarYenilendi marks that the refresh has
    // finished.
    p_->session().accountChanged();
    QVERIFY(yenilendi.wait(60000));
    QCOMPARE(w().tabCaption(TabId::Bakiyeler), QStringLiteral("5=Bakiyeler"));
    // Changing the account raises no message and no report.
    QVERIFY(mesajlar_.isEmpty());
    QVERIFY(raporlar_.isEmpty());
  }

  void badgeCaptions_data() {
    QTest::addColumn<double>("bakiye");
    QTest::addColumn<QString>("baslik");
    QTest::newRow("3.0 is 3") << 3.0 << "3=Bakiyeler";
    QTest::newRow("zero") << 0.0 << "0=Bakiyeler";
    QTest::newRow("a fraction keeps it") << 2.5 << "2.5=Bakiyeler";
    // A large integral balance is expected without a fraction or an exponent.
    QTest::newRow("large, integral") << 1234567.0 << "1234567=Bakiyeler";
  }
  void badgeCaptions() {
    QFETCH(double, bakiye);
    QFETCH(QString, baslik);
    // Row 0 of the table yields five badges, one for each column, in column order.
    const auto basliklar = korvena::BalonBasliklari(balonSatiri(bakiye), 0);
    QCOMPARE(int(basliklar.size()), 5);
    QStringList yazilan;
    for (const korvena::Balon& b : basliklar) yazilan << b.caption;
    // The campaign badge uses the short form "Kampanyalı", not the plain tab caption "Kampanyalı
    // Stoklar".
    QCOMPARE(yazilan, (QStringList{"2=Sepet", "15=Yeni Stoklar", "7=Kampanyalı", "4=Duyurular", baslik}));
    // Badges carry their target TabId, so the caption form does not decide which tab gets the
    // badge.
    QCOMPARE(basliklar[2].tab, TabId::KampanyaliStoklar);
    QCOMPARE(basliklar[4].tab, TabId::Bakiyeler);
  }

  void badgeRowTooShort() {
    korvena::Table t;
    t.addColumn("SEPET", korvena::FieldType::Integer);
    t.open();
    t.appendRow({std::int64_t{1}});
    // A row with one column, where five are read, must throw std::runtime_error rather than
    // produce partial badges.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, korvena::BalonBasliklari(t, 0));
  }

  // The whole sequence against the demo data: header, strip, banner, badges,
  // then the opening screens once, on their first page.
  void wholeSequence() {
    {
      std::lock_guard lock(gKilit);
      gAyar.bakiye = 3.0;
    }
    calistir();
    // On failure, QVERIFY2 prints the first message's text.
    QVERIFY2(mesajlar_.isEmpty(), qPrintable(mesajlar_.value(0).metin));
    QVERIFY2(raporlar_.isEmpty(), qPrintable(raporlar_.value(0)));
    QCOMPARE(w().findChild<korvena::ElidedLabel*>(QStringLiteral("kullanici"))->text(),
             QString::fromStdString(p_->session().bilgi().ADI()));
    QVERIFY(!w().findChild<korvena::ElidedLabel*>(QStringLiteral("firma"))->text().isEmpty());

    korvena::Marquee* kayan = w().kayanYazi();
    QCOMPARE(kayan->itemCount(), 1);
    QVERIFY(kayan->itemIsHtml(0));
    // The expected sentence comes from the demo data the test server serves.
    QVERIFY(kayan->itemText(0).contains(QStringLiteral("Saat 16:00'ya kadar verilen siparişleriniz")));
    QVERIFY(kayan->isRunning());

    QVERIFY(banner()->movie() != nullptr);
    QVERIFY(banner()->movie()->frameCount() > 1);  // the demo banner is animated

    // The demo data has three opening screens; they are shown once, and the first page reads "1 /
    // 3".
    QCOMPARE(p_->baslangic().acilisAdet(), 3);
    QCOMPARE(acilisGosterimi_, 1);
    QCOMPARE(acilisSayfasi_, QStringLiteral("1 / 3"));

    // The expected counts are queried from the server's own database, so they follow the demo
    // data.
    const int sepet = sayi("SELECT COUNT(*) FROM sepet WHERE CARINO = " + std::to_string(p_->session().carino()));
    const int yeni = sayi("SELECT COUNT(*) FROM stok WHERE Y = 1 AND AKTIF = 1");
    const int kamp = sayi("SELECT COUNT(*) FROM stok WHERE K = 1 AND AKTIF = 1");
    QCOMPARE(w().tabCaption(TabId::Sepet), QStringLiteral("%1=Sepet").arg(sepet));
    QCOMPARE(w().tabCaption(TabId::YeniStoklar), QStringLiteral("%1=Yeni Stoklar").arg(yeni));
    QCOMPARE(w().tabCaption(TabId::KampanyaliStoklar), QStringLiteral("%1=Kampanyalı").arg(kamp));
    // Column 3 replaced the opening screens' count (3): four announcements.
    QCOMPARE(w().tabCaption(TabId::Duyurular), QStringLiteral("4=Duyurular"));
    QCOMPARE(w().tabCaption(TabId::Bakiyeler), QStringLiteral("3=Bakiyeler"));
  }

  void blankScrollingText_data() {
    QTest::addColumn<QString>("metin");
    QTest::addColumn<int>("oge");
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("blanks") << "   " << 0;
    QTest::newRow("line breaks and tabs") << "\r\n\t " << 0;
    // Text with surrounding blanks is kept whole, without trimming, and as HTML.
    QTest::newRow("text with blanks around, kept whole") << "  <b>Fırsat</b> haftası  " << 1;
  }
  void blankScrollingText() {
    QFETCH(QString, metin);
    QFETCH(int, oge);
    {
      std::lock_guard lock(gKilit);
      gAyar.kayanYazi = metin.toStdString();
    }
    // An earlier item is placed in the strip, so the blank cases show that the sequence clears it
    // even when it adds nothing.
    w().kayanYazi()->addItem(QStringLiteral("önceki"), false);
    calistir();
    QCOMPARE(w().kayanYazi()->itemCount(), oge);
    if (oge) {
      QCOMPARE(w().kayanYazi()->itemText(0), metin);
      QVERIFY(w().kayanYazi()->itemIsHtml(0));
    }
    QVERIFY(mesajlar_.isEmpty());
  }

  void bannerIgnored_data() {
    QTest::addColumn<std::int64_t>("fazla");
    QTest::addColumn<bool>("gifDegil");
    QTest::newRow("announced longer than sent") << std::int64_t{1} << false;
    QTest::newRow("announced shorter than sent") << std::int64_t{-100} << false;
    QTest::newRow("not a GIF") << std::int64_t{0} << true;
  }
  void bannerIgnored() {
    QFETCH(std::int64_t, fazla);
    QFETCH(bool, gifDegil);
    {
      std::lock_guard lock(gKilit);
      gAyar.bannerFazlasi = fazla;
      gAyar.bannerGifDegil = gifDegil;
    }
    // The design-time pixmap is captured first; an equal cacheKey afterwards shows that the same
    // pixmap is still shown.
    const QPixmap tasarim = banner()->pixmap();
    QVERIFY(!tasarim.isNull());
    calistir();
    QVERIFY(banner()->movie() == nullptr);
    QCOMPARE(banner()->pixmap().cacheKey(), tasarim.cacheKey());
    // Silent, and the steps after it ran.
    QVERIFY(mesajlar_.isEmpty());
    QVERIFY(raporlar_.isEmpty());
    QCOMPARE(p_->baslangic().acilisAdet(), 3);
    QCOMPARE(w().tabCaption(TabId::Duyurular), QStringLiteral("4=Duyurular"));
  }

  // The server not reachable: one connection message per step, the header
  // filled anyway, no opening screens, captions plain.
  void serverUnreachable() {
    // The header name is set locally before the server stops, so it can only come from the
    // session.
    p_->session().bilgi().SetADI("AHMET");
    sunucu_->stop();
    calistir();
    QCOMPARE(mesajlar_.size(), 4);
    for (const MessageRequest& m : mesajlar_) {
      // Every message has the same text and is of the error type.
      QCOMPARE(m.metin, kConnectionFailedMessage);
      QCOMPARE(m.tur, int(mtHata));
    }
    QVERIFY(raporlar_.isEmpty());
    QCOMPARE(w().findChild<korvena::ElidedLabel*>(QStringLiteral("kullanici"))->text(), QStringLiteral("AHMET"));
    QCOMPARE(p_->baslangic().acilisAdet(), 0);
    QCOMPARE(acilisGosterimi_, 0);
    // Matching the plain captions shows that no badge was set.
    QCOMPARE(basliklar(), kDuzBasliklar);
    QCOMPARE(w().kayanYazi()->itemCount(), 0);
    QVERIFY(banner()->movie() == nullptr);
  }

  // The scrolling text's call fails after its connection opened: the later
  // steps do not run, the opening screens' turn comes (none: no count), then
  // the server's message reaches the error report.
  void scrollingTextCallFails() {
    {
      std::lock_guard lock(gKilit);
      gAyar.kayanYaziHatasi = true;
    }
    calistir();
    // Exactly one report, carrying the server's MethodError text unchanged.
    QCOMPARE(raporlar_, QStringList{QStringLiteral("Kayan yazı şu anda verilemiyor.")});
    QVERIFY(mesajlar_.isEmpty());
    QVERIFY(banner()->movie() == nullptr);
    QCOMPARE(p_->baslangic().acilisAdet(), 0);
    QCOMPARE(acilisGosterimi_, 0);
    QCOMPARE(basliklar(), kDuzBasliklar);
    QVERIFY(!w().findChild<korvena::ElidedLabel*>(QStringLiteral("kullanici"))->text().isEmpty());
  }

  // The count's own call error is swallowed: no opening screens, no report,
  // and the badges still come.
  void countCallFails() {
    {
      std::lock_guard lock(gKilit);
      gAyar.adetHatasi = true;
    }
    calistir();
    QVERIFY(raporlar_.isEmpty());
    QVERIFY(mesajlar_.isEmpty());
    QCOMPARE(p_->baslangic().acilisAdet(), 0);
    QCOMPARE(acilisGosterimi_, 0);
    QCOMPARE(w().tabCaption(TabId::Duyurular), QStringLiteral("4=Duyurular"));
    // The banner still loaded, so the banner step succeeded independently of the count.
    QVERIFY(banner()->movie() != nullptr);
  }

  void plainFormattingOnly_data() {
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("sade");
    QTest::newRow("plain formatting kept") << "<b>Fren</b> <i>grubu</i> <u>%20</u> &amp; <font color=\"#C00000\">indirim</font>"
                                           << "<b>Fren</b> <i>grubu</i> <u>%20</u> &amp; <font color=\"#C00000\">indirim</font>";
    // The image is removed entirely, including its local file URL.
    QTest::newRow("image dropped") << "A<img src=\"file:///etc/hostname\">B" << "AB";
    QTest::newRow("link text kept") << "<a href=\"https://example.com\">site</a>" << "site";
    // Script and style elements are removed together with their contents.
    QTest::newRow("script and style lose their text") << "x<script>alert(1)</script><style>b{}</style>y" << "xy";
    QTest::newRow("style url dropped") << "<span style=\"color: red; background-image: url(http://x/y.png)\">z</span>"
                                       << "<span style=\"color: red\">z</span>";
    // Attributes are requoted, and anything other than color, size and face is dropped.
    QTest::newRow("font keeps color, size, face only") << "<font color=red size=5 onclick=\"x()\">k</font>"
                                                       << "<font color=\"red\" size=\"5\">k</font>";
    // The br tag, the opening p tag and the closing p tag each become a blank, hence "a b c " with
    // a trailing blank.
    QTest::newRow("line and block breaks become blanks") << "a<br>b<p>c</p>" << "a b c ";
    QTest::newRow("comment dropped") << "a<!-- <img src=x> -->b" << "ab";
    // A lone "<" is escaped rather than treated as the start of a tag.
    QTest::newRow("lone angle bracket is text") << "3 < 5" << "3 &lt; 5";
    QTest::newRow("unterminated tag is text") << "a <b" << "a &lt;b";
  }
  void plainFormattingOnly() {
    QFETCH(QString, html);
    QFETCH(QString, sade);
    // sadeHtml is called directly, with no server or window involved.
    QCOMPARE(korvena::sadeHtml(html), sade);
  }
};

// QTEST_MAIN supplies main(); the moc include below is needed because the Q_OBJECT class is
// declared in this .cpp file.
QTEST_MAIN(StartupTest)
#include "test_startup.moc"
