#pragma once

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPair>
#include <QString>
#include <QTimer>
#include <functional>

#include "history/RankRecord.h"

namespace history {

// Keywords a rank update could not check, checked again later one by one: each after the
// interval since its last check, at most perDay times a calendar day (beyond that, from the
// next day on). It sits in front of the rank history (every verdict passes through it to
// `next`): a keyword that a rank update could not check is queued or its retry postponed, a
// keyword that any check observed leaves the queue. The retries run from the event loop when no
// long operation runs, for the signed-in account only; the queue is kept in memory for the run
// of the client.
class RetryQueue : public QObject, public VerdictSink {
  Q_OBJECT
 public:
  using Clock = std::function<QDateTime()>;
  static constexpr int kTickMs = 10000;

  // What a retry came to: a verdict (it reached record()), the keyword no longer takes part in
  // the rank update, or no verdict this time (stopped, a statement failed): asked again after
  // the interval.
  enum class Attempt { Checked, Gone, Again };

  explicit RetryQueue(Clock clock = {}, QObject* parent = nullptr);

  void setRules(int intervalMinutes, int perDay);
  void setNext(VerdictSink* next) { next_ = next; }
  void setBusy(std::function<bool()> busy) { busy_ = std::move(busy); }
  // The signed-in account's lcode_disc (empty: nobody).
  void setAccount(std::function<QString()> account) { account_ = std::move(account); }
  // Checks one keyword as the rank update would.
  void setRunner(std::function<Attempt(qint64 keywordId)> run) { run_ = std::move(run); }
  // Looks for a due retry every kTickMs from now on.
  void start();

  void record(const RankRecord& record) override;
  // The record and its page go on to `next` together; the queue itself only reads the verdict.
  void recordWithEvidence(const RankRecord& record, const EvidencePage& page) override;
  // The keyword is retried at the next turn (its verification page was cleared meanwhile); it
  // does not count against the day's tries. False when it is not queued.
  bool retrySoon(const QString& account, qint64 keywordId);

  // Runs the earliest due retry of the signed-in account, if any and nothing else runs. True
  // when one ran.
  bool tick();

  // When the keyword is retried next; invalid when it is not queued.
  QDateTime retryAt(const QString& account, qint64 keywordId) const;
  // Retries made today.
  int triesToday(const QString& account, qint64 keywordId) const;
  // grid1's text for the keyword: "未能检查，yyyy-MM-dd hh:mm 重试", or empty when it is not
  // queued.
  QString gridText(const QString& account, qint64 keywordId) const;
  int size() const { return int(entries_.size()); }

 signals:
  // A keyword joined or left the queue, or its retry time moved.
  void changed();

 private:
  using Key = QPair<QString, qint64>;
  struct Entry {
    QDateTime due;
    QDate day;  // the day `tries` counts
    int tries = 0;
  };
  // After a check that could not conclude: the next retry of the entry.
  void postpone(Entry& entry, const QDateTime& now) const;
  // What the queue learns from a verdict; the sink behind it has been handed the record already.
  void note(const RankRecord& record);

  Clock clock_;
  int intervalMinutes_ = 60;
  int perDay_ = 3;
  VerdictSink* next_ = nullptr;
  std::function<bool()> busy_;
  std::function<QString()> account_;
  std::function<Attempt(qint64)> run_;
  QHash<Key, Entry> entries_;
  bool running_ = false;
  QTimer timer_;
};

}  // namespace history
