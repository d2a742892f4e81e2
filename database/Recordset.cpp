#include "database/Recordset.h"

#include <QDate>
#include <QDateTime>

#include "database/DbError.h"

void Recordset::close() {
  open_ = false;
  rows_.clear();
  columns_.clear();
  pos_ = 0;
}

void Recordset::fill(QStringList columns, QList<QVector<QVariant>> rows) {
  columns_ = std::move(columns);
  rows_ = std::move(rows);
  pos_ = 0;
  open_ = true;
}

namespace {

void throwUnlessOnARecord(bool onARecord) {
  if (!onARecord) throw DbError(QStringLiteral("BOF 或 EOF 中有一个是“真”，或者当前记录已被删除"));
}

// Dates read the same on every backend: SQLite keeps text, the others give date types.
QString textOf(const QVariant& v) {
  if (v.isNull()) return {};
  if (v.typeId() == QMetaType::QDateTime)
    return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
  if (v.typeId() == QMetaType::QDate) return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
  return v.toString();
}

}  // namespace

int Recordset::columnIndex(const QString& column) const {
  for (qsizetype i = 0; i < columns_.size(); ++i)
    if (columns_[i].compare(column, Qt::CaseInsensitive) == 0) return int(i);
  throw DbError(QStringLiteral("在对应所需名称或序数的集合中，未找到项目：%1").arg(column));
}

QVariant Recordset::value(const QString& column) const {
  throwUnlessOnARecord(open_ && pos_ >= 0 && pos_ < rows_.size());
  return rows_[pos_][columnIndex(column)];
}

QVariant Recordset::valueAt(int index) const {
  throwUnlessOnARecord(open_ && pos_ >= 0 && pos_ < rows_.size());
  if (index < 0 || index >= rows_[pos_].size())
    throw DbError(QStringLiteral("在对应所需名称或序数的集合中，未找到项目：%1").arg(index));
  return rows_[pos_][index];
}

QString Recordset::text(const QString& column) const {
  return textOf(value(column));
}

QString Recordset::textAt(int index) const {
  return textOf(valueAt(index));
}
