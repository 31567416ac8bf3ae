// The start-up sequence after the sign-in. On one worker, strictly in order:
// the header labels (AnaBilgiAl, on the user interface thread), the scrolling
// text (KayanYaziAl), the banner (BannerREsimAl), the opening screens' count
// (AcilisReklamAdetAl) and the tab badges (BalonYaz); then, on the user
// interface thread, the opening screens (AcilisReklamGoster).
//
// Each step that talks to the server opens its own clone of the main
// connection with BaglantiAc and its message, so an unreachable server shows
// up to four messages and leaves the header filled, no opening screens and
// plain captions. A call error of the scrolling text or the badges ends the
// worker (the later steps do not run); the opening screens still get their
// turn, then the error reaches the application's error report. The banner and
// the count swallow their own call errors. Every change to the window is made
// on the user interface thread while the worker waits.
#pragma once

#include <functional>
#include <vector>

#include <QObject>
#include <QString>

#include "client/ui/tab.h"

class TForm1;

namespace korvena {

class Session;
class Table;

// One badge caption of a BalonGetir row.
struct Balon {
  TabId tab;
  QString caption;
};
// The captions of one BalonGetir row, read by position: basket, new stock,
// campaign stock ("Kampanyalı"), announcements (integers) and balances (a
// floating-point value in its shortest decimal form). Throws
// std::runtime_error when the row has fewer than five columns.
std::vector<Balon> BalonBasliklari(const Table& t, int row);
// The shortest decimal form of a value: 3.0 gives "3", 2.5 gives "2.5".
QString kisaOndalik(double value);

class StartupSequence : public QObject {
  Q_OBJECT
 public:
  StartupSequence(TForm1& window, Session& session, QObject* parent = nullptr);
  ~StartupSequence() override;

  // Starts the sequence and returns at once (user interface thread).
  void start();
  bool running() const { return running_; }

  // The opening screens window and the action of its result; called by
  // AcilisReklamGoster when the server offered screens. None: nothing shown.
  void setAcilisEkranlari(std::function<void()> show) { acilisEkranlari_ = std::move(show); }
  // Number of opening screens the server offered (0 until the count arrived,
  // and after any failure of it).
  int acilisAdet() const { return _acilisadet; }

  // The user interface step after the worker: the opening screens, when any.
  void AcilisReklamGoster();

  // The tab badges (BalonYaz) alone, on a worker, for the account the record
  // holds now: after staff chose another account. Returns at once.
  void balonlariYenile();

 signals:
  // The whole sequence ended (after AcilisReklamGoster returned).
  void finished();
  // The badges of balonlariYenile were written (or their call failed).
  void balonlarYenilendi();

 private:
  struct Steps;
  TForm1& window_;
  Session& session_;
  std::function<void()> acilisEkranlari_;
  int _acilisadet = 0;
  bool running_ = false;
};

}  // namespace korvena
