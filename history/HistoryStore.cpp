#include "history/HistoryStore.h"

#include <QAtomicInteger>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include "common/ClientSettings.h"
#include "common/Logging.h"
#include "database/SqlTransaction.h"
#include "history/Competitors.h"

namespace history {

namespace {

// Numbers each store's connection name; fetchAndAddRelaxed returns the value before the add, so
// the first store gets history-0 and the next history-1, and two stores in one process never share
// a Qt connection.
QAtomicInteger<quint64> connectionCounter;

// "unchecked" carries its reason after it; an older client reads any of them as unchecked.
QString outcomeCode(const RankRecord& r) {
  // The reason is consulted only for unchecked records; a found or not-found record maps to its
  // code whatever its reason field holds.
  switch (r.outcome) {
    case Outcome::Found:
      return QStringLiteral("found");
    case Outcome::NotFound:
      return QStringLiteral("not_found");
    case Outcome::Unchecked:
      break;
  }
  switch (r.reason) {
    case UncheckedReason::Verification:
      return QStringLiteral("unchecked_verification");
    case UncheckedReason::NotResultsPage:
      return QStringLiteral("unchecked_not_results");
    case UncheckedReason::NoAnswer:
      break;
  }
  // NoAnswer, and any reason value not named above, is stored as plain unchecked.
  return QStringLiteral("unchecked");
}

// Both unchecked_ codes, plain unchecked and any unknown text read as Unchecked; reasonFromCode
// recovers the reason separately from the same text.
Outcome outcomeFromCode(const QString& code) {
  if (code == QLatin1String("found")) return Outcome::Found;
  if (code == QLatin1String("not_found")) return Outcome::NotFound;
  return Outcome::Unchecked;
}

// Any code without a named reason, found and not_found included, gives NoAnswer, so a found record
// read back carries NoAnswer as its reason.
UncheckedReason reasonFromCode(const QString& code) {
  if (code == QLatin1String("unchecked_verification")) return UncheckedReason::Verification;
  if (code == QLatin1String("unchecked_not_results")) return UncheckedReason::NotResultsPage;
  return UncheckedReason::NoAnswer;
}

// SQLite's primary result codes, as the driver reports them in nativeErrorCode().
bool isBusy(const QSqlError& e) {
  // An empty or non-numeric native code converts to 0, so the text match is the fallback when the
  // driver gives no code; 5 and 6 are SQLITE_BUSY and SQLITE_LOCKED.
  const int code = e.nativeErrorCode().toInt();
  return code == 5 || code == 6 || e.text().contains(QLatin1String("locked"));
}
bool isNotADatabase(const QSqlError& e) {
  const int code = e.nativeErrorCode().toInt();
  // 26 is SQLITE_NOTADB and 11 is SQLITE_CORRUPT; the texts catch the same errors when no code
  // comes with them.
  return code == 26 || code == 11 || e.text().contains(QLatin1String("not a database")) ||
         e.text().contains(QLatin1String("malformed"));
}
bool isReadOnly(const QSqlError& e) {
  // 8 is SQLITE_READONLY.
  return e.nativeErrorCode().toInt() == 8 || e.text().contains(QLatin1String("readonly"));
}

QString stateMessage(HistoryStore::State state, const QString& name) {
  // Every message ends with the same tail; a state not named below, Failed included, gets the
  // generic cannot-open sentence.
  const QString tail = QStringLiteral("，本次运行不记录排名历史。");
  switch (state) {
    case HistoryStore::State::Damaged:
      return QStringLiteral("排名历史文件 %1 已损坏或不是排名历史文件").arg(name) + tail;
    case HistoryStore::State::Newer:
      return QStringLiteral("排名历史文件 %1 由较新版本的客户端创建").arg(name) + tail;
    case HistoryStore::State::ReadOnly:
      return QStringLiteral("排名历史文件 %1 是只读的").arg(name) + tail;
    case HistoryStore::State::Locked:
      return QStringLiteral("排名历史文件 %1 正被另一个客户端使用").arg(name) + tail;
    default:
      break;
  }
  return QStringLiteral("排名历史文件 %1 无法打开").arg(name) + tail;
}

// The columns every read of records selects, in this order.
const QString kRecordColumns = QStringLiteral(
    "time, keyword_id, keyword, target, engine, outcome, page, source, id, "
    "EXISTS (SELECT 1 FROM evidence_page e WHERE e.record_id = rank_record.id), place, overall, "
    "device");

// Reads one row by column position, so the indexes here must follow the order of kRecordColumns;
// the account is not selected and comes from the caller.
RankRecord recordFrom(const QSqlQuery& q, const QString& account) {
  RankRecord r;
  // Parses the UTC ISO text that insert() writes; text that cannot be parsed leaves an invalid
  // time.
  r.time = QDateTime::fromString(q.value(0).toString(), Qt::ISODateWithMs);
  r.account = account;
  r.keywordId = q.value(1).toLongLong();
  r.keyword = q.value(2).toString();
  r.target = q.value(3).toString();
  r.engine = q.value(4).toString();
  r.outcome = outcomeFromCode(q.value(5).toString());
  // Both fields come from the one outcome column; for example, unchecked_verification gives
  // Unchecked with Verification.
  r.reason = reasonFromCode(q.value(5).toString());
  r.page = q.value(6).toInt();
  // A stored source outside 0..2 is clamped to the nearer end, so 5 reads as 2 and a negative
  // value reads as 0.
  r.source = static_cast<Source>(qBound(0, q.value(7).toInt(), 2));
  r.id = q.value(8).toLongLong();
  // Column 9 is the EXISTS subquery, which is 1 when the evidence table holds a page for this row.
  r.hasEvidence = q.value(9).toBool();
  // A NULL place or overall, stored when unknown, reads as 0.
  r.place = q.value(10).toInt();
  r.overall = q.value(11).toInt();
  // Only 1 means mobile; 0, NULL and any other value read as desktop.
  r.device = q.value(12).toInt() == 1 ? Device::Mobile : Device::Desktop;
  return r;
}

}  // namespace

HistoryStore::HistoryStore(const QString& path)
    : path_(path),
      connection_(QStringLiteral("history-%1").arg(connectionCounter.fetchAndAddRelaxed(1))) {}

HistoryStore::~HistoryStore() {
  close();
}

void HistoryStore::close() {
  if (QSqlDatabase::contains(connection_)) {
    {
      // The handle lives in its own scope so it is destroyed before removeDatabase; Qt warns when
      // a connection is removed while a QSqlDatabase copy of it still exists.
      QSqlDatabase db = QSqlDatabase::database(connection_, false);
      db.close();
    }
    QSqlDatabase::removeDatabase(connection_);
  }
  // A failure state set by fail() or writeFailed() survives the close, so state() still reports
  // why the store is unusable.
  if (state_ == State::Open) state_ = State::Closed;
}

// Closes first so no half-set-up connection remains; only Failed appends the driver's detail, in
// full-width parentheses, because the other states' sentences already name the cause.
bool HistoryStore::fail(State state, const QString& detail) {
  close();
  state_ = state;
  message_ = stateMessage(state, QFileInfo(path_).fileName());
  if (state == State::Failed && !detail.isEmpty())
    message_ += QStringLiteral("（") + detail + QStringLiteral("）");
  return false;
}

bool HistoryStore::open() {
  // Dropping any earlier connection and message lets open() be called again on the same store, for
  // example after a Locked result once the other client has exited.
  close();
  message_.clear();
  QString detail;
  const State state = tryOpen(&detail);
  if (state != State::Open) return fail(state, detail);
  state_ = State::Open;
  return true;
}

HistoryStore::State HistoryStore::tryOpen(QString* detail) {
  QFileInfo info(path_);
  if (info.exists()) {
    // Honour a file the user made read-only, even where the process could write it anyway.
    if (!(info.permissions() & QFileDevice::WriteOwner)) return State::ReadOnly;
    QFile file(path_);
    if (!file.open(QIODevice::ReadOnly)) {
      *detail = file.errorString();
      return State::Failed;
    }
    const QByteArray head = file.read(16);
    // The first 16 bytes must be SQLite's header string, including its closing NUL; an empty file
    // passes so SQLite can create the database in it, while a shorter or different start is
    // Damaged before SQLite ever opens it.
    if (!head.isEmpty() && head != QByteArray("SQLite format 3\0", 16)) return State::Damaged;
  }

  QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection_);
  db.setDatabaseName(path_);
  // Waits up to 1500 ms for another connection's lock before an operation fails as busy, which
  // isBusy then maps to Locked.
  db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=1500"));
  if (!db.open()) {
    *detail = db.lastError().text();
    return State::Failed;
  }

