#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

#include "analysis/CharacterTally.h"
#include "common/StopFlag.h"

class ResultGrid;
class StatusBox;

// Keyword density: how often a keyword's characters occur in the title, description, body text and
// anchor texts of the analysed page. Counting is by character, which suits Chinese keywords: a
// keyword counts as often as its rarest character occurs in the text.
namespace analysis {

// Occurrences of keyword in text, by character: the smallest count of any of the keyword's
// characters (case-sensitive). 0 for an empty keyword. Stops early, with the count so far, when the
// stop flag is set between characters.
int CountKeywordOccurrences(const QString& text, const QString& keyword, StopFlag& stop);
int CountKeywordOccurrences(const QString& text, const QString& keyword);

// Characters of text (a surrogate pair is one character).
int characterCount(const QString& text);

// round(count * 100 / length), halves to the even neighbour; 0 when length is 0.
int densityPercent(qint64 count, qint64 length);

// "密度" + count + " 频率" + percent + "%"  (e.g. 密度3 频率12%).
QString densityCellText(int count, int percent);

// What the four density columns of one keyword row are computed from.
struct DensitySources {
  QString title;
  QString description;
  QString body;
  QStringList anchorTexts;  // column 2 of every anchor row
  // Character counts of the three texts; -1 until measured (measureLengths).
  int titleLength = -1;
  int descriptionLength = -1;
  int bodyLength = -1;
  // How often each character occurs in the three texts; keywords are counted from these once
  // measured.
  CharacterTally titleTally;
  CharacterTally descriptionTally;
  CharacterTally bodyTally;
};

// Counts the characters of the three texts once, for many keywords: their lengths and how often
// each character occurs (one pass over each text).
void measureLengths(DensitySources& sources);

struct DensityCells {
  QString title;
  QString description;
  QString body;
  QString anchors;
};

// The four cells of one keyword. An empty text or an empty anchor list gives the count and 0%.
DensityCells keywordDensity(const QString& keyword, const DensitySources& sources, StopFlag& stop);

// Fills columns 3 to 6 of every keyword row (rows 2 and following) of keyGrid, from the fields and
// the anchor texts of urlGrid. The status box shows the activity; a failure sets the stop flag and
// shows "密度计算有错误发生：" with its description.
void AnalyseKeywordDensity(ResultGrid& keyGrid, const ResultGrid& urlGrid,
                           const DensitySources& texts, StopFlag& stop, StatusBox& status);

// The anchor texts (column 2) of rows 1 and following of the link grid.
QStringList anchorTexts(const ResultGrid& urlGrid);

// The keyword rows of lseokeygrid for a spreadsheet: number, keyword, and for each of title,
// description, body text and anchors the count and the percent in numeric columns of their own
// (the grid's cells read "密度3 频率12%"). The recommended row is a hint, no keyword: left out.
// A cell not yet filled (a stopped run) gives empty cells.
QVector<QStringList> densityCsvRows(const ResultGrid& keyGrid);

}  // namespace analysis
