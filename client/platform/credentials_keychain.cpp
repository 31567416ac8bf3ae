// The desktop's credential store through QtKeychain: the Secret Service (GNOME
// Keyring, KWallet) on Linux, the Credential Manager on Windows (generic
// credentials, one per service and key, readable only by the signed-in user).
#include "client/platform/credentials.h"

#include <qt6keychain/keychain.h>

#include <QObject>
#include <QPointer>

namespace korvena::platform {

void readSecret(const QString& service, const QString& key, QObject* context,
                std::function<void(std::optional<QString>)> done) {
  auto* job = new QKeychain::ReadPasswordJob(service);
  job->setAutoDelete(true);
  job->setKey(key);
  QPointer<QObject> guard(context);
  QObject::connect(job, &QKeychain::Job::finished, context, [job, guard, done = std::move(done)] {
    if (!guard) return;
    if (job->error() == QKeychain::NoError)
      done(job->textData());
    else
      done(std::nullopt);
  });
  job->start();
}

void writeSecret(const QString& service, const QString& key, const QString& secret) {
  auto* job = new QKeychain::WritePasswordJob(service);
  job->setAutoDelete(true);
  job->setKey(key);
  job->setTextData(secret);
  job->start();
}

void deleteSecret(const QString& service, const QString& key) {
  auto* job = new QKeychain::DeletePasswordJob(service);
  job->setAutoDelete(true);
  job->setKey(key);
  job->start();
}

}  // namespace korvena::platform
