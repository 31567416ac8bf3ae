// Prints this computer's machine identifier, as the program sends it at sign-in,
// so that a setup script can register the computer on the order server.
#include <QCoreApplication>
#include <QTextStream>

#include "client/server/deployment.h"
#include "client/server/utils.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const DeploymentSettings settings = DeploymentSettings::load();
  QTextStream err(stderr);
  for (const QString& problem : settings.problems) err << problem << '\n';

  const QString id = BilgisayarIdAl(settings.machineIdReplacement());
  if (id.isEmpty()) {
    err << "Bilgisayar kimliği alınamadı: disk seri numarası ve MAC adresi okunamıyor.\n";
    return 1;
  }
  QTextStream(stdout) << id << '\n';
  return 0;
}
