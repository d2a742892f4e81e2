#pragma once

#include <QString>
#include <QVector>
#include <functional>

#include "history/RankRecord.h"

namespace history {

// The client's own rank history, a SQLite file in the working folder (history.sqlite). It has a
// connection of its own, never the service's. Each write is one transaction in write-ahead-log
// mode, so a process killed in the middle leaves the file whole. The file is held exclusively
// while open: a second copy of the client finds it locked and goes on without history.
class HistoryStore : public VerdictSink {
 public:
  static constexpr int kSchemaVersion = 2;
  static QString defaultFileName() { return QStringLiteral("history.sqlite"); }

  enum class State { Closed, Open, Damaged, Newer, ReadOnly, Locked, Failed };

  explicit HistoryStore(const QString& path);
  ~HistoryStore() override;
  HistoryStore(const HistoryStore&) = delete;
  HistoryStore& operator=(const HistoryStore&) = delete;

  // Opens or creates the file and brings its schema up to date. False: errorMessage() says why
  // in one sentence for the user, and the store stays unusable.
  bool open();
  void close();
  bool isOpen() const { return state_ == State::Open; }
  State state() const { return state_; }
  QString errorMessage() const { return message_; }
  QString path() const { return path_; }

  // Appends one record in its own transaction; the time is now when the record has none.
  // A failed write closes the store and calls the failure handler once.
  void record(const RankRecord& record) override;
  // Appends many records in one transaction (seeding, imports).
  bool recordAll(const QVector<RankRecord>& records);
  // Called once with the user's message when a write fails after a successful open.
  void setFailureHandler(std::function<void(const QString&)> handler) {
    onFailure_ = std::move(handler);
  }

  // A keyword's records, oldest first: those stored under its id, and those of an upload that
  // was recorded before the keyword had an id (same keyword and target).
  QVector<RankRecord> recordsFor(const QString& account, qint64 keywordId, const QString& keyword,
                                 const QString& target) const;
  int recordCount() const;

 private:
  bool fail(State state, const QString& detail);
  State tryOpen(QString* detail);
  State createOrUpgrade(QString* detail);
  bool insert(const RankRecord& record, QString* error);
  bool writeAll(const QVector<RankRecord>& records, QString* error);
  void writeFailed(const QString& detail);

  QString path_;
  QString connection_;
  State state_ = State::Closed;
  QString message_;
  std::function<void(const QString&)> onFailure_;
};

}  // namespace history
