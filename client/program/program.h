// The program assembled (the composition root): the session, the main window,
// the views registered as its tabs, the hand-offs between views, and the
// windows handed to the shell for sign-in and customer selection. main() and
// the tests that drive the whole window build it the same way.
#pragma once

#include <memory>

#include <QString>

namespace korvena::catalogue {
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
}  // namespace korvena
class TDosyalar;
class TForm1;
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
  TDosyalar& dosyalar() { return *dosyalar_; }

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
  TDosyalar* dosyalar_ = nullptr;                // owned by the window
};

// The deployment settings' check at start: without a settings file the
// program cannot know its order server, so it says so in Turkish, with the
// places it looked, and false is returned (the program ends). Values of the
// file that were refused are shown as a warning; true then.
bool AyarlariDenetle(const DeploymentSettings& settings);
// The text of that message for a start without a settings file.
QString AyarDosyasiYokMesaji();

}  // namespace korvena