  QSqlQuery q(db);
  // A database of some other program (tables, but none of ours marked by a version) is not
  // taken over: it is refused before anything, even its journal mode, is changed in it. A
  // query that fails here is left to the checks below to name.
  if (q.exec(QStringLiteral("PRAGMA user_version")) && q.next() && q.value(0).toInt() == 0 &&
      q.exec(QStringLiteral("SELECT count(*) FROM sqlite_master")) && q.next() &&
      q.value(0).toInt() > 0)
    return State::Damaged;
  q.finish();
  // Exclusive locking: the first write keeps the file to this process until it closes, and
  // the write-ahead log then needs no shared memory. With the log, synchronous=NORMAL keeps
  // every committed record through a killed process; only a power cut may lose the last ones.
  const QStringList pragmas{
      QStringLiteral("PRAGMA locking_mode=EXCLUSIVE"), QStringLiteral("PRAGMA journal_mode=WAL"),
      QStringLiteral("PRAGMA synchronous=NORMAL"), QStringLiteral("PRAGMA quick_check(1)")};
  // The order matters: exclusive locking is set before the switch to write-ahead logging, and
  // quick_check runs last on the configured connection.
  for (const QString& pragma : pragmas) {
    if (!q.exec(pragma)) {
      const QSqlError e = q.lastError();
      // A failure is classified as busy first, then not-a-database, then read-only; only an
      // unrecognised error keeps its text for the message.
      if (isBusy(e)) return State::Locked;
      if (isNotADatabase(e)) return State::Damaged;
      if (isReadOnly(e)) return State::ReadOnly;
      *detail = e.text();
      return State::Failed;
    }
    // quick_check(1) returns at most one row, the text ok when no problem is found; no row or any
    // other text marks the file Damaged.
    if (pragma.contains(QLatin1String("quick_check")) &&
        (!q.next() || q.value(0).toString() != QLatin1String("ok")))
      return State::Damaged;
  }
  q.finish();
  return createOrUpgrade(detail);
}

