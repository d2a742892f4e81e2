#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

#include "database/Dialect.h"

// One SQL statement of the system: its SQL Server text with named placeholders (":name") for
// every value, and the values bound to them. getdate() and datediff(day, a, b) are written as
// SQL Server has them and rendered per dialect, and so is the row-lock hint
// "with (updlock,rowlock)" after a table name (FOR UPDATE on PostgreSQL, nothing on SQLite).
//
//   Statement s("select lid from luser_domain where lcode_disc=:code");
//   s.bind("code", code);
class Statement {
 public:
  Statement() = default;
  explicit Statement(QString sql) : sql_(std::move(sql)) {}

  Statement& bind(const QString& name, const QVariant& value);

  const QString& sql() const { return sql_; }
  const QList<QPair<QString, QVariant>>& values() const { return values_; }
  bool isEmpty() const { return sql_.trimmed().isEmpty(); }
  // The statement changes rows or tables (it starts with insert, update, delete, merge, create,
  // alter, drop or truncate): it runs through ServiceDatabase::execute(), never query().
  bool isWrite() const;

  // The text the backend runs (placeholders kept, clock and day differences translated).
  QString render(Dialect dialect) const;
  // The text with every value inlined as a literal: text quoted with quotes doubled, numbers
  // bare. Used to compare with the documented statement texts, never to run a statement.
  QString renderLiteral(Dialect dialect = Dialect::SqlServer) const;
  // The text PostgreSQL runs as one parameterised execution: each placeholder becomes $1, $2 …
  // in order of first use, and parameters receives the values in that order.
  QString renderNumbered(Dialect dialect, QVariantList* parameters) const;

 private:
  QString sql_;
  QList<QPair<QString, QVariant>> values_;
};
