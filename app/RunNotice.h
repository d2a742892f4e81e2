#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QLabel;
class QSystemTrayIcon;
class QWidget;

// Tells the user how a run nobody watched ended, without a box: the status line always, the log,
// and the system tray's message where the desktop has a tray. The tray's icon also brings the
// window back when the client keeps running in the tray.
class RunNotice : public QObject {
  Q_OBJECT
 public:
  RunNotice(QLabel& statusLine, QWidget& window, QObject* parent = nullptr);
  ~RunNotice() override;

  // title: what ran; line: its outcome in one line; details: further lines for the tray message.
  void report(const QString& title, const QString& line, const QStringList& details = {});
  // Whether a tray exists now (none on a bare virtual display).
  static bool trayAvailable();
  // The tray icon shown, made on first use; null without a tray.
  QSystemTrayIcon* tray();
  // Tray messages shown so far.
  int messagesShown() const { return messages_; }

 signals:
  // The tray icon was clicked: the window should come back.
  void restoreRequested();

 private:
  QLabel& statusLine_;
  QWidget& window_;
  QSystemTrayIcon* tray_ = nullptr;
  int messages_ = 0;
};
