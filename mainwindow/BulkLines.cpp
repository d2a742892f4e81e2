/*
 * Turns list text into BulkLine records. decodeListFile chooses the text's encoding from its
 * bytes. parseLines splits the text into lines and each line into fields with fieldsOf, looks up
 * the engine's first address, and records the first problem found as the line's error.
 * duplicateKey builds the string that BulkAdd compares against keywords already stored and earlier
 * lines of the same list.
 */
#include "mainwindow/BulkLines.h"

#include <QStringList>

#include "common/CodePage.h"
#include "mainwindow/EngineTable.h"

namespace mainwindow::bulk {

namespace {

// Splits a line at commas and tabs outside double quotes; "" inside quotes is one quote.
QStringList fieldsOf(const QString& line) {
  QStringList fields;
  QString field;
  bool quoted = false;
  for (int i = 0; i < line.size(); ++i) {
    const QChar c = line[i];
    if (quoted) {
      // Inside quotes a doubled quote adds one literal quote and skips the second character.
      if (c == u'"' && i + 1 < line.size() && line[i + 1] == u'"') {
        field += u'"';
        ++i;
      } else if (c == u'"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == u'"' && field.trimmed().isEmpty()) {
      quoted = true;
      field.clear();
    } else if (c == u',' || c == u'\t' || c == u'，') {
      fields << field.trimmed();
      field.clear();
    } else {
      field += c;
    }
  }
  // The last field is always added, so "a,b," gives three fields, the last one empty.
  fields << field.trimmed();
  return fields;
}

}  // namespace

QString decodeListFile(const QByteArray& bytes) {
  QByteArray body = bytes;
  // A leading UTF-8 byte-order mark means UTF-8, and the mark is dropped from the text.
  if (body.startsWith("\xEF\xBB\xBF")) return QString::fromUtf8(body.mid(3));
  // Chinese text in UTF-8 has three-byte sequences; GBK text never forms them across a file.
  const common::codepage::Utf8Form form = common::codepage::utf8Form(body);
  if (form == common::codepage::Utf8Form::Ascii || form == common::codepage::Utf8Form::Long)
    return QString::fromUtf8(body);
  bool ok = false;
  const QString gbk = common::codepage::decode(body, "GBK", &ok);
  // When the GBK decode reports failure, the bytes are read as UTF-8 after all.
  return ok ? gbk : QString::fromUtf8(body);
}

QString duplicateKey(const QString& keyword, const QString& target, const QString& engineName) {
  // Each part is trimmed and the parts are joined by newlines. "a ,x,谷歌" and "a,x , 谷歌" therefore
  // share one key, while letter case still makes keys differ.
  return keyword.trimmed() + u'\n' + target.trimmed() + u'\n' + engineName.trimmed();
}

QList<BulkLine> parseLines(const QString& text, bool* cut) {
  QList<BulkLine> out;
  if (cut) *cut = false;
  const QStringList lines = text.split(u'\n');
  for (int i = 0; i < lines.size(); ++i) {
    // Removing "\r" lets lists saved with CRLF line ends parse the same way as lists with LF only.
    const QString raw = QString(lines[i]).remove(u'\r').trimmed();
    if (raw.isEmpty() || raw.startsWith(u'#')) continue;
    // The limit is tested only when one more content line arrives, so a list of exactly kMostLines
    // lines leaves *cut false.
    if (out.size() >= kMostLines) {
      if (cut) *cut = true;
      break;
    }
    BulkLine line;
    // Counts every text line from 1, blank and comment lines included, so the number matches the
    // pasted text.
    line.number = i + 1;
    const QStringList f = fieldsOf(raw);
    line.keyword = f.value(0);
    line.target = f.value(1);
    line.engineName = f.value(2);
    line.group = f.value(3).left(40);
    bool deviceOk = true;
    line.device = history::deviceFromText(f.value(4), &deviceOk);
    const QStringList addresses = engines::engineAddresses(line.engineName);
    // Empty for an unknown engine name; the error check below catches that case.
    line.engineAddress = addresses.value(0);
    // Only the first failing check is recorded, in the order shown. Lines with an error are still
    // returned, so they get an outcome of their own.
    if (line.keyword.isEmpty())
      line.error = QStringLiteral("缺少关键词");
    else if (line.target.isEmpty())
      line.error = QStringLiteral("缺少目标网址");
    else if (addresses.isEmpty())
      line.error = QStringLiteral("引擎应为谷歌、百度或搜狗");
    else if (!deviceOk)
      line.error = QStringLiteral("设备应为电脑或手机");
    else if (f.size() > 5)
      line.error = QStringLiteral("字段过多");
    out << line;
  }
  return out;
}

}  // namespace mainwindow::bulk
