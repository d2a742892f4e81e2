#include "bench/support/Figures.h"
#include "testsites/WebEngineEnvironment.h"

#include <sys/resource.h>
#include <unistd.h>
#include <ctime>

#include <QDir>
#include <QFile>
#include <QHash>
#include <algorithm>

namespace bench {

namespace {

QByteArray readProc(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The parent pid from /proc/<pid>/stat (the field after the parenthesised name).
qint64 parentOf(const QString& pid) {
  const QByteArray stat = readProc(QStringLiteral("/proc/%1/stat").arg(pid));
  const int close = stat.lastIndexOf(')');
  if (close < 0) return -1;
  const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
  return fields.size() > 1 ? fields[1].toLongLong() : -1;
}

long statusKb(const QByteArray& status, const QByteArray& key) {
  const int at = status.indexOf(key);
  if (at < 0) return 0;
  const int end = status.indexOf('\n', at);
  return status.mid(at + key.size(), end - at - key.size()).trimmed().split(' ').value(0).toLong();
}

}  // namespace

qint64 monotonicNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

double msSince(qint64 startNs) {
  return (monotonicNs() - startNs) / 1e6;
}

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double ratio(double a, double b) {
  return b > 0 ? a / b : 0;
}

long peakRssKb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

long currentRssKb() {
  return statusKb(readProc(QStringLiteral("/proc/self/status")), "VmRSS:");
}

long currentPssKb() {
  return statusKb(readProc(QStringLiteral("/proc/self/smaps_rollup")), "\nPss:");
}

HelperMemory browserHelperMemory() {
  const QStringList pids =
      QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  QHash<qint64, qint64> parent;
  for (const QString& pid : pids) {
    bool ok = false;
    const qint64 n = pid.toLongLong(&ok);
    if (ok) parent.insert(n, parentOf(pid));
  }
  const qint64 self = getpid();
  HelperMemory m;
  for (auto it = parent.constBegin(); it != parent.constEnd(); ++it) {
    qint64 up = it.value();
    while (up > 1 && up != self) up = parent.value(up, -1);
    if (up != self) continue;
    const QString dir = QStringLiteral("/proc/%1/").arg(it.key());
    if (!readProc(dir + QStringLiteral("comm")).startsWith("QtWebEngine")) continue;
    const QByteArray status = readProc(dir + QStringLiteral("status"));
    ++m.processes;
    m.rssKb += statusKb(status, "VmRSS:");
    m.peakKb += statusKb(status, "VmHWM:");
    m.pssKb += statusKb(readProc(dir + QStringLiteral("smaps_rollup")), "\nPss:");
  }
  return m;
}

void prepareEnvironment() {
  testsites::prepareWebEngineEnvironment();
}

}  // namespace bench
