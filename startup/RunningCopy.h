#pragma once

#include <QObject>
#include <QString>
#include <memory>

class QLocalServer;
class QLocalSocket;

// One running copy per user: the copy that starts asks an earlier one to close through a local
// socket named after the program and the user (no window-title search on a Linux desktop).
class RunningCopy : public QObject {
  Q_OBJECT
 public:
  explicit RunningCopy(const QString& program, QObject* parent = nullptr);
  ~RunningCopy() override;

  static QString socketNameFor(const QString& program);

  // Connects to a running copy and holds the line; true when one is there. Waits at most
  // timeoutMs.
  bool findRunningCopy(int timeoutMs = 2000);
  // Asks the running copy to close (on the line findRunningCopy() holds, else on a new one); true
  // when one was there. Waits at most timeoutMs for each step.
  bool askRunningCopyToClose(int timeoutMs = 2000);
  // Listens so that a later copy can ask this one to close.
  bool listen();

 signals:
  // A later copy asked this one to close.
  void closeRequested();

 private:
  QString name_;
  QLocalServer* server_ = nullptr;
  std::unique_ptr<QLocalSocket> peer_;
};
