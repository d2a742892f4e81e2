#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

class QSqlDatabase;

namespace history {

// The results page a verdict was drawn from, as the client kept it (history.sqlite, table
// evidence_page): its HTML compressed, its address and time. A page over the cap per page is kept
// cut short, or not at all when even its start does not fit; the mark says which.
struct EvidencePage {
  enum class Kept { Whole = 0, Cut = 1, TooLarge = 2 };

  QString address;
  QDateTime time;
  QString html;          // what is kept of it (empty when too large)
  qint64 pageChars = 0;  // the length of the whole page's HTML
  Kept kept = Kept::Whole;
};

// The cap per page, compressed, and how much of a page is read from the browser at most.
inline constexpr qint64 kEvidencePageCap = qint64{512} * 1024;
inline constexpr qint64 kEvidenceReadChars = 8 * kEvidencePageCap;

// The page's HTML compressed within the cap: whole, its start (kept becomes Cut), or nothing
// (TooLarge). A page read short of its length is Cut already.
struct PackedEvidence {
  QByteArray data;
  EvidencePage::Kept kept = EvidencePage::Kept::Whole;
};
PackedEvidence packEvidence(const EvidencePage& page, qint64 cap = kEvidencePageCap);
QString unpackEvidence(const QByteArray& data);

// The table and its index, made when missing (on the history's own connection).
QStringList evidenceSchema();
// Writes the page for a record in one transaction, then removes the oldest pages beyond the
// total cap. False with the error on failure: the record it belongs to stays as it is.
bool writeEvidence(const QSqlDatabase& db, qint64 recordId, const EvidencePage& page,
                   qint64 totalCap, QString* error);
std::optional<EvidencePage> readEvidence(const QSqlDatabase& db, qint64 recordId);
// The pages' size in bytes, compressed.
qint64 evidenceBytes(const QSqlDatabase& db);

}  // namespace history
