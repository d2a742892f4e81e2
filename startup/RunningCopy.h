#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

// One running copy per user: the copy that starts asks an earlier one to close through a local
// socket named after the program and the user (no window-title search on a Linux desktop).
class RunningCopy : public QObject {
  Q_OBJECT
 public:
  explicit RunningCopy(const QString& program, QObject* parent = nullptr);
  ~RunningCopy() override;

  static QString socketNameFor(const QString& program);

  // Asks a running copy to close; true when one answered. Waits at most timeoutMs.
  bool askRunningCopyToClose(int timeoutMs = 2000);
  // Listens so that a later copy can ask this one to close.
  bool listen();

 signals:
  // A later copy asked this one to close.
  void closeRequested();

 private:
  QString name_;
  QLocalServer* server_ = nullptr;
};
