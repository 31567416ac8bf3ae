/*
 * Builds the session and the main window, then the catalogue, basket, previous-orders and
 * statement views on top of them. It links the catalogue to the basket, installs the search
 * strips, adds six tabs and wires the quick-order request and the sign-in and customer-selection
 * functions.
 */
#include "client/app/program.h"

#include "client/app/async/async.h"
#include "client/app/mainwindow.h"
#include "client/app/pagetab.h"
#include "client/basket/sepetu.h"
#include "client/catalogue/stoklisteleri.h"
#include "client/history/cariekstreu.h"
#include "client/history/oncekisiparisleru.h"
#include "client/session/session.h"
#include "client/signin/girisformu.h"
#include "client/signin/seccariu.h"

namespace korvena {

Program::Program() : session_(std::make_unique<Session>()), window_(std::make_unique<TForm1>(*session_)) {
  TForm1& w = *window_;
  // Each view is parented to the window, so it is deleted with it.
  katalog_ = new katalog::TStokListeleri(*session_, w, &w);
  sepet_ = new sepetler::TSepet(*session_, w, &w);
  onceki_ = new gecmis::TOncekiSiparisler(*session_, w, &w);
  ekstre_ = new gecmis::TCariEkstre(*session_, w, &w);
  katalog_->setBasketHandOff(sepet_);
  w.setSearchStrip(katalog_->aramaSeridi(), katalog_->filtreSeridi());
  // Tabs are added in exactly this order.
  Tab* const tabs[] = {katalog_->stokListesiTab(), sepet_->tab(), katalog_->yeniStoklarTab(),
                       katalog_->kampanyaliTab(), onceki_->tab(), ekstre_->tab()};
  for (Tab* tab : tabs) w.addTab(tab);
  // Runs the quick-order window under HatalariGoster; sepet_ as context ends the connection when
  // the basket view goes.
  QObject::connect(&w, &TForm1::hizliSiparisIstendi, sepet_,
                   [this] { HatalariGoster([this] { sepet_->HizliSiparisAc(); }); });

  w.setGirisPenceresi([&w](Connection& bagc, baglantiu::TSonucBilgisi& sbilgi) { return GirisYap(&w, bagc, sbilgi); });
  w.setCariSecimi([&w, this] { CariSecimiGoster(&w, session_->baglanti(), session_->bilgi()); });
}

// The window (and the views it owns) go before the session they refer to.
Program::~Program() { window_.reset(); }

}  // namespace korvena
