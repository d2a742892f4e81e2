#pragma once

#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>
#include <optional>

#include "history/Evidence.h"
#include "history/KeywordTags.h"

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
  // The record, then in a transaction of its own the page it was judged from; the oldest pages
  // go beyond evidence_cap_mib (client.ini). A page that cannot be written is left out and
  // logged: the record stays, and the store stays open.
  void recordWithEvidence(const RankRecord& record, const EvidencePage& page) override;
  std::optional<EvidencePage> evidenceFor(qint64 recordId) const;
  qint64 evidenceBytes() const;
  // The keyword's competitors (at most kMaxCompetitors), and a new list for it. False when the
  // list could not be written; errorMessage() is not touched.
  QStringList competitors(const QString& account, qint64 keywordId) const;
  bool setCompetitors(const QString& account, qint64 keywordId, const QStringList& sites,
                      QString* error);
  // The same list for several keywords (a group, a target's keywords), in one transaction.
  bool setCompetitors(const QString& account, const QList<qint64>& keywordIds,
                      const QStringList& sites, QString* error);
  // Each keyword's competitors' ranks at its latest check that recorded any, by keyword id.
  QHash<qint64, QVector<SiteRank>> latestCompetitorRanks(const QString& account) const;
  // The account's keywords' groups and devices, by keyword id (none kept: desktop, no group), and
  // new tags for some of them in one transaction. False when they could not be written.
  QHash<qint64, KeywordTag> keywordTags(const QString& account) const;
  bool setKeywordTags(const QString& account, const QHash<qint64, KeywordTag>& tags,
                      QString* error);
  // The store's own connection, for what runs on the same file (tests, benchmarks).
  QString connectionName() const { return connection_; }
  // Appends many records in one transaction (seeding, imports).
  bool recordAll(const QVector<RankRecord>& records);
  // Called once with the user's message when a write fails after a successful open.
  void setFailureHandler(std::function<void(const QString&)> handler) {
    onFailure_ = std::move(handler);
  }

  // A keyword's records, oldest first: those stored under its id, and those of an upload that
  // was recorded before the keyword had an id (same keyword and target); each with its row id,
  // whether its page is kept, and its competitors' ranks.
  QVector<RankRecord> recordsFor(const QString& account, qint64 keywordId, const QString& keyword,
                                 const QString& target) const;
  int recordCount() const;
  // Every found and not-found record of the account, in time order: what the keyword grid's best
  // page and change are drawn from.
  QVector<RankRecord> observedRecords(const QString& account) const;

 private:
  bool fail(State state, const QString& detail);
  State tryOpen(QString* detail);
  State createOrUpgrade(QString* detail);
  bool insert(const RankRecord& record, QString* error, qint64* id = nullptr);
  bool writeAll(const QVector<RankRecord>& records, QString* error);
  void writeFailed(const QString& detail);

  QString path_;
  QString connection_;
  State state_ = State::Closed;
  QString message_;
  std::function<void(const QString&)> onFailure_;
};

}  // namespace history
