#pragma once

#include <QObject>

class QWidget;
class ServiceDatabase;

// Times one sign-in from the press without touching the composition: an application-wide event
// filter sees the login window's status panel hide with the connection open (the bootstrap's
// end), and the main window's show, exposure and first paint.
class SignInWatch : public QObject {
 public:
  SignInWatch(ServiceDatabase& db, QWidget& statusPanel, QWidget& mainWindow);

  // Marks the press; every figure is measured from here (-1 until seen).
  void press();
  double connectedMs = -1;
  double shownMs = -1;
  double exposedMs = -1;
  double paintedMs = -1;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  ServiceDatabase& db_;
  QWidget& statusPanel_;
  QWidget& main_;
  qint64 pressNs_ = 0;
};
