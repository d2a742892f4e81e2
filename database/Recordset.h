#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

// A result read whole when opened (a static cursor): the record count works on every backend
// without QSqlQuery::size(), and the connection never holds a half-read result.
class Recordset {
 public:
  bool isOpen() const { return open_; }
  void close();

  int recordCount() const { return static_cast<int>(rows_.size()); }
  bool eof() const { return pos_ >= rows_.size(); }
  bool bof() const { return pos_ < 0 || rows_.isEmpty(); }
  void moveFirst() { pos_ = 0; }
  void moveNext() { ++pos_; }
  int position() const { return static_cast<int>(pos_); }

  // Columns by name, case-insensitive. Reading past the end or an unknown column is an error.
  QVariant value(const QString& column) const;
  bool isNull(const QString& column) const { return value(column).isNull(); }
  // The value as text; NULL gives the empty text.
  QString text(const QString& column) const;
  QStringList columns() const { return columns_; }
  // A column's position, found by name as above once, for reading many rows by position.
  int columnIndex(const QString& column) const;
  QVariant valueAt(int index) const;
  QString textAt(int index) const;

 private:
  friend class ServiceDatabase;
  void fill(QStringList columns, QList<QVector<QVariant>> rows);

  QStringList columns_;
  QList<QVector<QVariant>> rows_;
  qsizetype pos_ = 0;
  bool open_ = false;
};
