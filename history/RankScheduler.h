#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTime>
#include <QTimer>
#include <functional>

namespace history {

// The daily rank update. While an account is signed in, its update is due at the set time of
// day and starts as soon as no other long operation runs (busy() false). An account that signs
// in after that time on a day its update has not run is asked first (the missed update); a "no"
// counts as that day's update. An update runs at most once a day per account: the date of its
// last run is kept per account in a file of the working folder, written before the update
// starts, and a lock file beside it keeps a second client on the same folder from running it at
// the same time (the second then finds the date written). A kept date later than today (the
// clock was set back) means no run until the clock has passed it; one more than kMaxDaysAhead
// days ahead came from a clock that was wrong, and counts as today's run.
class RankScheduler : public QObject {
  Q_OBJECT
 public:
  using Clock = std::function<QDateTime()>;
  static constexpr int kTickMs = 15000;
  static constexpr int kMaxDaysAhead = 7;
  static QString defaultFileName() { return QStringLiteral("rank-schedule.txt"); }

  // file: the per-account dates (its lock file is file + ".lock"). clock: local time now.
  explicit RankScheduler(const QString& file, Clock clock = {}, QObject* parent = nullptr);

  // While an account is signed in, a time set that has already passed today is offered, as a
  // missed update is.
  void setSchedule(bool enabled, const QTime& at);
  // Whether a long operation runs now (the update then waits).
  void setBusy(std::function<bool()> busy) { busy_ = std::move(busy); }
  // Runs the rank update; returns when it has ended.
  void setRunner(std::function<void()> run) { run_ = std::move(run); }
  // Asks whether the missed update (due at `missed`) should run now: true for yes.
  void setOffer(std::function<bool(const QDateTime& missed)> offer) { offer_ = std::move(offer); }
  // Tells the user why the update did not start (its date could not be kept).
  void setFailureHandler(std::function<void(const QString&)> fail) { fail_ = std::move(fail); }

  // The signed-in account (lcode_disc); an update already due now is offered as missed.
  void signIn(const QString& account);
  void signOut();
  // Looks at the clock every kTickMs from now on.
  void start();

  // One look at the clock: runs (or offers) the update when it is due. True when it ran.
  bool tick();

  // When the next update is due (now when it waits for an operation to end); invalid when off
  // or nobody is signed in.
  QDateTime nextRun() const;
  // The status line's text: when the next update runs, or that it is off.
  QString statusText() const;
  // The account's last run as kept in the file; invalid when none.
  QDate lastRun(const QString& account) const;
  // Whether the scheduled update runs now.
  bool updating() const { return updating_; }

 signals:
  void statusChanged(const QString& text);
  // The scheduled update starts now (its date is kept).
  void runStarted();

 private:
  bool dueToday(const QDate& last, const QDateTime& now) const;
  // Writes the account's date, under the lock; false (and the user told) when it failed.
  bool keep(const QString& account, const QDate& day);
  void announce();

  QString file_;
  Clock clock_;
  bool enabled_ = false;
  QTime at_;
  QString account_;
  bool offerPending_ = false;
  QDate skipped_;  // a day not run in this sign-in: declined, or its date could not be kept
  bool running_ = false;
  bool updating_ = false;  // the update itself runs (inside tick)
  std::function<bool()> busy_;
  std::function<void()> run_;
  std::function<bool(const QDateTime&)> offer_;
  std::function<void(const QString&)> fail_;
  QTimer timer_;
  QString shown_;
};

}  // namespace history
