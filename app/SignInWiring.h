#pragma once

#include <memory>

#include "common/AccountContext.h"
#include "common/StopFlag.h"
#include "database/ServiceDatabase.h"

class Bootstrap;
class SecretStore;
class fload;

// The shared objects of the sign-in and the login window wired to them: the database with the
// bootstrap as its connector, the account context and the secret store. The main window hooks
// onto the login window's signals.
class SignInWiring {
 public:
  SignInWiring();
  ~SignInWiring();

  fload& loginWindow() { return *login_; }
  ServiceDatabase& database() { return db_; }
  AccountContext& account() { return account_; }
  StopFlag& stopFlag() { return stop_; }

 private:
  StopFlag stop_;
  ServiceDatabase db_{stop_};
  AccountContext account_;
  std::unique_ptr<SecretStore> secrets_;
  std::unique_ptr<fload> login_;
  std::unique_ptr<Bootstrap> bootstrap_;
};