// Runs every schema step inside one BEGIN IMMEDIATE transaction, so a file is either brought fully
// to kSchemaVersion with its side tables and columns or left as it was; each failure rolls back
// before returning its state.
HistoryStore::State HistoryStore::createOrUpgrade(QString* detail) {
  QSqlDatabase db = QSqlDatabase::database(connection_, false);
  QSqlQuery q(db);
  // Taking the write lock here holds the file for this process from now on.
  if (!q.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
    const QSqlError e = q.lastError();
    if (isBusy(e)) return State::Locked;
    if (isReadOnly(e)) return State::ReadOnly;
    *detail = e.text();
    return State::Failed;
  }
  // Rolls back on a fresh query, leaving q's error untouched, and records why for the caller; the
  // returned state becomes the store's state.
  auto rollback = [&](State state, const QString& why) {
    QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
    *detail = why;
    return state;
  };
  if (!q.exec(QStringLiteral("PRAGMA user_version")) || !q.next())
    return rollback(State::Damaged, QString());
  const int version = q.value(0).toInt();
  // A file from a newer client is left untouched, because this code cannot know its later schema.
  if (version > kSchemaVersion) return rollback(State::Newer, QString());

  QStringList steps;
  // Steps accumulate by version: a new file (0) gets the table, the version 2 column and indexes,
  // and the version mark; a version 1 file gets only the version 2 steps and the mark; a version 2
  // file gets none of these.
  if (version < 1) {
    steps << QStringLiteral(
        "CREATE TABLE rank_record (id INTEGER PRIMARY KEY, time TEXT NOT NULL, "
        "account TEXT NOT NULL, keyword_id INTEGER NOT NULL, keyword TEXT NOT NULL, "
        "target TEXT NOT NULL, engine TEXT NOT NULL, outcome TEXT NOT NULL, page INTEGER)");
  }
  if (version < 2) {
    // Version 2: where a record was made, and an index for a keyword's records in time order.
    steps << QStringLiteral("ALTER TABLE rank_record ADD COLUMN source INTEGER NOT NULL DEFAULT 0")
          << QStringLiteral(
                 "CREATE INDEX rank_record_keyword ON rank_record (account, keyword_id, time)")
          << QStringLiteral(
                 "CREATE INDEX rank_record_text ON rank_record (account, keyword, target)");
  }
  if (version < kSchemaVersion)
    steps << QStringLiteral("PRAGMA user_version=%1").arg(kSchemaVersion);
  // Tables beside the records are made when missing, without a new version: an older client
  // still opens the file and never reads them.
  steps << evidenceSchema() << competitorSchema() << keywordTagSchema();
  // The side-table schemas run on every open, so each of them must succeed on a file that already
  // has its tables.
  for (const QString& step : steps) {
    if (!q.exec(step)) {
      const QSqlError e = q.lastError();
      // A failing step is ReadOnly or else Damaged; no error text is kept.
      return rollback(isReadOnly(e) ? State::ReadOnly : State::Damaged, QString());
    }
  }
  // The places on the page and overall, of the target and of the competitors: columns an older
  // client neither names nor reads.
  for (const QString& table : {QStringLiteral("rank_record"), QStringLiteral("competitor_rank")}) {
    QStringList present;
    if (!q.exec(QStringLiteral("PRAGMA table_info(%1)").arg(table)))
      return rollback(State::Damaged, QString());
    while (q.next()) present << q.value(1).toString();
    for (const QString& column : {QStringLiteral("place"), QStringLiteral("overall")}) {
      if (present.contains(column)) continue;
      if (!q.exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 INTEGER").arg(table, column))) {
        const QSqlError e = q.lastError();
        return rollback(isReadOnly(e) ? State::ReadOnly : State::Damaged, QString());
      }
    }
  }
  // The device a check was made for (1: a phone); an older file's records are all desktop's.
  if (!q.exec(QStringLiteral("PRAGMA table_info(rank_record)")))
    return rollback(State::Damaged, QString());
  bool hasDevice = false;
  while (q.next()) hasDevice = hasDevice || q.value(1).toString() == u"device";
  if (!hasDevice && !q.exec(QStringLiteral(
                        "ALTER TABLE rank_record ADD COLUMN device INTEGER NOT NULL DEFAULT 0"))) {
    const QSqlError e = q.lastError();
    return rollback(isReadOnly(e) ? State::ReadOnly : State::Damaged, QString());
  }
  if (!q.exec(QStringLiteral("COMMIT"))) {
    const QSqlError e = q.lastError();
    // A failed commit keeps the driver's text for the message and is Failed unless the file is
    // read-only.
    return rollback(isReadOnly(e) ? State::ReadOnly : State::Failed, e.text());
  }
  return State::Open;
}

