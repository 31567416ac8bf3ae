/*
 * Builds the whole program: the session first, then the main window that refers to it, then each
 * view with the window as its Qt parent, so the window owns and frees them. The constructor wires
 * the hand-offs between views (search, basket, order history, balances) and the callbacks the
 * window calls for sign-in, customer selection, the startup sequence and its menu windows. Most
 * callbacks capture the session and window by reference, so they are only valid while the Program
 * lives. The settings check and its missing-file message are also here, used by main() before a
 * Program is built.
 */
#include "client/program/program.h"

#include <optional>

#include <QLabel>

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
#include "client/documents/dosyaindiru.h"
#include "client/documents/dosyalaru.h"
#include "client/documents/formistekyeniu.h"
#include "client/documents/kullanicikayitu.h"
#include "client/documents/mailformu.h"
#include "client/catalogue/stock_lists.h"
#include "client/catalogue/stokayarintiu.h"
#include "client/history/cariekstreu.h"
#include "client/history/oncekisiparisleru.h"
#include "client/server/deployment.h"
#include "client/ui/utils_ui.h"
#include "client/session/session.h"
#include "client/signin/girisformu.h"
#include "client/signin/seccariu.h"

namespace korvena {

// A fresh set of callbacks on each call, capturing nothing. The sign-in windows use them to show
// balances for choosing an account, run the update download and open the request form.
signin::SigninLinks signinLinks() {
  signin::SigninLinks links;
  links.bakiyePenceresi = [](QWidget* parent, Connection& bag, const baglantiu::TSonucBilgisi& kopya) {
    balances::BakiyeleriGoster(bag, kopya, balances::Kullanim::CariSecimi, parent);
  };
  // Downloads the given version in a modal window; returns when that window closes.
  links.guncelleme = [](QWidget* parent, const DeploymentSettings& ayarlar, int version) {
    documents::Tdosyaindir indir(ayarlar, parent);
    indir.Yeni(version);
    indir.exec();
  };
  links.istekFormu = [](QWidget* parent, const DeploymentSettings& ayarlar, const QString& disip,
                        const QString& bilgisayarId) {
    documents::Tformistekyeni form(parent);
    form.setWindowTitle(QStringLiteral("Korvena B2B İstek Formu"));
    // Without the web view the page went to the browser: no window.
    if (form.Ac(documents::IstekFormuAdresi(ayarlar, disip, bilgisayarId))) form.exec();
  };
  return links;
}

// session_ is declared before window_, so it is built first and the window can take a reference to
// it. Every view gets the session, the window and the window as parent.
Program::Program() : session_(std::make_unique<Session>()), window_(std::make_unique<TForm1>(*session_)) {
  TForm1& w = *window_;
  katalog_ = new korvena::catalogue::TStokListeleri(*session_, w, &w);
  sepet_ = new korvena::basket::TSepet(*session_, w, &w);
  onceki_ = new korvena::history::TOncekiSiparisler(*session_, w, &w);
  ekstre_ = new korvena::history::TCariEkstre(*session_, w, &w);
  bakiyeler_ = new korvena::balances::TBakiyeler(*session_, &w);
  duyurular_ = new korvena::announcements::TDuyurular(*session_, w, &w);
  // A search started from an announcement runs in the catalogue's stock list.
  duyurular_->setAramaYap([this](const QString& text) { katalog_->aramaYap(text); });
  dosyalar_ = new korvena::documents::TDosyalar(*session_, w, &w);
  // Items chosen in the catalogue are handed to this basket.
  katalog_->setBasketHandOff(sepet_);
  // "Değiştir" of a basket line shows the line in the catalogue's stock detail window.
  sepet_->setSatirDetayPenceresi([this](QWidget* parent, Connection& bag, const basket::SatirDetayi& satir)
                                     -> std::optional<basket::SatirDetayCevabi> {
    // The window lives on this stack frame, filled from the basket line, and is shown modally.
    catalogue::Tstokayarinti pencere(parent);
    catalogue::StokResmiGetir(bag, satir.stokno, pencere);
    pencere.barkod->setText(satir.barkod);
    pencere.adi->setText(satir.stokadi);
    pencere.marka->setText(satir.marka);
    pencere.finishkod->setText(satir.finishkod);
    pencere.model->setText(satir.model);
    pencere.birimfiyat->setReadOnly(true);
    pencere.birimfiyat->setValue(satir.birimfiyat);
    pencere.kdvdahiltutar->setValue(satir.kdvdahil);
    pencere.indtutar->setValue(satir.net);
    pencere.kdvlifiyat = satir.kdvdahil;
    pencere.adet->setValue(satir.miktar);
    // When set, the hook sees the filled window before it runs.
    if (sepetDetayKancasi_) sepetDetayKancasi_(&pencere);
    // Anything but acceptance returns no answer. Otherwise the edited quantity and the unit price
    // go back; the price is read-only here, so it is the line's own.
    if (pencere.exec() != QDialog::Accepted) return std::nullopt;
    return basket::SatirDetayCevabi{pencere.adet->value(), pencere.birimfiyat->value()};
  });
  w.setSearchStrip(katalog_->aramaSeridi(), katalog_->filtreSeridi());
  // The order of this array is the order the tabs are added to the window.
  Tab* const tabs[] = {katalog_->stokListesiTab(), sepet_->tab(),       katalog_->yeniStoklarTab(),
                       katalog_->kampanyaliTab(),  onceki_->tab(),      ekstre_->tab(),
                       bakiyeler_->tab(),          duyurular_->tab(),   dosyalar_->tab()};
  for (Tab* tab : tabs) w.addTab(tab);
  QObject::connect(&w, &TForm1::hizliSiparisIstendi, sepet_,
                   [this] { reportErrors([this] { sepet_->HizliSiparisAc(); }); });

  // The windows the history and catalogue views lead to.
  Session& s = *session_;
  // s and w are references into this Program; these lambdas must not outlive it.
  onceki_->setBakiyeler([&s, &w] {
    korvena::balances::BakiyeleriGoster(s.baglanti(), s.bilgi(), korvena::balances::Kullanim::SiparisBakiyeleri, &w);
  });
  // One handler shared by the previous orders view and the catalogue. reportErrors wraps it, so a
  // failing call is reported instead of escaping the slot.
  const auto tumSiparisler = [&s, &w](int stokno) {
    korvena::reportErrors([&] { korvena::balances::TumSiparisleriGoster(s.baglanti(), s.bilgi(), stokno, &w); });
  };
  onceki_->setTumSiparisler(tumSiparisler);
  katalog_->setSiparisleriGoster(tumSiparisler);
  QObject::connect(&w, &TForm1::raporlarIstendi, &w, [&s, &w] {
    korvena::reportErrors([&] { korvena::balances::RaporlariGoster(s.baglanti(), s.bilgi(), &w); });
  });

  // Each sign-in gets its own links from signinLinks().
  w.setGirisPenceresi([&w](Connection& bagc, baglantiu::TSonucBilgisi& sbilgi) {
    return signin::GirisYap(&w, bagc, sbilgi, signinLinks());
  });
  // Parented to the window, like the views; the window triggers start() through the callback
  // below.
  baslangic_ = new StartupSequence(w, *session_, &w);
  baslangic_->setAcilisEkranlari([this] { duyurular_->AcilisReklamGoster(); });
  w.setBaslangicDizisi([this] { baslangic_->start(); });
  // Another account has other badges ("Bakiyeler" above all).
  QObject::connect(session_.get(), &Session::cariDegisti, baslangic_, &StartupSequence::balonlariYenile);
  // The same links as sign-in, so balances can be looked at while choosing an account.
  w.setCariSecimi([&w, this] { signin::CariSecimiGoster(&w, session_->baglanti(), session_->bilgi(), signinLinks()); });

  // The general menu's windows, each modal and freed when it closes.
  QObject::connect(&w, &TForm1::mailGonderIstendi, &w, [&w, this] {
    // The window comes from Ac(...) and is run modally at once.
    korvena::documents::Tmailform::Ac(&w, session_->bilgi(), session_->baglanti())->exec();
  });
  QObject::connect(&w, &TForm1::sifreDegistirmeIstendi, &w, [&w, this] {
    korvena::reportErrors([&w, this] { korvena::documents::Tkullanicikayit::Ac(&w, session_->bilgi(), session_->baglanti())->exec(); });
  });
}

// The window (and the views it owns) go before the session they refer to.
Program::~Program() { window_.reset(); }

// Each search path is indented by two spaces, one per line, and inserted into the message.
QString AyarDosyasiYokMesaji() {
  QStringList yerler;
  for (const QString& yol : DeploymentSettings::searchPaths()) yerler << QStringLiteral("  ") + yol;
  return QStringLiteral("Ayar dosyası (korvena.conf) bulunamadı; sipariş sunucusunun adresi bilinmeden program "
                        "çalışamaz.\n\nAranan yerler:\n%1\n\nÖrnek bir dosya: "
                        "/usr/share/doc/korvena/examples/korvena.conf (ayrıntılar: man korvena). Dosyayı "
                        "sistem yöneticiniz yerleştirmelidir.")
      .arg(yerler.join(QLatin1Char('\n')));
}

// Two outcomes. With no settings file, an error is shown (the settings' own problems if there are
// any, else the missing-file text) and false is returned. With a file, any refused values are
// listed as a warning and true is returned; with no problems, nothing is shown.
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
