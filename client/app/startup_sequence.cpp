#include "client/app/startup_sequence.h"

#include <charconv>
#include <memory>
#include <stdexcept>

#include <QPointer>

#include "client/ui/async.h"
#include "client/ui/call.h"
#include "client/app/main_window.h"
#include "client/app/marquee.h"
#include "client/server/connection.h"
#include "client/server/proxim.h"
#include "client/ui/server_call.h"
#include "client/session/session.h"

namespace korvena {

QString kisaOndalik(double value) {
  char buffer[64];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  if (ec != std::errc()) return QString::number(value, 'g', 17);
  return QString::fromLatin1(buffer, int(end - buffer));
}

std::vector<Balon> BalonBasliklari(const Table& t, int row) {
  if (t.columnCount() < 5)
    throw std::runtime_error("Sekme sayıları okunamadı: sunucunun cevabında " + std::to_string(t.columnCount()) +
                             " sütun var, 5 bekleniyordu.");
  auto sayi = [&](int column) { return QString::number(toInt(t.value(row, column))); };
  return {
      {TabId::Sepet, sayi(0) + QStringLiteral("=Sepet")},
      {TabId::YeniStoklar, sayi(1) + QStringLiteral("=Yeni Stoklar")},
      {TabId::KampanyaliStoklar, sayi(2) + QStringLiteral("=Kampanyalı")},
      {TabId::Duyurular, sayi(3) + QStringLiteral("=Duyurular")},
      {TabId::Bakiyeler, kisaOndalik(toDouble(t.value(row, 4))) + QStringLiteral("=Bakiyeler")},
  };
}

// The worker's steps. They get the connection's description and a copy of the
// record by value and reach the window only through runOnUiThread, guarded
// by `self` (the sequence may be gone when the window closed meanwhile); once
// it is gone, `stop` ends the connection retries and the remaining steps.
struct StartupSequence::Steps {
  std::shared_ptr<const Connection> bagc;
  baglantiu::TSonucBilgisi bilgi;
  QPointer<StartupSequence> self;
  std::stop_token stop;

  void onWindow(const std::function<void(StartupSequence&)>& f) const {
    runOnUiThread([&] {
      if (self) f(*self);
    });
  }

  void AnaBilgiAl() const {
    onWindow([](StartupSequence& s) { s.window_.AnaBilgiAl(); });
  }

  void KayanYaziAl() const {
    std::string metin;
    {
      ServerCall call(*bagc, ServerCall::Message::Show, stop);
      if (!call) return;
      metin = call->KayanYaziGetir();
    }
    const QString yazi = QString::fromStdString(metin);
    onWindow([&](StartupSequence& s) {
      Marquee* kayanyazi = s.window_.kayanYazi();
      kayanyazi->stop();
      kayanyazi->clear();
      if (!yazi.trimmed().isEmpty()) kayanyazi->addItem(yazi, true);
      kayanyazi->start();
    });
  }

  void BannerREsimAl() const {
    ServerCall call(*bagc, ServerCall::Message::Show, stop);
    if (!call) return;
    try {
      std::int64_t size = 0;
      const Bytes resim = call->BannerResimVer(size);
      if (size != 0 && std::int64_t(resim.size()) == size) {
        const QByteArray gif(reinterpret_cast<const char*>(resim.data()), qsizetype(resim.size()));
        onWindow([&](StartupSequence& s) { s.window_.bannerYukle(gif); });
      }
    } catch (...) {
      // Silent by the start-up's rule: a banner that does not arrive leaves
      // the design picture, without a message.
    }
  }

  void AcilisReklamAdetAl() const {
    onWindow([](StartupSequence& s) { s._acilisadet = 0; });
    ServerCall call(*bagc, ServerCall::Message::Show, stop);
    if (!call) return;
    try {
      const int adet = std::max(0, call->AcilisReklamAdet());
      onWindow([adet](StartupSequence& s) {
        s._acilisadet = adet;
        s.window_.setTabCaption(TabId::Duyurular, countCaption(adet, QStringLiteral("Duyurular")));
      });
    } catch (...) {
      // Silent by the start-up's rule: a count that does not arrive shows no
      // opening screens, without a message.
      onWindow([](StartupSequence& s) { s._acilisadet = 0; });
    }
  }

  void BalonYaz() const {
    Table balonlar;
    {
      ServerCall call(*bagc, ServerCall::Message::Show, stop);
      if (!call) return;
      balonlar = call->BalonGetir(bilgi);
    }
    for (int row = 0; row < balonlar.rowCount(); ++row) {
      const std::vector<Balon> basliklar = BalonBasliklari(balonlar, row);
      onWindow([&](StartupSequence& s) {
        for (const Balon& b : basliklar) s.window_.setTabCaption(b.tab, b.caption);
      });
    }
  }
};

StartupSequence::StartupSequence(TForm1& window, Session& session, QObject* parent)
    : QObject(parent), window_(window), session_(session) {}

StartupSequence::~StartupSequence() = default;

void StartupSequence::start() {
  if (running_) return;
  running_ = true;
  Steps steps{std::shared_ptr<const Connection>(session_.baglanti().clone()), session_.bilgi(), this, {}};
  // A call error of the scrolling text or the badges ends the worker; the
  // opening screens still get their turn, then the error reaches the report.
  run(
      this,
      [steps = std::move(steps)](std::stop_token stop) mutable {
        steps.stop = stop;
        steps.AnaBilgiAl();
        for (void (Steps::*step)() const : {&Steps::KayanYaziAl, &Steps::BannerREsimAl, &Steps::AcilisReklamAdetAl,
                                            &Steps::BalonYaz}) {
          if (stop.stop_requested()) return;
          (steps.*step)();
        }
      },
      [this](CallResult<void> result) {
        running_ = false;
        AcilisReklamGoster();
        emit finished();
        result.showError();
      });
}

void StartupSequence::balonlariYenile() {
  auto steps = std::make_shared<Steps>(
      Steps{std::shared_ptr<const Connection>(session_.baglanti().clone()), session_.bilgi(), this});
  Async([steps] { steps->BalonYaz(); })->Await(this, [this] { emit balonlarYenilendi(); });
}

void StartupSequence::AcilisReklamGoster() {
  if (_acilisadet == 0 || !acilisEkranlari_) return;
  acilisEkranlari_();
}

}  // namespace korvena