// Adds one row on the store's connection without a transaction of its own; callers wrap it so that
// the record and its competitors' ranks are written in the same transaction.
bool HistoryStore::insert(const RankRecord& r, QString* error, qint64* id) {
  QSqlQuery q(QSqlDatabase::database(connection_, false));
  q.prepare(QStringLiteral(
      "INSERT INTO rank_record (time, account, keyword_id, keyword, target, engine, outcome, "
      "page, source, place, overall, device) VALUES (:time, :account, :keyword_id, :keyword, "
      ":target, :engine, :outcome, :page, :source, :place, :overall, :device)"));
  const QDateTime time = r.time.isValid() ? r.time : QDateTime::currentDateTimeUtc();
  // Stored as UTC ISO text with milliseconds, so every value has the same form and ordering by the
  // text, as the reads do, is ordering by time.
  q.bindValue(QStringLiteral(":time"), time.toUTC().toString(Qt::ISODateWithMs));
  q.bindValue(QStringLiteral(":account"), r.account);
  q.bindValue(QStringLiteral(":keyword_id"), r.keywordId);
  q.bindValue(QStringLiteral(":keyword"), r.keyword);
  q.bindValue(QStringLiteral(":target"), r.target);
  q.bindValue(QStringLiteral(":engine"), r.engine);
  q.bindValue(QStringLiteral(":outcome"), outcomeCode(r));
  // A page is kept only for a found record; any other outcome stores NULL whatever r.page holds.
  q.bindValue(QStringLiteral(":page"),
              r.outcome == Outcome::Found ? QVariant(r.page) : QVariant(QMetaType(QMetaType::Int)));
  q.bindValue(QStringLiteral(":source"), static_cast<int>(r.source));
  // Place and overall are kept only for a found record and only when positive; for example, a
  // found record with place 0 stores NULL, which reads back as 0.
  const auto known = [&r](int value) {
    return r.outcome == Outcome::Found && value > 0 ? QVariant(value)
                                                    : QVariant(QMetaType(QMetaType::Int));
  };
  q.bindValue(QStringLiteral(":place"), known(r.place));
  q.bindValue(QStringLiteral(":overall"), known(r.overall));
  q.bindValue(QStringLiteral(":device"), r.device == Device::Mobile ? 1 : 0);
  if (!q.exec()) {
    *error = q.lastError().text();
    return false;
  }
  // The new row id links the competitors' ranks to this record and is handed to the caller for its
  // evidence page.
  const qint64 rowId = q.lastInsertId().toLongLong();
  if (id) *id = rowId;
  // With no competitors, the insert alone decides the result.
  return r.competitors.isEmpty() ||
         insertSiteRanks(QSqlDatabase::database(connection_, false), rowId, r.competitors, error);
}

