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
// Manager), waited for in a local event loop that takes no user input. A store that does not
// answer within the bound (a locked keyring with nobody to unlock it waits for ever) counts as
// absent for the rest of the run.
class KeychainSecretStore : public SecretStore {
 public:
  static constexpr int kBoundMs = 3000;
  explicit KeychainSecretStore(QString service = QStringLiteral("seo-client"),
                               int boundMs = kBoundMs);
  std::optional<QString> read(const QString& key) override;
  bool write(const QString& key, const QString& secret) override;
  void remove(const QString& key) override;

 private:
  bool settle(int result);  // false unless done; a time-out silences the store
  QString service_;
  int boundMs_;
  bool silent_ = false;
};

// The store the client uses: QtKeychain unless client.ini says keychain=false (then none).
std::unique_ptr<SecretStore> makeSecretStore(bool useKeychain);
