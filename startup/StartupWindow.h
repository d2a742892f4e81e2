#pragma once

#include <QWidget>

#include "startup/RunningCopy.h"
#include "startup/RuntimeComponents.h"

// floadini: the program's first window, never seen. It asks a running copy to close, runs the
// component check once after an installation (marker "setdomain.ini"), then hands over to the
// login window through showLogin().
class StartupWindow : public QWidget {
  Q_OBJECT
 public:
  explicit StartupWindow(const QString& program, QWidget* parent = nullptr);

  // The start-up sequence; places are where the components are looked for (found for this build
  // only when the check runs).
  void load();
  void load(const ComponentPlaces& places);

 signals:
  void showLogin();
  // A later copy of the program asked this one to close.
  void closeRequested();

 private:
  void run(const ComponentPlaces* places);

  RunningCopy runningCopy_;
};
