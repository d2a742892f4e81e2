#include "history/RetryQueue.h"

#include <QScopedValueRollback>

namespace history {

RetryQueue::RetryQueue(Clock clock, QObject* parent) : QObject(parent), clock_(std::move(clock)) {
  if (!clock_) clock_ = [] { return QDateTime::currentDateTime(); };
  timer_.setInterval(kTickMs);
  connect(&timer_, &QTimer::timeout, this, [this] { tick(); });
}

void RetryQueue::setRules(int intervalMinutes, int perDay) {
  intervalMinutes_ = qMax(1, intervalMinutes);
  perDay_ = qMax(0, perDay);
}

void RetryQueue::start() {
  timer_.start();
}

void RetryQueue::postpone(Entry& entry, const QDateTime& now) const {
  if (entry.day != now.date()) {
    entry.day = now.date();
    entry.tries = 0;
  }
  entry.due = now.addSecs(qint64(intervalMinutes_) * 60);
  if (entry.tries >= perDay_) entry.due = qMax(entry.due, QDateTime(now.date().addDays(1), {}));
}

void RetryQueue::record(const RankRecord& r) {
  if (next_) next_->record(r);
  note(r);
}

void RetryQueue::recordWithEvidence(const RankRecord& r, const EvidencePage& page) {
  if (next_) next_->recordWithEvidence(r, page);
  note(r);
}

bool RetryQueue::retrySoon(const QString& account, qint64 keywordId) {
  const auto it = entries_.find(Key{account, keywordId});
  if (it == entries_.end()) return false;
  it->due = clock_();
  // A retry the user asked for by clearing the page is not one of the day's own.
  if (it->day == it->due.date() && it->tries > 0) --it->tries;
  emit changed();
  QTimer::singleShot(0, this, [this] { tick(); });
  return true;
}

void RetryQueue::note(const RankRecord& r) {
  if (r.keywordId <= 0) return;
  const Key key{r.account, r.keywordId};
  if (r.outcome != Outcome::Unchecked) {
    if (entries_.remove(key) > 0) emit changed();
    return;
  }
  // Only the rank update's keywords are retried: an upload or change that could not check
  // wrote nothing, and the user repeats it.
  if (r.source != Source::RankUpdate) return;
  if (perDay_ == 0) {
    if (entries_.remove(key) > 0) emit changed();
    return;
  }
  postpone(entries_[key], clock_());
  emit changed();
}

bool RetryQueue::tick() {
  if (running_ || !run_ || !account_) return false;
  const QString account = account_();
  if (account.isEmpty()) return false;
  const QDateTime now = clock_();
  Key due;
  QDateTime earliest;
  for (auto it = entries_.cbegin(); it != entries_.cend(); ++it) {
    if (it.key().first != account || it.value().due > now) continue;
    if (!earliest.isValid() || it.value().due < earliest) {
      earliest = it.value().due;
      due = it.key();
    }
  }
  if (!earliest.isValid() || (busy_ && busy_())) return false;
  Entry& entry = entries_[due];
  if (entry.day != now.date()) {
    entry.day = now.date();
    entry.tries = 0;
  }
  if (entry.tries >= perDay_) {  // the rules changed: from the next day on
    postpone(entry, now);
    emit changed();
    return false;
  }
  ++entry.tries;
  const QScopedValueRollback<bool> running(running_, true);
  const Attempt attempt = run_(due.second);
  // The entry may have gone or moved meanwhile: the verdict passed through record().
  if (attempt == Attempt::Gone) {
    entries_.remove(due);
  } else if (attempt == Attempt::Again && entries_.contains(due)) {
    postpone(entries_[due], clock_());
  }
  emit changed();
  return true;
}

QDateTime RetryQueue::retryAt(const QString& account, qint64 keywordId) const {
  const auto it = entries_.constFind(Key{account, keywordId});
  return it == entries_.cend() ? QDateTime() : it->due;
}

int RetryQueue::triesToday(const QString& account, qint64 keywordId) const {
  const auto it = entries_.constFind(Key{account, keywordId});
  return it == entries_.cend() || it->day != clock_().date() ? 0 : it->tries;
}

QString RetryQueue::gridText(const QString& account, qint64 keywordId) const {
  const QDateTime at = retryAt(account, keywordId);
  if (!at.isValid()) return {};
  // With its date: after the day's last retry the next one is tomorrow's.
  return QStringLiteral("未能检查，%1 重试").arg(at.toString(QStringLiteral("yyyy-MM-dd HH:mm")));
}

}  // namespace history
