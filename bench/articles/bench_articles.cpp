// Figures for the article tools: link insertion into a 1 MB article against a plain copy of the
// same text, and import plus export of a 10 MB GBK file against a plain read and write of the
// same bytes. Run: build/bench/articles/bench_articles [rounds]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

#include <stdio.h>
#include <time.h>
#include <unistd.h>

#include "articles/ArticleFile.h"
#include "articles/KeywordLinks.h"
#include "bench/support/SummaryLine.h"
#include "common/CodePage.h"
#include "common/FileSave.h"

namespace {

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

double threadCpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

template <typename F>
double timeMs(F&& f) {
  QElapsedTimer t;
  t.start();
  f();
  return t.nsecsElapsed() / 1e6;
}

// The baseline: the same bytes read and written plainly, synced when `sync` (as the export's save
// must be).
void plainCopy(const QString& from, const QString& to, bool sync) {
  QFile a(from);
  if (!a.open(QIODevice::ReadOnly)) return;
  const QByteArray b = a.readAll();
  QFile c(to);
  if (!c.open(QIODevice::WriteOnly)) return;
  c.write(b);
  if (!sync) return;
  c.flush();
  ::fdatasync(c.handle());
}

QString article(qsizetype chars) {
  const QString para =
      QStringLiteral("搜索引擎优化的文章内容，用来测试关键词链接的插入速度 seo text words\r\n");
  QString text;
  text.reserve(chars + para.size());
  while (text.size() < chars) text += para;
  text.truncate(chars);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
  common::codepage::setName(QStringLiteral("GBK"));

  // 1 MB (in characters) with windows that take links: no line break or mark in the first ones.
  QString oneMb = QString(2000, QLatin1Char('a'));
  for (int i = 0; i < 200; ++i) oneMb[i * 10] = QLatin1Char(' ');
  oneMb += article(1024 * 1024 - oneMb.size());
  const QStringList pool =
      articles::linkPool({QStringLiteral("SEO|http://a.cn"), QStringLiteral("优化|http://b.cn/x")});

  std::vector<double> insertMs, copyMs;
  int inserted = 0;
  for (int r = 0; r < rounds; ++r) {
    insertMs.push_back(
        timeMs([&] { inserted = articles::insertKeywordLinks(oneMb, pool).inserted; }));
    copyMs.push_back(timeMs([&] {
      QString copy = oneMb;
      copy.detach();
      copy[0] = QLatin1Char('b');
    }));
  }
  std::printf("insert links, 1 MB article: %.2f ms (%d links); plain copy %.3f ms; ratio %.1f\n",
              median(insertMs), inserted, median(copyMs),
              median(insertMs) / std::max(median(copyMs), 1e-3));
  const double insertRatio = median(insertMs) / std::max(median(copyMs), 1e-3);

  QTemporaryDir dir;
  const QString in = dir.filePath(QStringLiteral("in.txt")),
                out = dir.filePath(QStringLiteral("out.txt")),
                raw = dir.filePath(QStringLiteral("raw.txt"));
  const QByteArray bytes =
      common::codepage::fromUnicode(article(10 * 1024 * 1024 * 5 / 8));  // about 10 MB in GBK
  {
    QFile f(in);
    if (!f.open(QIODevice::WriteOnly)) return 1;
    f.write(bytes);
  }
  // Rounds alternate the whole operation, its parts and the plain baselines, so that a busy
  // moment of the machine falls on all of them alike.
  std::vector<double> fileMs, plainMs, plainSyncMs, fileCpuMs, plainCpuMs;
  std::vector<double> readMs, decodeMs, articleMs, encodeMs, writeMs, syncMs, renameMs, saveMs;
  for (int r = 0; r < rounds; ++r) {
    double cpu = threadCpuMs();
    fileMs.push_back(timeMs([&] {
      const auto imported = articles::importArticle(in);
      articles::exportArticle(out, imported.text);
    }));
    fileCpuMs.push_back(threadCpuMs() - cpu);
    cpu = threadCpuMs();
    plainMs.push_back(timeMs([&] { plainCopy(in, raw, false); }));
    plainCpuMs.push_back(threadCpuMs() - cpu);
    plainSyncMs.push_back(timeMs([&] { plainCopy(in, raw, true); }));

    // The same work step by step: the conversion on one side, the file writes on the other.
    QByteArray read;
    readMs.push_back(timeMs([&] {
      QFile a(in);
      if (a.open(QIODevice::ReadOnly)) read = a.readAll();
    }));
    articles::DecodedText decoded;
    decodeMs.push_back(timeMs([&] { decoded = articles::decodeText(read); }));
    QString text;
    articleMs.push_back(
        timeMs([&] { text = articles::articleFromFileText(std::move(decoded.text)); }));
    QByteArray encoded;
    encodeMs.push_back(timeMs([&] {
      encoded = articles::encodeText(articles::toCrLf(text), articles::TextEncoding::CodePage);
      encoded += "\r\n";
    }));
    saveMs.push_back(timeMs([&] { common::filesave::saveWholeFile(out, encoded); }));
    // What the save does, by hand: a new file written unbuffered, synced, renamed over the target.
    const QString temp = dir.filePath(QStringLiteral("temp.txt"));
    QFile t(temp);
    writeMs.push_back(timeMs([&] {
      if (t.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) t.write(encoded);
    }));
    syncMs.push_back(timeMs([&] { ::fdatasync(t.handle()); }));
    t.close();
    renameMs.push_back(timeMs([&] {
      ::rename(QFile::encodeName(temp).constData(), QFile::encodeName(out).constData());
    }));
  }
  const double conversion = median(decodeMs) + median(articleMs) + median(encodeMs);
  std::printf(
      "import + export, %.1f MB GBK file: %.1f ms; plain read + write %.1f ms; ratio %.2f\n",
      bytes.size() / 1048576.0, median(fileMs), median(plainMs),
      median(fileMs) / std::max(median(plainMs), 1e-3));
  // CPU time leaves out the waits for the disk and, on a busy machine, for the processor.
  std::printf("  processor time of this thread: %.1f ms; plain read + write %.1f ms; ratio %.2f\n",
              median(fileCpuMs), median(plainCpuMs),
              median(fileCpuMs) / std::max(median(plainCpuMs), 1e-3));
  std::printf("  against a plain read + write + sync %.1f ms: ratio %.2f\n", median(plainSyncMs),
              median(fileMs) / std::max(median(plainSyncMs), 1e-3));
  std::printf(
      "  conversion %.1f ms: decode %.1f, line ends and marker %.1f, line ends and encode %.1f\n"
      "  file work %.1f ms: read %.1f, whole-file save %.1f (by hand: write %.1f, sync %.1f, "
      "rename %.2f)\n",
      conversion, median(decodeMs), median(articleMs), median(encodeMs),
      median(readMs) + median(saveMs), median(readMs), median(saveMs), median(writeMs),
      median(syncMs), median(renameMs));
  std::printf("  rounds of import + export (ms):");
  for (double ms : fileMs) std::printf(" %.1f", ms);
  std::printf("\n");
  bench::printSummaryRatio("article import + export, 10 MB GBK, against a plain read + write",
                           median(fileMs) / std::max(median(plainMs), 1e-3), "<= 5");
  bench::printSummaryRatio("link insertion in a 1 MB article against a plain copy", insertRatio,
                           "<= 3");
  return 0;
}
