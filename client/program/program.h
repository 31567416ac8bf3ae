// The program assembled (the composition root): the session, the main window,
// the views registered as its tabs, the hand-offs between views, and the
// windows handed to the shell for sign-in and customer selection. main() and
// the tests that drive the whole window build it the same way.
#pragma once

#include <functional>
#include <memory>

#include <QString>

#include "client/signin/signin_links.h"

namespace korvena::catalogue {
class Tstokayarinti;
class TStokListeleri;
}
namespace korvena::basket {
class TSepet;
}
namespace korvena::balances {
class TBakiyeler;
}
namespace korvena::history {
class TCariEkstre;
class TOncekiSiparisler;
}  // namespace korvena::history
namespace korvena::announcements {
class TDuyurular;
}
namespace korvena {
class Session;
class StartupSequence;
class TForm1;
}  // namespace korvena
namespace korvena::documents {
class TDosyalar;
}  // namespace korvena::documents
struct DeploymentSettings;

namespace korvena {

class Program {
 public:
  Program();
  ~Program();

  Session& session() { return *session_; }
  TForm1& window() { return *window_; }
  korvena::catalogue::TStokListeleri& katalog() { return *katalog_; }
  korvena::basket::TSepet& sepet() { return *sepet_; }
  korvena::history::TOncekiSiparisler& oncekiSiparisler() { return *onceki_; }
  korvena::history::TCariEkstre& cariEkstre() { return *ekstre_; }
  korvena::balances::TBakiyeler& bakiyeler() { return *bakiyeler_; }
  korvena::announcements::TDuyurular& duyurular() { return *duyurular_; }
  StartupSequence& baslangic() { return *baslangic_; }
  korvena::documents::TDosyalar& dosyalar() { return *dosyalar_; }
  // Called with the stock detail window the basket opens for a line's change,
  // filled and about to be shown (tests drive it from here).
  void setSepetDetayKancasi(std::function<void(korvena::catalogue::Tstokayarinti*)> hook) {
    sepetDetayKancasi_ = std::move(hook);
  }

 private:
  std::unique_ptr<Session> session_;
  std::unique_ptr<TForm1> window_;
  korvena::catalogue::TStokListeleri* katalog_ = nullptr;  // owned by the window
  korvena::basket::TSepet* sepet_ = nullptr;           // owned by the window
  korvena::history::TOncekiSiparisler* onceki_ = nullptr;  // owned by the window
  korvena::history::TCariEkstre* ekstre_ = nullptr;        // owned by the window
  korvena::balances::TBakiyeler* bakiyeler_ = nullptr;   // owned by the window
  korvena::announcements::TDuyurular* duyurular_ = nullptr;   // owned by the window
  StartupSequence* baslangic_ = nullptr;         // owned by the window
  std::function<void(korvena::catalogue::Tstokayarinti*)> sepetDetayKancasi_;
  korvena::documents::TDosyalar* dosyalar_ = nullptr;                // owned by the window
};

// What the sign-in windows need of other areas (the balances window, the
// update window, the request page).
signin::SigninLinks signinLinks();

// The deployment settings' check at start: without a settings file the
// program cannot know its order server, so it says so in Turkish, with the
// places it looked, and false is returned (the program ends). Values of the
// file that were refused are shown as a warning; true then.
bool AyarlariDenetle(const DeploymentSettings& settings);
// The text of that message for a start without a settings file.
QString AyarDosyasiYokMesaji();

}  // namespace korvena
