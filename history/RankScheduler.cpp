#include "history/RankScheduler.h"

#include <QFile>
#include <QHash>
#include <QLockFile>
#include <QScopedValueRollback>

#include "common/FileSave.h"

namespace history {
namespace {

constexpr qint64 kMaxFileSize = 1024 * 1024;
const QString kDateFormat = QStringLiteral("yyyy-MM-dd");

// The file's lines "account<TAB>date"; false when it exists but could not be read whole.
bool readDates(const QString& path, QHash<QString, QDate>* dates) {
  QFile file(path);
  if (!file.exists()) return true;
  if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxFileSize) return false;
  const QByteArray bytes = file.readAll();
  if (bytes.size() != file.size()) return false;
  for (const QString& line : QString::fromUtf8(bytes).split(QLatin1Char('\n'))) {
    const QStringList parts = line.trimmed().split(QLatin1Char('\t'));
    if (parts.size() != 2) continue;
    const QDate d = QDate::fromString(parts[1], kDateFormat);
    if (d.isValid()) dates->insert(parts[0], d);
  }
  return true;
}

}  // namespace

RankScheduler::RankScheduler(const QString& file, Clock clock, QObject* parent)
    : QObject(parent), file_(file), clock_(std::move(clock)) {
  if (!clock_) clock_ = [] { return QDateTime::currentDateTime(); };
  timer_.setInterval(kTickMs);
  connect(&timer_, &QTimer::timeout, this, [this] { tick(); });
}

void RankScheduler::setSchedule(bool enabled, const QTime& at) {
  enabled_ = enabled && at.isValid();
  at_ = QTime(at.hour(), at.minute());
  // A time set to one already passed today does not start the update unasked: it is offered.
  if (!account_.isEmpty()) offerPending_ = enabled_ && dueToday(lastRun(account_), clock_());
  announce();
}

void RankScheduler::signIn(const QString& account) {
  account_ = account;
  skipped_ = {};
  offerPending_ = enabled_ && dueToday(lastRun(account), clock_());
  announce();
  // At once, but from the event loop: the sign-in's own handler has ended by then.
  QTimer::singleShot(0, this, [this] { tick(); });
}

void RankScheduler::signOut() {
  account_.clear();
  offerPending_ = false;
  announce();
}

void RankScheduler::start() {
  timer_.start();
}

QDate RankScheduler::lastRun(const QString& account) const {
  QHash<QString, QDate> dates;
  readDates(file_, &dates);
  return dates.value(account);
}

bool RankScheduler::dueToday(const QDate& last, const QDateTime& now) const {
  return enabled_ && now.time() >= at_ && (!last.isValid() || last < now.date()) &&
         skipped_ != now.date();
}

bool RankScheduler::keep(const QString& account, const QDate& day) {
  QHash<QString, QDate> dates;
  QString error;
  if (readDates(file_, &dates)) {
    dates.insert(account, day);
    QByteArray bytes;
    for (auto it = dates.cbegin(); it != dates.cend(); ++it)
      bytes += (it.key() + QLatin1Char('\t') + it.value().toString(kDateFormat)).toUtf8() + '\n';
    if (common::filesave::saveWholeFile(file_, bytes, &error)) return true;
  } else {
    error = QStringLiteral("文件 %1 无法读取").arg(file_);
  }
  if (fail_) fail_(QStringLiteral("定时排名更新未能开始：") + error);
  return false;
}

bool RankScheduler::tick() {
  if (running_) return false;
  const QScopedValueRollback<bool> running(running_, true);
  const QDateTime now = clock_();
  const QString account = account_;
  bool ran = false;
  if (enabled_ && !account.isEmpty()) {
    QLockFile lock(file_ + QStringLiteral(".lock"));
    lock.setStaleLockTime(0);  // held for a whole update; a dead holder is still noticed
    const QDate last = lastRun(account);
    if (last.isValid() && last > now.date().addDays(kMaxDaysAhead) && lock.tryLock(0)) {
      // The kept date came from a clock that was far ahead: from today on the days run again.
      keep(account, now.date());
    } else if (dueToday(last, now) && !(busy_ && busy_())) {
      const bool ask = offerPending_;
      offerPending_ = false;
      if (ask && offer_ && !offer_(QDateTime(now.date(), at_))) {
        skipped_ = now.date();
        if (lock.tryLock(0)) keep(account, now.date());
      } else if (lock.tryLock(0) && dueToday(lastRun(account), now)) {
        // Under the lock the date is read again: a second client may have run it meanwhile.
        if (keep(account, now.date())) {
          {
            // The line says so while it runs, not the time it was due at.
            const QScopedValueRollback<bool> updating(updating_, true);
            announce();
            emit runStarted();
            if (run_) run_();
          }
          ran = true;
        } else {
          skipped_ = now.date();  // told once; not tried again today
        }
      }
    }
  }
  announce();
  return ran;
}

QDateTime RankScheduler::nextRun() const {
  if (!enabled_ || account_.isEmpty()) return {};
  const QDateTime now = clock_();
  const QDate last = lastRun(account_);
  if (dueToday(last, now)) return now;
  const bool doneToday = last.isValid() && last >= now.date();
  if (!doneToday && now.time() < at_) return QDateTime(now.date(), at_);
  return QDateTime(now.date().addDays(1), at_);
}

QString RankScheduler::statusText() const {
  if (updating_) return QStringLiteral("定时排名更新正在进行");
  if (!enabled_) return QStringLiteral("定时排名更新：未开启");
  const QDateTime next = nextRun();
  if (!next.isValid()) return {};
  if (next <= clock_()) return QStringLiteral("定时排名更新：等待当前操作结束后开始");
  return QStringLiteral("下次定时排名更新：") + next.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

void RankScheduler::announce() {
  const QString text = statusText();
  if (text == shown_) return;
  shown_ = text;
  emit statusChanged(text);
}

}  // namespace history
