#pragma once

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

class ServiceDatabase;

// The sign-up window fregist. Thin: the work is startup::signup::run. It never reaches for the
// login window: app/ opens it with the login window's name and promoter code, and connects
// autoLoginRequested to the login window's login.
class SignUpWindow : public QWidget {
  Q_OBJECT
 public:
  explicit SignUpWindow(ServiceDatabase& db, QWidget* parent = nullptr);

  // Shows the window in front, not modal, with the login window's name box text and the
  // promoter code of the installation (the login window's lcodefrom).
  void openWith(const QString& loginName, const QString& promoterCode);

  QLineEdit* lname;
  QLineEdit* lpass;
  QLineEdit* lrepass;
  QLineEdit* lmail;
  QCheckBox* lautologin;
  QPushButton* llogin;
  QPushButton* lquit;

 signals:
  // After a successful sign-up with lautologin ticked: the user name and the normalised password
  // (not the digest) for the login window's boxes, then its login.
  void autoLoginRequested(const QString& userName, const QString& password);

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void signUp();

  ServiceDatabase& db_;
  QString promoterCode_;
};
