#include "history/Evidence.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include "database/SqlTransaction.h"

namespace history {

namespace {
constexpr int kCutTries = 4;
}  // namespace

PackedEvidence packEvidence(const EvidencePage& page, qint64 cap) {
  PackedEvidence out;
  const bool readShort = page.pageChars > page.html.size();
  QString html = page.html;
  for (int attempt = 0; attempt < kCutTries && !html.isEmpty(); ++attempt) {
    out.data = qCompress(html.toUtf8());
    if (out.data.size() <= cap) {
      out.kept = readShort || attempt > 0 ? EvidencePage::Kept::Cut : EvidencePage::Kept::Whole;
      return out;
    }
    // Keep the start that should fit, judged from how well this much compressed, with room.
    html.truncate(int(double(html.size()) * double(cap) / double(out.data.size()) * 0.9));
  }
  return {QByteArray(), EvidencePage::Kept::TooLarge};
}

QString unpackEvidence(const QByteArray& data) {
  return data.isEmpty() ? QString() : QString::fromUtf8(qUncompress(data));
}

QStringList evidenceSchema() {
  return {
      QStringLiteral("CREATE TABLE IF NOT EXISTS evidence_page (id INTEGER PRIMARY KEY, "
                     "record_id INTEGER NOT NULL, time TEXT NOT NULL, address TEXT NOT NULL, "
                     "kept INTEGER NOT NULL, page_chars INTEGER NOT NULL, size INTEGER NOT NULL, "
                     "html BLOB)"),
      QStringLiteral("CREATE INDEX IF NOT EXISTS evidence_page_record ON evidence_page "
                     "(record_id)")};
}

qint64 evidenceBytes(const QSqlDatabase& db) {
  QSqlQuery q(db);
  if (!q.exec(QStringLiteral("SELECT COALESCE(SUM(size), 0) FROM evidence_page")) || !q.next())
    return 0;
  return q.value(0).toLongLong();
}

namespace {

// Removes the oldest pages until the rest fit in the cap.
bool trimToCap(const QSqlDatabase& db, qint64 cap, QString* error) {
  qint64 over = evidenceBytes(db) - cap;
  if (over <= 0) return true;
  QSqlQuery q(db);
  q.setForwardOnly(true);
  if (!q.exec(QStringLiteral("SELECT id, size FROM evidence_page ORDER BY id"))) {
    *error = q.lastError().text();
    return false;
  }
  qint64 last = 0;
  while (over > 0 && q.next()) {
    last = q.value(0).toLongLong();
    over -= q.value(1).toLongLong();
  }
  q.finish();
  QSqlQuery del(db);
  del.prepare(QStringLiteral("DELETE FROM evidence_page WHERE id <= :last"));
  del.bindValue(QStringLiteral(":last"), last);
  if (del.exec()) return true;
  *error = del.lastError().text();
  return false;
}

}  // namespace

bool writeEvidence(const QSqlDatabase& db, qint64 recordId, const EvidencePage& page,
                   qint64 totalCap, QString* error) {
  if (totalCap <= 0) return true;  // no pages kept at all
  const PackedEvidence packed = packEvidence(page, qMin(kEvidencePageCap, totalCap));
  SqlTransaction transaction(db);
  if (!transaction.begun()) {
    *error = db.lastError().text();
    return false;
  }
  QSqlQuery q(db);
  q.prepare(QStringLiteral(
      "INSERT INTO evidence_page (record_id, time, address, kept, page_chars, size, html) "
      "VALUES (:record, :time, :address, :kept, :chars, :size, :html)"));
  const QDateTime time = page.time.isValid() ? page.time : QDateTime::currentDateTimeUtc();
  q.bindValue(QStringLiteral(":record"), recordId);
  q.bindValue(QStringLiteral(":time"), time.toUTC().toString(Qt::ISODateWithMs));
  q.bindValue(QStringLiteral(":address"), page.address);
  q.bindValue(QStringLiteral(":kept"), static_cast<int>(packed.kept));
  q.bindValue(QStringLiteral(":chars"), page.pageChars);
  q.bindValue(QStringLiteral(":size"), qint64(packed.data.size()));
  q.bindValue(QStringLiteral(":html"), packed.data);
  if (!q.exec()) {
    *error = q.lastError().text();
    return false;
  }
  if (!trimToCap(db, totalCap, error)) return false;
  if (!transaction.commit()) {
    *error = db.lastError().text();
    return false;
  }
  return true;
}

std::optional<EvidencePage> readEvidence(const QSqlDatabase& db, qint64 recordId) {
  QSqlQuery q(db);
  q.setForwardOnly(true);
  q.prepare(QStringLiteral(
      "SELECT time, address, kept, page_chars, html FROM evidence_page WHERE record_id = :record "
      "ORDER BY id DESC LIMIT 1"));
  q.bindValue(QStringLiteral(":record"), recordId);
  if (!q.exec() || !q.next()) return std::nullopt;
  EvidencePage page;
  page.time = QDateTime::fromString(q.value(0).toString(), Qt::ISODateWithMs);
  page.address = q.value(1).toString();
  page.kept = static_cast<EvidencePage::Kept>(qBound(0, q.value(2).toInt(), 2));
  page.pageChars = q.value(3).toLongLong();
  page.html = unpackEvidence(q.value(4).toByteArray());
  return page;
}

}  // namespace history