// Closing makes isOpen() false, so later record calls return at once and the handler fires only
// once per open.
void HistoryStore::writeFailed(const QString& detail) {
  close();
  state_ = State::Failed;
  message_ = QStringLiteral("排名历史无法写入，本次运行不再记录排名历史：") + detail;
  if (onFailure_) onFailure_(message_);
}

void HistoryStore::record(const RankRecord& r) {
  // A single record goes through the batch path, so it gets the same transaction and failure
  // handling.
  recordAll({r});
}

// Inserts every record in one transaction and returns false at the first failed insert, before the
// commit, with that insert's error text.
bool HistoryStore::writeAll(const QVector<RankRecord>& records, QString* error) {
  QSqlDatabase db = QSqlDatabase::database(connection_, false);
  SqlTransaction transaction(db);
  if (!transaction.begun()) {
    *error = db.lastError().text();
    return false;
  }
  for (const RankRecord& r : records)
    if (!insert(r, error)) return false;
  if (!transaction.commit()) {
    *error = db.lastError().text();
    return false;
  }
  return true;
}

void HistoryStore::recordWithEvidence(const RankRecord& r, const EvidencePage& page) {
  if (!isOpen()) return;
  QSqlDatabase db = QSqlDatabase::database(connection_, false);
  QString error;
  qint64 id = 0;
  {
    SqlTransaction transaction(db);
    // The record's transaction is committed before its page is written, so a page that fails to be
    // kept never takes the record with it.
    if (!transaction.begun() || !insert(r, &error, &id) || !transaction.commit()) {
      // error is empty when the begin or the commit failed rather than the insert, so the
      // connection's last error is used instead.
      writeFailed(error.isEmpty() ? db.lastError().text() : error);
      return;
    }
  }
  // A negative setting counts as 0; for example, 64 MiB gives a total cap of 67108864 bytes.
  const qint64 cap =
      qMax<qint64>(0, ClientSettings::current().evidenceCapMib()) * qint64(1024 * 1024);
  // writeEvidence runs its own transaction on the same connection, after the record's transaction
  // has closed.
  if (!writeEvidence(db, id, page, cap, &error))
    qCWarning(lcWalker).noquote() << "results page not kept:" << page.address << error;
}

std::optional<EvidencePage> HistoryStore::evidenceFor(qint64 recordId) const {
  // The connection exists only while Open, so each reader checks state first and otherwise returns
  // nullopt, 0 or an empty result.
  if (state_ != State::Open) return std::nullopt;
  return readEvidence(QSqlDatabase::database(connection_, false), recordId);
}

qint64 HistoryStore::evidenceBytes() const {
  if (state_ != State::Open) return 0;
  return history::evidenceBytes(QSqlDatabase::database(connection_, false));
}

QStringList HistoryStore::competitors(const QString& account, qint64 keywordId) const {
  if (state_ != State::Open) return {};
  return readCompetitors(QSqlDatabase::database(connection_, false), account, keywordId);
}

bool HistoryStore::setCompetitors(const QString& account, qint64 keywordId,
                                  const QStringList& sites, QString* error) {
  // When the store is not open, its message becomes the error; that message is empty after a plain
  // close() with no failure.
  if (state_ != State::Open) {
    *error = message_;
    return false;
  }
  // The single id is wrapped in a list and passed to the overload, which checks state again.
  return setCompetitors(account, QList<qint64>{keywordId}, sites, error);
}

