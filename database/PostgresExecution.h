#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

class StopFlag;

// One statement as a single protocol-level parameterised execution on the libpq connection that
// Qt's PostgreSQL driver holds: no named server-side statement, no session state, so the same
// connection can sit behind a pooler in transaction mode. Values travel as parameters, never in
// the text; results come back typed as Qt's driver types them.
namespace database::pgexec {

struct Outcome {
  bool returnsRows = false;
  QStringList columns;
  QList<QVector<QVariant>> rows;
  int affected = 0;
};

// How a statement is waited for: the thread keeps serving its events meanwhile (the window
// paints, the stop button is heard). A stop (a set() of the flag during the wait), quitting or
// the bound cancels the statement on the server; it then fails with a DbError that says so.
struct Watch {
  StopFlag* stop = nullptr;  // nullptr: only the bound and quitting end the wait
  int boundMs = -1;          // < 0: no bound
  // Set when the cancelled statement's answer did not come either: the connection can no longer
  // be used and must be closed.
  bool abandoned = false;
  // Why the last wait ended early, for the caller's own words; None when it did not.
  enum class Ended { None, Stopped, TimedOut } ended = Ended::None;
};

// The texts of a statement the wait cancelled.
QString stoppedText();
QString timedOutText();

// Runs sql ($1, $2 … numbered) with parameters on conn. Throws DbError with the server's text.
Outcome run(void* conn, const QString& sql, const QVariantList& parameters);
Outcome run(void* conn, const QString& sql, const QVariantList& parameters, Watch& watch);

// Runs fixed text with no parameters and no result (BEGIN, SET LOCAL …). Throws DbError.
void command(void* conn, const QString& sql);
void command(void* conn, const QString& sql, Watch& watch);

// True once the server or the pooler has closed the connection.
bool isBroken(void* conn);

// Opens a connection with the given libpq connection options without blocking the thread
// (libpq's non-blocking connect, its socket waited for as watch says: the stop flag, the bound,
// quitting). The connection, or nullptr with reason set: the server's or the pooler's words, or
// the wait's own (stoppedText(), timedOutText()).
void* connect(const QString& conninfo, Watch& watch, QString* reason);
// True when the session's DateStyle writes dates as ISO (the form decode() reads).
bool dateStyleIsIso(void* conn);
// Closes a connection connect() gave.
void finish(void* conn);
// The port the connection went to.
int portOf(void* conn);

// The value as Qt's driver reads a column of the given type from its text form.
QVariant decode(unsigned int typeOid, const char* text, int length);

}  // namespace database::pgexec
