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
  // The server-side function that runs this statement in the guarded deployment, where clients
  // have no table rights (database/GuardedApi.h).
  Statement& calls(const QString& function);
  // A call that only the guarded deployment has: no text of its own, its values in bind order.
  static Statement call(const QString& function) { return Statement().calls(function); }
  const QString& function() const { return function_; }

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
  // The statement as its guarded function call, "select * from seo_api.f(p_token => $1,
  // p_name => $2 …)": the session token first, then each placeholder in order of first use as
  // p_<name> (each bound value in bind order for a bare call). Placeholders name0, name1 … of
  // one name travel as one array p_name. Empty when no function is named.
  QString renderCall(const QVariant& token, QVariantList* parameters) const;
  // True when the statement gives rows (a select, or a bare call); an action statement's
  // function gives the number of rows it changed.
  bool givesRows() const;

 private:
  QString sql_;
  QString function_;
  QList<QPair<QString, QVariant>> values_;
};
