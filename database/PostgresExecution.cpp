#include "database/PostgresExecution.h"

#include <libpq-fe.h>
#include <poll.h>

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QElapsedTimer>
#include <QLocale>
#include <QSocketNotifier>
#include <QThread>
#include <QTime>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "common/StopFlag.h"
#include "common/Wait.h"
#include "database/DbError.h"

namespace database::pgexec {
namespace {

// Type identifiers of pg_type (stable across server versions).
enum : Oid {
  kBool = 16,
  kBytea = 17,
  kInt8 = 20,
  kInt2 = 21,
  kInt4 = 23,
  kOid = 26,
  kFloat4 = 700,
  kFloat8 = 701,
  kDate = 1082,
  kTime = 1083,
  kTimestamp = 1114,
  kTimestampTz = 1184,
  kTimeTz = 1266,
  kNumeric = 1700,
};

struct ResultDeleter {
  void operator()(PGresult* r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

PGconn* pg(void* conn) {
  return static_cast<PGconn*>(conn);
}

// Qt's driver words a failed statement this way; handlers show it after their own prefix.
[[noreturn]] void fail(PGconn* conn, const PGresult* result) {
  QString message = QString::fromUtf8(result ? PQresultErrorMessage(result) : PQerrorMessage(conn));
  const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
  if (state) message += QStringLiteral("(%1)").arg(QString::fromLatin1(state));
  message = message.trimmed();
  if (message.isEmpty()) message = QStringLiteral("服务器连接已断开");
  throw DbError(QStringLiteral("QPSQL: Unable to create query ") + message);
}

// A parameter in text form with the type the server should give it. Text and dates go untyped,
// as quoted literals would, so the column they meet decides; numbers go as numbers.
struct Parameter {
  QByteArray text;
  Oid type = 0;
  bool null = false;
  bool binary = false;
};

// NULL as Qt's drivers bind it: no value, or a null text, byte array or date.
bool isNullValue(const QVariant& v) {
  if (v.isNull()) return true;
  switch (v.typeId()) {
    case QMetaType::QString:
      return v.toString().isNull();
    case QMetaType::QByteArray:
      return v.toByteArray().isNull();
    case QMetaType::QDate:
      return !v.toDate().isValid();
    case QMetaType::QDateTime:
      return !v.toDateTime().isValid();
    case QMetaType::QTime:
      return !v.toTime().isValid();
    default:
      return false;
  }
}

Parameter encode(const QVariant& v) {
  Parameter p;
  if (isNullValue(v)) {
    p.null = true;
    return p;
  }
  switch (v.typeId()) {
    case QMetaType::Bool:
      p.text = v.toBool() ? "t" : "f";
      p.type = kBool;
      break;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
      p.text = QByteArray::number(v.toLongLong());
      p.type = kInt8;
      break;
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
      p.text = QByteArray::number(v.toULongLong());
      p.type = kNumeric;
      break;
    case QMetaType::Double:
    case QMetaType::Float:
      // The shortest text that reads back as the same double: 0.1 stays 0.1 for a numeric column.
      p.text = QByteArray::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
      p.type = kNumeric;
      break;
    case QMetaType::QDate:
      p.text = v.toDate().toString(Qt::ISODate).toLatin1();
      break;
    case QMetaType::QTime:
      p.text = v.toTime().toString(QStringLiteral("HH:mm:ss.zzz")).toLatin1();
      break;
    case QMetaType::QDateTime:
      p.text = v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toLatin1();
      break;
    case QMetaType::QByteArray:
      p.text = v.toByteArray();
      p.type = kBytea;
      p.binary = true;
      break;
    default:
      p.text = v.toString().toUtf8();
      break;
  }
  return p;
}

QDateTime timestampFrom(const QString& text, bool withZone) {
  if (!withZone) return QDateTime::fromString(text, Qt::ISODate);
  QString t = text;
  // The server writes a whole-hour offset as "+08"; ISO dates want "+08:00".
  const qsizetype sign = std::max(t.lastIndexOf(QLatin1Char('+')), t.lastIndexOf(QLatin1Char('-')));
  if (sign > 10 && t.size() - sign == 3) t += QStringLiteral(":00");
  return QDateTime::fromString(t, Qt::ISODate).toLocalTime();
}

QMetaType::Type qtTypeOf(Oid type) {
  switch (type) {
    case kBool:
      return QMetaType::Bool;
    case kInt8:
      return QMetaType::LongLong;
    case kInt2:
    case kInt4:
    case kOid:
      return QMetaType::Int;
    case kFloat4:
    case kFloat8:
    case kNumeric:
      return QMetaType::Double;
    case kDate:
      return QMetaType::QDate;
    case kTime:
    case kTimeTz:
      return QMetaType::QTime;
    case kTimestamp:
    case kTimestampTz:
      return QMetaType::QDateTime;
    case kBytea:
      return QMetaType::QByteArray;
    default:
      return QMetaType::QString;
  }
}

// Waits on the event loop until conn's answer is complete. True when it is; false when the wait
// ended first (watch.ended says why, or quitting), or the connection failed while reading.
bool awaitAnswer(PGconn* conn, Watch& watch, bool watchStop) {
  if (!PQconsumeInput(conn)) return true;  // the failure shows in PQgetResult
  if (!PQisBusy(conn)) return true;
  const int socket = PQsocket(conn);
  if (socket < 0) return true;
  // The loop first: it gives a plain thread the event dispatcher the notifier needs.
  common::wait::Loop loop;
  QSocketNotifier readable(qintptr(socket), QSocketNotifier::Read);
  bool complete = false;
  QObject::connect(&readable, &QSocketNotifier::activated, &readable, [&] {
    if (!PQconsumeInput(conn) || !PQisBusy(conn)) {
      complete = true;
      loop.finish();
    }
  });
  const unsigned long long stopsBefore = watch.stop ? watch.stop->sets() : 0;
  bool stopped = false;
  const common::wait::Result r = loop.run(nullptr, watch.boundMs, [&] {
    stopped = watchStop && watch.stop && watch.stop->sets() != stopsBefore;
    if (stopped) return true;
    // Also read on every poll, should a readiness notice not come.
    if (!complete && (!PQconsumeInput(conn) || !PQisBusy(conn))) complete = true;
    return complete;
  });
  if (complete) return true;
  if (stopped || r == common::wait::Result::Stopped)
    watch.ended = Watch::Ended::Stopped;  // the stop button, or quitting
  else if (r == common::wait::Result::TimedOut)
    watch.ended = Watch::Ended::TimedOut;
  return false;
}

// How often a wait off the application's thread looks at the stop flag between readiness checks.
constexpr int kThreadStopLookMs = 50;

// The wait of a thread that shows no window (a worker, or a program without an application
// object): it sleeps in poll() on the socket, in slices that let the stop flag end it, and costs
// nothing between slices. An event loop there would wake every poll interval for nothing, and
// thousands of such threads (the scale benchmark's clients) would spend the machine on it.
// True once ready() holds; false when the stop or the bound came first (watch.ended says which).
bool sleepOnSocket(int socket, short events, Watch& watch, bool watchStop,
                   const std::function<bool()>& ready) {
  const unsigned long long stopsBefore = watch.stop ? watch.stop->sets() : 0;
  QElapsedTimer clock;
  clock.start();
  for (;;) {
    if (ready()) return true;
    if (watchStop && watch.stop && watch.stop->sets() != stopsBefore) {
      watch.ended = Watch::Ended::Stopped;
      return false;
    }
    int slice = kThreadStopLookMs;
    if (watch.boundMs >= 0) {
      const qint64 left = watch.boundMs - clock.elapsed();
      if (left <= 0) {
        watch.ended = Watch::Ended::TimedOut;
        return false;
      }
      slice = int(qMin<qint64>(slice, left));
    }
    pollfd p{socket, events, 0};
    ::poll(&p, 1, slice);
  }
}

bool awaitOnSocket(PGconn* conn, Watch& watch, bool watchStop) {
  const int socket = PQsocket(conn);
  if (socket < 0) return true;
  return sleepOnSocket(socket, POLLIN, watch, watchStop,
                       [conn] { return !PQconsumeInput(conn) || !PQisBusy(conn); });
}

bool onApplicationThread() {
  const QCoreApplication* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

// The application's thread waits in its event loop, so the window keeps painting; other threads
// wait on the socket.
bool await(PGconn* conn, Watch& watch, bool watchStop) {
  return onApplicationThread() ? awaitAnswer(conn, watch, watchStop)
                               : awaitOnSocket(conn, watch, watchStop);
}

// How long a cancelled statement's answer may take before the connection is given up: after a
// stop only a moment (the window waits no longer than that), after the bound a little longer.
constexpr int kCancelAnswerAfterStopMs = 40;
constexpr int kCancelAnswerMs = 3000;

// Asks the server to cancel the running statement and reads its answer (an error), bounded.
// libpq's cancel waits for the server without a bound (a hung pooler holds it for as long as it
// hangs): it is sent from a thread of its own, which nobody waits for. False when no answer came
// in time: the connection is then abandoned.
bool cancelAndDrain(PGconn* conn, bool afterStop, StopFlag* stop) {
  if (PGcancel* cancel = PQgetCancel(conn)) {
    std::thread([cancel] {
      char error[256] = {};
      PQcancel(cancel, error, int(sizeof error));
      PQfreeCancel(cancel);
    }).detach();
  }
  Watch drain;
  drain.boundMs = afterStop ? kCancelAnswerAfterStopMs : kCancelAnswerMs;
  drain.stop = afterStop ? nullptr : stop;  // a stop ends the longer drain too
  if (QCoreApplication::closingDown()) drain.boundMs = 0;
  if (!await(conn, drain, !afterStop) && PQisBusy(conn)) return false;
  while (PGresult* r = PQgetResult(conn)) PQclear(r);
  return true;
}

// Sends with send(), then waits for the answer as watch says.
Result answer(PGconn* conn, const std::function<int()>& send, Watch& watch) {
  watch.ended = Watch::Ended::None;
  if (!send()) fail(conn, nullptr);
  if (!await(conn, watch, true)) {
    if (!cancelAndDrain(conn, watch.ended != Watch::Ended::TimedOut, watch.stop))
      watch.abandoned = true;
    throw DbError(watch.ended == Watch::Ended::TimedOut ? timedOutText() : stoppedText());
  }
  // One statement gives one result. The first error is the reason: a pooler that gives up
  // (query_wait_timeout, an idle transaction ended) says why and closes, and the closed
  // connection's own error follows it.
  Result kept;
  while (PGresult* r = PQgetResult(conn)) {
    if (!kept || PQresultStatus(kept.get()) != PGRES_FATAL_ERROR)
      kept.reset(r);
    else
      PQclear(r);
  }
  return kept;
}

}  // namespace

QString stoppedText() {
  return QStringLiteral("数据库操作已取消");
}

QString timedOutText() {
  return QStringLiteral("数据库操作超过时限，已取消");
}

QVariant decode(unsigned int typeOid, const char* text, int length) {
  const QLatin1String latin(text, length);
  switch (qtTypeOf(typeOid)) {
    case QMetaType::Bool:
      return QVariant(text[0] == 't');
    case QMetaType::LongLong:
      // Qt's driver gives a 64-bit value without a sign as unsigned.
      if (length > 0 && text[0] == '-')
        return QVariant(QByteArray::fromRawData(text, length).toLongLong());
      return QVariant(QByteArray::fromRawData(text, length).toULongLong());
    case QMetaType::Int:
      return QVariant(QByteArray::fromRawData(text, length).toInt());
    case QMetaType::Double: {
      bool ok = false;
      const double d = QByteArray::fromRawData(text, length).toDouble(&ok);
      if (ok) return QVariant(d);
      if (latin == QLatin1String("NaN")) return QVariant(qQNaN());
      return QVariant();
    }
    case QMetaType::QDate:
      return QVariant(QDate::fromString(latin, Qt::ISODate));
    case QMetaType::QTime:
      return QVariant(QTime::fromString(QString(latin).left(12), Qt::ISODateWithMs));
    case QMetaType::QDateTime:
      return QVariant(timestampFrom(latin, typeOid == kTimestampTz));
    case QMetaType::QByteArray: {
      size_t size = 0;
      unsigned char* raw = PQunescapeBytea(reinterpret_cast<const unsigned char*>(text), &size);
      const QByteArray bytes(reinterpret_cast<const char*>(raw), qsizetype(size));
      PQfreemem(raw);
      return QVariant(bytes);
    }
    default:
      return QVariant(QString::fromUtf8(text, length));
  }
}

Outcome run(void* conn, const QString& sql, const QVariantList& parameters) {
  Watch unwatched;
  return run(conn, sql, parameters, unwatched);
}

Outcome run(void* conn, const QString& sql, const QVariantList& parameters, Watch& watch) {
  if (!conn) throw DbError(QStringLiteral("服务器连接已断开"));
  const QByteArray text = sql.toUtf8();
  std::vector<Parameter> params;
  params.reserve(parameters.size());
  for (const QVariant& v : parameters) params.push_back(encode(v));
  std::vector<Oid> types;
  std::vector<const char*> values;
  std::vector<int> lengths, formats;
  for (const Parameter& p : params) {
    types.push_back(p.type);
    values.push_back(p.null ? nullptr : p.text.constData());
    lengths.push_back(int(p.text.size()));
    formats.push_back(p.binary ? 1 : 0);
  }
  const Result result = answer(
      pg(conn),
      [&] {
        return PQsendQueryParams(pg(conn), text.constData(), int(params.size()), types.data(),
                                 values.data(), lengths.data(), formats.data(), 0);
      },
      watch);
  Outcome out;
  switch (PQresultStatus(result.get())) {
    case PGRES_TUPLES_OK: {
      PGresult* r = result.get();
      const int columns = PQnfields(r);
      const int rows = PQntuples(r);
      std::vector<Oid> columnTypes(columns);
      for (int c = 0; c < columns; ++c) {
        out.columns << QString::fromUtf8(PQfname(r, c));
        columnTypes[c] = PQftype(r, c);
      }
      out.rows.reserve(rows);
      for (int row = 0; row < rows; ++row) {
        QVector<QVariant> fields(columns);
        for (int c = 0; c < columns; ++c) {
          if (PQgetisnull(r, row, c))
            fields[c] = QVariant(QMetaType(qtTypeOf(columnTypes[c])));
          else
            fields[c] = decode(columnTypes[c], PQgetvalue(r, row, c), PQgetlength(r, row, c));
        }
        out.rows.append(std::move(fields));
      }
      out.returnsRows = true;
      out.affected = rows;
      return out;
    }
    case PGRES_COMMAND_OK:
      out.affected = QByteArray(PQcmdTuples(result.get())).toInt();
      return out;
    default:
      fail(pg(conn), result.get());
  }
}

void command(void* conn, const QString& sql) {
  Watch unwatched;
  command(conn, sql, unwatched);
}

void command(void* conn, const QString& sql, Watch& watch) {
  const QByteArray text = sql.toUtf8();
  const Result result = answer(
      pg(conn), [&] { return PQsendQuery(pg(conn), text.constData()); }, watch);
  const ExecStatusType status = PQresultStatus(result.get());
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) fail(pg(conn), result.get());
}

namespace {

// Waits until socket is ready for reading (or writing) as watch says; false when the wait ended
// first (watch.ended says why).
bool awaitSocket(int socket, bool forWriting, Watch& watch) {
  const unsigned long long stopsBefore = watch.stop ? watch.stop->sets() : 0;
  auto stopped = [&] { return watch.stop && watch.stop->sets() != stopsBefore; };
  auto ready = [&] {
    pollfd p{socket, short(forWriting ? POLLOUT : POLLIN), 0};
    return ::poll(&p, 1, 0) > 0;
  };
  if (onApplicationThread()) {
    common::wait::Loop loop;
    QSocketNotifier notifier(qintptr(socket),
                             forWriting ? QSocketNotifier::Write : QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &notifier, [&] { loop.finish(); });
    bool wasStopped = false;
    const common::wait::Result r = loop.run(nullptr, watch.boundMs, [&] {
      wasStopped = stopped();
      return wasStopped || ready();
    });
    if (wasStopped || r == common::wait::Result::Stopped) {
      watch.ended = Watch::Ended::Stopped;
      return false;
    }
    if (r == common::wait::Result::TimedOut) {
      watch.ended = Watch::Ended::TimedOut;
      return false;
    }
    return true;
  }
  return sleepOnSocket(socket, short(forWriting ? POLLOUT : POLLIN), watch, true, ready);
}

}  // namespace

void* connect(const QString& conninfo, Watch& watch, QString* reason) {
  watch.ended = Watch::Ended::None;
  PGconn* conn = PQconnectStart(conninfo.toUtf8().constData());
  auto failed = [&](const QString& why) -> void* {
    if (reason) *reason = why.isEmpty() ? QStringLiteral("服务器连接已断开") : why;
    PQfinish(conn);
    return nullptr;
  };
  if (!conn) return failed(QStringLiteral("内存不足"));
  if (PQstatus(conn) == CONNECTION_BAD)
    return failed(QString::fromUtf8(PQerrorMessage(conn)).trimmed());
  // One bound for the whole login, however many steps it takes.
  QElapsedTimer clock;
  clock.start();
  const int bound = watch.boundMs;
  PostgresPollingStatusType state = PGRES_POLLING_WRITING;
  for (;;) {
    if (state == PGRES_POLLING_OK) return conn;
    if (state == PGRES_POLLING_FAILED)
      return failed(QString::fromUtf8(PQerrorMessage(conn)).trimmed());
    // The socket may change between steps (another address of a host name).
    const int socket = PQsocket(conn);
    if (socket < 0) return failed(QString::fromUtf8(PQerrorMessage(conn)).trimmed());
    watch.boundMs = bound < 0 ? -1 : int(qMax<qint64>(0, bound - clock.elapsed()));
    const bool ready = awaitSocket(socket, state == PGRES_POLLING_WRITING, watch);
    watch.boundMs = bound;
    if (!ready)
      return failed(watch.ended == Watch::Ended::TimedOut ? timedOutText() : stoppedText());
    state = PQconnectPoll(conn);
  }
}

bool dateStyleIsIso(void* conn) {
  const char* style = conn ? PQparameterStatus(pg(conn), "DateStyle") : nullptr;
  return style && QByteArray(style).startsWith("ISO");
}

void finish(void* conn) {
  if (conn) PQfinish(pg(conn));
}

int portOf(void* conn) {
  return conn ? QByteArray(PQport(pg(conn))).toInt() : -1;
}

bool isBroken(void* conn) {
  return !conn || PQstatus(pg(conn)) == CONNECTION_BAD;
}

}  // namespace database::pgexec
