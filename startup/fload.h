#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

#include "common/AccountContext.h"
#include "common/ClientSettings.h"
#include "startup/BootstrapHost.h"
#include "startup/SavedSettings.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class SecretStore;
class ServiceDatabase;

// The login window. It signs in through the account login and lends the bootstrap its network
// line and status panel; the main window, the sign-up window and the program's end are wired
// by app/ to its signals.
class fload : public QWidget, public BootstrapHost {
  Q_OBJECT

 public:
  // folder: where set.dat and general.ini lie (the current directory in the client).
  fload(ServiceDatabase& db, AccountContext& account, SecretStore* secrets = nullptr,
        QString folder = QString(), const ClientSettings& settings = ClientSettings::current(),
        QWidget* parent = nullptr);
  ~fload() override;

  // Loads the service configuration at sign-in (sets the stop flag when it fails).
  void setConfigurationLoader(std::function<void()> loader) {
    loadConfiguration_ = std::move(loader);
  }
  // The password page address of the service configuration (may connect first).
  void setPasswordPageAddress(std::function<QString()> address) {
    passwordPage_ = std::move(address);
  }

  // The window's load: runs once, on the first showing (or when called before it).
  void load();
  void LoadSettings();
  // Pressing llogin: the input checks, then login().
  void tryLogin();
  void login();
  // Signs in by user name with the given password, whatever mode the window was left in.
  void signInAs(const QString& name, const QString& password);
  // The installation's promoter code as shown in lcodefrom.
  QString promoterCode() const;
  // Writes set.dat from the controls; false, with a message for the user in error, when it
  // could not (the old file stays).
  bool saveset(QString* error = nullptr);

  int networkLine() const override;
  StatusBox& statusPanel() override;

  QLineEdit* lname;
  QLineEdit* lpass;
  QComboBox* llogmade;
  QComboBox* lusenet;
  QCheckBox* lrememberpass;
  QLabel* lcodefrom;
  QLabel* ltimelast;
  QLabel* floadtxt;
  QPushButton* llogin;
  QPushButton* lquit;
  QPushButton* lupdate;
  QPushButton* lgetpass;

 signals:
  // The account is signed in: show the main window, bring it to the front and hide its status
  // panel. Emitted before the settings are saved and the login window hides.
  void signedIn();
  void signUpRequested(const QString& userName);
  // Esc: the program ends at once.
  void programEndRequested();

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void buildControls();
  void rereadPromoterCode();
  QString settingsFolder() const;

  class Panel;
  ServiceDatabase& db_;
  AccountContext& account_;
  SecretStore* secrets_;
  QString folder_;
  ClientSettings settings_;
  std::unique_ptr<Panel> panel_;
  std::function<void()> loadConfiguration_;
  std::function<QString()> passwordPage_;
  bool loaded_ = false;
};
