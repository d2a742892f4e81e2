#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

namespace history {

// One cell as a CSV field: quoted when it holds a quote, comma or line break (quotes doubled),
// and prefixed with an apostrophe when it starts like a spreadsheet formula (= + - @, or a tab or
// carriage return), so that a spreadsheet shows it as text.
QString csvField(const QString& cell);
// A whole document: UTF-8 with a byte-order mark (spreadsheets then read Chinese text
// correctly), fields separated by commas, every record ended by CRLF.
QByteArray csvDocument(const QVector<QStringList>& rows);

}  // namespace history
