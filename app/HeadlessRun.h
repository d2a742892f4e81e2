#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class ClientApp;

// `seo-client --update-ranks`: the rank update with no window to look at, for a system timer.
// It signs in with the account remembered in set.dat, runs the same unattended update as the
// daily schedule (same rows, history and kept pages; verification pages are skipped), prints
// the summary and ends the program with one of the exit codes below. It refuses to run beside an
// open client of the same working folder (whose rank history it would share).
class HeadlessRun : public QObject {
  Q_OBJECT
 public:
  enum Exit {
    Done = 0,          // the update ran to its end (keywords not checked are named)
    SignInFailed = 1,  // the remembered account could not sign in
    NoAccount = 2,     // no account with a remembered password in set.dat
    ClientOpen = 3,    // a client runs on this working folder
    UpdateFailed = 4,  // the update ended early (a database error, stopped)
  };

  static bool requested(const QStringList& arguments);

  explicit HeadlessRun(ClientApp& client, QObject* parent = nullptr);
  ~HeadlessRun() override;

  // Runs from the event loop and ends the program.
  void start();
  // What was printed, in order (standard output and error).
  const QStringList& lines() const { return lines_; }

 private:
  void finish(int code, const QString& text);
  void runUpdate();

  ClientApp& client_;
  QStringList lines_;
  QStringList boxes_;
  bool signedIn_ = false;
  bool finished_ = false;
  struct Hooks;
  Hooks* previous_ = nullptr;
};
