#include "client/program/program.h"

#include "client/ui/async.h"
#include "client/app/main_window.h"
#include "client/announcements/duyurularu.h"
#include "client/ui/async.h"
#include "client/ui/page_tab.h"
#include "client/app/startup_sequence.h"
#include "client/balances/bakiyeleru.h"
#include "client/balances/bakiyesiparisleru.h"
#include "client/balances/raporformu.h"
#include "client/balances/tumsiparisleru.h"
#include "client/basket/sepetu.h"
#include "client/documents/dosyalaru.h"
#include "client/documents/kullanicikayitu.h"
#include "client/documents/mailformu.h"
#include "client/catalogue/stock_lists.h"
#include "client/history/cariekstreu.h"
#include "client/history/oncekisiparisleru.h"
#include "client/server/deployment.h"
#include "client/ui/utils_ui.h"
#include "client/session/session.h"
#include "client/signin/girisformu.h"
#include "client/signin/seccariu.h"

namespace korvena {

Program::Program() : session_(std::make_unique<Session>()), window_(std::make_unique<TForm1>(*session_)) {
  TForm1& w = *window_;
  katalog_ = new korvena::catalogue::TStokListeleri(*session_, w, &w);
  sepet_ = new korvena::basket::TSepet(*session_, w, &w);
  onceki_ = new korvena::history::TOncekiSiparisler(*session_, w, &w);
  ekstre_ = new korvena::history::TCariEkstre(*session_, w, &w);
  bakiyeler_ = new korvena::balances::TBakiyeler(*session_, &w);
  duyurular_ = new korvena::announcements::TDuyurular(*session_, w, &w);
  duyurular_->setAramaYap([this](const QString& text) { katalog_->aramaYap(text); });
  dosyalar_ = new TDosyalar(*session_, w, &w);
  katalog_->setBasketHandOff(sepet_);
  w.setSearchStrip(katalog_->aramaSeridi(), katalog_->filtreSeridi());
  Tab* const tabs[] = {katalog_->stokListesiTab(), sepet_->tab(),       katalog_->yeniStoklarTab(),
                       katalog_->kampanyaliTab(),  onceki_->tab(),      ekstre_->tab(),
                       bakiyeler_->tab(),          duyurular_->tab(),   dosyalar_->tab()};
  for (Tab* tab : tabs) w.addTab(tab);
  QObject::connect(&w, &TForm1::hizliSiparisIstendi, sepet_,
                   [this] { reportErrors([this] { sepet_->HizliSiparisAc(); }); });

  // The windows the history and catalogue views lead to.
  Session& s = *session_;
  onceki_->setBakiyeler([&s, &w] {
    korvena::balances::BakiyeleriGoster(s.baglanti(), s.bilgi(), korvena::balances::Kullanim::SiparisBakiyeleri, &w);
  });
  const auto tumSiparisler = [&s, &w](int stokno) {
    korvena::reportErrors([&] { korvena::balances::TumSiparisleriGoster(s.baglanti(), s.bilgi(), stokno, &w); });
  };
  onceki_->setTumSiparisler(tumSiparisler);
  katalog_->setSiparisleriGoster(tumSiparisler);
  Tseccari::BakiyePenceresiAyarla(
      [](QWidget* parent, Connection& bag, const baglantiu::TSonucBilgisi& kopya) {
        korvena::balances::BakiyeleriGoster(bag, kopya, korvena::balances::Kullanim::CariSecimi, parent);
      });
  QObject::connect(&w, &TForm1::raporlarIstendi, &w, [&s, &w] {
    korvena::reportErrors([&] { korvena::balances::RaporlariGoster(s.baglanti(), s.bilgi(), &w); });
  });

  w.setGirisPenceresi([&w](Connection& bagc, baglantiu::TSonucBilgisi& sbilgi) { return GirisYap(&w, bagc, sbilgi); });
  baslangic_ = new StartupSequence(w, *session_, &w);
  baslangic_->setAcilisEkranlari([this] { duyurular_->AcilisReklamGoster(); });
  w.setBaslangicDizisi([this] { baslangic_->start(); });
  // Another account has other badges ("Bakiyeler" above all).
  QObject::connect(session_.get(), &Session::cariDegisti, baslangic_, &StartupSequence::balonlariYenile);
  w.setCariSecimi([&w, this] { CariSecimiGoster(&w, session_->baglanti(), session_->bilgi()); });

  // The general menu's windows, each modal and freed when it closes.
  QObject::connect(&w, &TForm1::mailGonderIstendi, &w, [&w, this] {
    Tmailform::Ac(&w, session_->bilgi(), session_->baglanti())->exec();
  });
  QObject::connect(&w, &TForm1::sifreDegistirmeIstendi, &w, [&w, this] {
    korvena::reportErrors([&w, this] { Tkullanicikayit::Ac(&w, session_->bilgi(), session_->baglanti())->exec(); });
  });
}

// The window (and the views it owns) go before the session they refer to.
Program::~Program() { window_.reset(); }

QString AyarDosyasiYokMesaji() {
  QStringList yerler;
  for (const QString& yol : DeploymentSettings::searchPaths()) yerler << QStringLiteral("  ") + yol;
  return QStringLiteral("Ayar dosyası (korvena.conf) bulunamadı; sipariş sunucusunun adresi bilinmeden program "
                        "çalışamaz.\n\nAranan yerler:\n%1\n\nÖrnek bir dosya: "
                        "/usr/share/doc/korvena/examples/korvena.conf (ayrıntılar: man korvena). Dosyayı "
                        "sistem yöneticiniz yerleştirmelidir.")
      .arg(yerler.join(QLatin1Char('\n')));
}

bool AyarlariDenetle(const DeploymentSettings& settings) {
  if (settings.sourcePath.isEmpty()) {
    const QString metin = settings.problems.isEmpty()
                              ? AyarDosyasiYokMesaji()
                              : settings.problems.join(QLatin1Char('\n'));
    MesajGoster(metin, mtHata, {mbOK}, mbOK);
    return false;
  }
  if (!settings.problems.isEmpty()) {
    MesajGoster(QStringLiteral("Ayar dosyasındaki şu değerler kabul edilmedi; yerlerine varsayılanlar kullanılıyor "
                               "(%1):\n\n%2")
                    .arg(settings.sourcePath, settings.problems.join(QLatin1Char('\n'))),
                mtUyari, {mbOK}, mbOK);
  }
  return true;
}

}  // namespace korvena