bool HistoryStore::setCompetitors(const QString& account, const QList<qint64>& keywordIds,
                                  const QStringList& sites, QString* error) {
  if (state_ != State::Open) {
    *error = message_;
    return false;
  }
  return writeCompetitors(QSqlDatabase::database(connection_, false), account, keywordIds, sites,
                          error);
}

QHash<qint64, QVector<SiteRank>> HistoryStore::latestCompetitorRanks(const QString& account) const {
  if (state_ != State::Open) return {};
  return readLatestSiteRanks(QSqlDatabase::database(connection_, false), account);
}

QHash<qint64, KeywordTag> HistoryStore::keywordTags(const QString& account) const {
  if (state_ != State::Open) return {};
  return readKeywordTags(QSqlDatabase::database(connection_, false), account);
}

bool HistoryStore::setKeywordTags(const QString& account, const QHash<qint64, KeywordTag>& tags,
                                  QString* error) {
  if (state_ != State::Open) {
    *error = message_;
    return false;
  }
  return writeKeywordTags(QSqlDatabase::database(connection_, false), account, tags, error);
}

// Returns false without calling the handler when the store is not open; a failed batch closes the
// store through writeFailed.
bool HistoryStore::recordAll(const QVector<RankRecord>& records) {
  if (!isOpen()) return false;
  QString error;
  if (writeAll(records, &error)) return true;
  writeFailed(error);
  return false;
}

QVector<RankRecord> HistoryStore::recordsFor(const QString& account, qint64 keywordId,
                                             const QString& keyword, const QString& target) const {
  QVector<RankRecord> out;
  if (state_ != State::Open) return out;
  QSqlQuery q(QSqlDatabase::database(connection_, false));
  q.setForwardOnly(true);
  // Two selects are joined by UNION ALL: rows under the keyword's id, and rows with keyword_id 0
  // that match the keyword and target text. ORDER BY 1 sorts the union by its first column, the
  // time text, so both sets interleave oldest first.
  q.prepare(
      QStringLiteral("SELECT %1 FROM rank_record WHERE account = :account AND keyword_id = :id "
                     "UNION ALL "
                     "SELECT %1 FROM rank_record WHERE account = :account2 AND "
                     "keyword_id = 0 AND keyword = :keyword AND target = :target ORDER BY 1")
          .arg(kRecordColumns));
  // The account is bound under two names, one for each half of the union.
  q.bindValue(QStringLiteral(":account"), account);
  q.bindValue(QStringLiteral(":id"), keywordId);
  q.bindValue(QStringLiteral(":account2"), account);
  q.bindValue(QStringLiteral(":keyword"), keyword);
  q.bindValue(QStringLiteral(":target"), target);
  // A failed query returns an empty list, which cannot be told apart from a keyword without
  // records.
  if (!q.exec()) return out;
  while (q.next()) out.append(recordFrom(q, account));
  // Finishes the read before readSiteRanks queries the same connection.
  q.finish();
  const auto ranks = readSiteRanks(QSqlDatabase::database(connection_, false), account, keywordId);
  // Ranks come back by record id; a record without an entry gets an empty list from value().
  if (!ranks.isEmpty())
    for (RankRecord& r : out) r.competitors = ranks.value(r.id);
  return out;
}

QVector<RankRecord> HistoryStore::observedRecords(const QString& account) const {
  QVector<RankRecord> out;
  if (state_ != State::Open) return out;
  QSqlQuery q(QSqlDatabase::database(connection_, false));
  q.setForwardOnly(true);
  // The IN list leaves out unchecked rows of every reason, and ordering by time text is
  // chronological because insert stores uniform UTC text.
  q.prepare(QStringLiteral("SELECT %1 FROM rank_record WHERE account = :account AND "
                           "outcome IN ('found', 'not_found') ORDER BY time")
                .arg(kRecordColumns));
  q.bindValue(QStringLiteral(":account"), account);
  if (!q.exec()) return out;
  while (q.next()) out.append(recordFrom(q, account));
  return out;
}

int HistoryStore::recordCount() const {
  if (state_ != State::Open) return 0;
  QSqlQuery q(QSqlDatabase::database(connection_, false));
  // A failed count returns 0, the same as an empty table.
  if (!q.exec(QStringLiteral("SELECT COUNT(*) FROM rank_record")) || !q.next()) return 0;
  return q.value(0).toInt();
}

}  // namespace history
