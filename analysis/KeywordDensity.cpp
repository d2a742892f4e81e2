#include "analysis/KeywordDensity.h"

#include <QRegularExpression>
#include <QStringView>
#include <exception>

#include "analysis/AnalysisGrids.h"
#include "common/StatusBox.h"
#include "common/Wait.h"
#include "common/widgets/Dialogs.h"
#include "common/widgets/ResultGrid.h"

namespace analysis {

namespace {

// The keyword's characters, each as a text of one or two UTF-16 units.
QList<QStringView> characters(const QString& keyword) {
  QList<QStringView> out;
  const QStringView all(keyword);
  for (qsizetype i = 0; i < all.size(); ++i) {
    const bool pair = all[i].isHighSurrogate() && i + 1 < all.size() && all[i + 1].isLowSurrogate();
    out.append(all.mid(i, pair ? 2 : 1));
    if (pair) ++i;
  }
  return out;
}

// As CountKeywordOccurrences, each character's count read from the text's tally.
int countFromTally(const CharacterTally& tally, const QString& keyword, StopFlag& stop) {
  qsizetype result = -1;
  for (const QStringView c : characters(keyword)) {
    if (stop.isSet()) break;
    const qsizetype count = tally.count(c);
    if (result < 0 || count < result) result = count;
  }
  return result < 0 ? 0 : int(result);
}

// A text not measured yet is counted directly.
QString cell(const QString& text, int length, const CharacterTally& tally, const QString& keyword,
             StopFlag& stop) {
  const int count = length < 0 ? CountKeywordOccurrences(text, keyword, stop)
                               : countFromTally(tally, keyword, stop);
  return densityCellText(count, densityPercent(count, length < 0 ? characterCount(text) : length));
}

}  // namespace

int CountKeywordOccurrences(const QString& text, const QString& keyword, StopFlag& stop) {
  int result = -1;
  for (const QStringView c : characters(keyword)) {
    if (stop.isSet()) break;
    // One pass over the text per character; the yield keeps the window responsive between them.
    common::wait::yield();
    const int count = int(QStringView(text).count(c, Qt::CaseSensitive));
    if (result < 0 || count < result) result = count;
  }
  return result < 0 ? 0 : result;
}

int CountKeywordOccurrences(const QString& text, const QString& keyword) {
  StopFlag never;
  return CountKeywordOccurrences(text, keyword, never);
}

int characterCount(const QString& text) {
  int n = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) ++i;
    ++n;
  }
  return n;
}

void measureLengths(DensitySources& sources) {
  sources.titleTally = CharacterTally(sources.title);
  sources.descriptionTally = CharacterTally(sources.description);
  sources.bodyTally = CharacterTally(sources.body);
  sources.titleLength = int(sources.titleTally.characters());
  sources.descriptionLength = int(sources.descriptionTally.characters());
  sources.bodyLength = int(sources.bodyTally.characters());
}

int densityPercent(qint64 count, qint64 length) {
  // An empty text or an empty anchor list has no density; 0% keeps the other cells going.
  if (length <= 0) return 0;
  const qint64 numerator = count * 100;
  qint64 quotient = numerator / length;
  const qint64 twiceRest = 2 * (numerator % length);
  if (twiceRest > length || (twiceRest == length && quotient % 2 != 0)) ++quotient;
  return int(quotient);
}

QString densityCellText(int count, int percent) {
  return QStringLiteral("密度") + QString::number(count) + QStringLiteral(" 频率") +
         QString::number(percent) + QLatin1Char('%');
}

DensityCells keywordDensity(const QString& keyword, const DensitySources& sources, StopFlag& stop) {
  DensityCells out;
  out.title = cell(sources.title, sources.titleLength, sources.titleTally, keyword, stop);
  out.description =
      cell(sources.description, sources.descriptionLength, sources.descriptionTally, keyword, stop);
  out.body = cell(sources.body, sources.bodyLength, sources.bodyTally, keyword, stop);
  int linked = 0;
  for (const QString& anchor : sources.anchorTexts)
    if (anchor.contains(keyword, Qt::CaseSensitive)) ++linked;
  out.anchors = densityCellText(linked, densityPercent(linked, sources.anchorTexts.size()));
  return out;
}

QVector<QStringList> densityCsvRows(const ResultGrid& keyGrid) {
  static const QRegularExpression cellPattern(QStringLiteral("^密度(\\d+) 频率(\\d+)%$"));
  QStringList header{keyGrid.cellText(0, keycol::Number), keyGrid.cellText(0, keycol::Keyword)};
  for (int col = keycol::Title; col <= keycol::Anchors; ++col) {
    const QString place = keyGrid.cellText(0, col).remove(QStringLiteral("密度"));
    header << place + QStringLiteral("次数") << place + QStringLiteral("频率(%)");
  }
  QVector<QStringList> rows{header};
  // Row 1 holds the recommended densities.
  for (int row = 2; row < keyGrid.rowCount(); ++row) {
    QStringList out{keyGrid.cellText(row, keycol::Number), keyGrid.cellText(row, keycol::Keyword)};
    for (int col = keycol::Title; col <= keycol::Anchors; ++col) {
      const QRegularExpressionMatch m = cellPattern.match(keyGrid.cellText(row, col));
      out << (m.hasMatch() ? m.captured(1) : QString())
          << (m.hasMatch() ? m.captured(2) : QString());
    }
    rows.append(out);
  }
  return rows;
}

QStringList anchorTexts(const ResultGrid& urlGrid) {
  QStringList out;
  for (int row = 1; row < urlGrid.rowCount(); ++row)
    out.append(urlGrid.cellText(row, urlcol::Text));
  return out;
}

void AnalyseKeywordDensity(ResultGrid& keyGrid, const ResultGrid& urlGrid,
                           const DensitySources& texts, StopFlag& stop, StatusBox& status) {
  status.showText(QStringLiteral("正在进行关键词网站内密度分布分析，请稍候..."));
  try {
    DensitySources sources = texts;
    sources.anchorTexts = anchorTexts(urlGrid);
    measureLengths(sources);
    for (int row = 2; row < keyGrid.rowCount(); ++row) {
      if (stop.isSet()) break;
      common::wait::yield();
      const DensityCells cells =
          keywordDensity(keyGrid.cellText(row, keycol::Keyword), sources, stop);
      keyGrid.setCellText(row, keycol::Title, cells.title);
      keyGrid.setCellText(row, keycol::Description, cells.description);
      keyGrid.setCellText(row, keycol::Body, cells.body);
      keyGrid.setCellText(row, keycol::Anchors, cells.anchors);
    }
  } catch (const std::exception& e) {
    stop.set();
    common::dialogs::showMessage(QStringLiteral("密度计算有错误发生：") +
                                 QString::fromLocal8Bit(e.what()));
  }
  status.hideBox();
}

}  // namespace analysis
