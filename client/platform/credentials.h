// The desktop's credential store. Without a store (no session, locked, none
// installed) nothing is found and writes are dropped; the caller only loses
// the remembered secret.
#pragma once

#include <functional>
#include <optional>

#include <QString>

class QObject;

namespace korvena::platform {

// Looks the secret of `key` up under `service`; `done` runs on the thread of
// `context` (never after `context` is gone) with the secret, or none.
void readSecret(const QString& service, const QString& key, QObject* context,
                std::function<void(std::optional<QString>)> done);
// Stores the secret.
void writeSecret(const QString& service, const QString& key, const QString& secret);
// Forgets the secret.
void deleteSecret(const QString& service, const QString& key);

}  // namespace korvena::platform
