#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include "history/KeywordTags.h"

// The lines of a 批量添加 list: one keyword a line, "关键词,目标网址,引擎[,分组[,设备]]", fields
// split by a comma or a tab (a field in double quotes may hold either), the engine by its name
// (谷歌, 百度, 搜狗), the device 电脑 (the default) or 手机 (its ranks are then checked on the
// engine's mobile results pages; the line is added by its desktop page, as every keyword). Blank
// lines and lines starting with "#" are passed over.
namespace mainwindow::bulk {

inline constexpr int kMostLines = 2000;

struct BulkLine {
  int number = 0;  // the line's number in the text, from 1
  QString keyword;
  QString target;
  QString engineName;
  QString engineAddress;  // the engine's first address
  QString group;
  history::Device device = history::Device::Desktop;
  QString error;  // why the line cannot be added; empty when it can be tried
};

// A list file's text: UTF-8 (with or without a byte-order mark) or GBK, told from its bytes.
QString decodeListFile(const QByteArray& bytes);
// The lines of the text, at most kMostLines (*cut set when there were more).
QList<BulkLine> parseLines(const QString& text, bool* cut = nullptr);
// The key two lines of the same keyword, target and engine share.
QString duplicateKey(const QString& keyword, const QString& target, const QString& engineName);

}  // namespace mainwindow::bulk
