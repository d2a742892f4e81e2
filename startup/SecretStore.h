#pragma once

#include <QString>
#include <memory>
#include <optional>

// A place for the remembered password outside set.dat: the desktop's secret store.
class SecretStore {
 public:
  virtual ~SecretStore() = default;
  // Nothing when the store cannot be reached or holds no such entry.
  virtual std::optional<QString> read(const QString& key) = 0;
  // False when the store cannot be reached; the caller then keeps its own fallback.
  virtual bool write(const QString& key, const QString& secret) = 0;
  virtual void remove(const QString& key) = 0;
};

// The platform's store through QtKeychain (Secret Service, KWallet, Keychain, Credential
// Manager), waited for in a local event loop that takes no user input.
class KeychainSecretStore : public SecretStore {
 public:
  explicit KeychainSecretStore(QString service = QStringLiteral("seo-client"));
  std::optional<QString> read(const QString& key) override;
  bool write(const QString& key, const QString& secret) override;
  void remove(const QString& key) override;

 private:
  QString service_;
};

// The store the client uses: QtKeychain unless client.ini says keychain=false (then none).
std::unique_ptr<SecretStore> makeSecretStore(bool useKeychain);
