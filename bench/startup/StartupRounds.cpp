#include "bench/startup/StartupRounds.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>

#include "bench/startup/StartupChild.h"
#include "bench/support/Figures.h"

namespace startupbench {

StartupFigures measureStartup(const QString& mode, const QString& folder, int rounds) {
  StartupFigures f;
  static const QRegularExpression line(
      QStringLiteral("main_ns=(\\d+) shown_ns=(\\d+) peak_kb=(\\d+)"));
  for (int i = 0; i < rounds; ++i) {
    QProcess child;
    child.setWorkingDirectory(folder);
    child.setProcessChannelMode(QProcess::SeparateChannels);
    const qint64 startNs = bench::monotonicNs();
    child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kChildFlag), mode});
    if (!child.waitForFinished(120000)) {
      child.kill();
      child.waitForFinished(5000);
      f.error = QStringLiteral("%1 child did not finish").arg(mode);
      return f;
    }
    const QString out = QString::fromLocal8Bit(child.readAllStandardOutput());
    const auto m = line.match(out);
    if (!m.hasMatch()) {
      f.error =
          QStringLiteral("%1 child: %2")
              .arg(mode, QString::fromLocal8Bit(child.readAllStandardError()).trimmed().right(400));
      return f;
    }
    f.toMainMs.push_back((m.captured(1).toLongLong() - startNs) / 1e6);
    f.toShownMs.push_back((m.captured(2).toLongLong() - startNs) / 1e6);
    f.peakKb.push_back(m.captured(3).toDouble());
  }
  return f;
}

}  // namespace startupbench
