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

QVariant Recordset::value(const QString& column) const {
  if (!open_ || pos_ < 0 || pos_ >= rows_.size())
    throw DbError(QStringLiteral("BOF 或 EOF 中有一个是“真”，或者当前记录已被删除"));
  for (qsizetype i = 0; i < columns_.size(); ++i)
    if (columns_[i].compare(column, Qt::CaseInsensitive) == 0) return rows_[pos_][i];
  throw DbError(QStringLiteral("在对应所需名称或序数的集合中，未找到项目：%1").arg(column));
}

QString Recordset::text(const QString& column) const {
  const QVariant v = value(column);
  if (v.isNull()) return {};
  // Dates read the same on every backend: SQLite keeps text, the others give date types.
  if (v.typeId() == QMetaType::QDateTime)
    return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
  if (v.typeId() == QMetaType::QDate) return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
  return v.toString();
}
