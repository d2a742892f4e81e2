#include "database/Statement.h"

#include <QRegularExpression>
#include <algorithm>

namespace {

QString clockFor(Dialect dialect) {
  switch (dialect) {
    case Dialect::SqlServer:
      return QStringLiteral("getdate()");
    case Dialect::PostgreSql:
      return QStringLiteral("LOCALTIMESTAMP");
    case Dialect::Sqlite:
      return QStringLiteral("datetime('now','localtime')");
  }
  return {};
}

// Whole days between a and b counted as midnights crossed, like SQL Server's datediff(day,a,b).
QString dayDiffFor(Dialect dialect, const QString& a, const QString& b) {
  switch (dialect) {
    case Dialect::SqlServer:
      return QStringLiteral("datediff(day,%1,%2)").arg(a, b);
    case Dialect::PostgreSql:
      return QStringLiteral("(CAST(%2 AS date) - CAST(%1 AS date))").arg(a, b);
    case Dialect::Sqlite:
      return QStringLiteral("CAST(julianday(date(%2)) - julianday(date(%1)) AS INTEGER)").arg(a, b);
  }
  return {};
}

// Splits "day,a,b)" after "datediff(" at top-level commas; returns the end index past ")".
qsizetype splitArguments(const QString& sql, qsizetype from, QStringList* args) {
  int depth = 0;
  QString current;
  bool quoted = false;
  for (qsizetype i = from; i < sql.size(); ++i) {
    const QChar c = sql[i];
    if (c == QLatin1Char('\'')) quoted = !quoted;
    if (!quoted) {
      if (c == QLatin1Char('(')) ++depth;
      if (c == QLatin1Char(')')) {
        if (depth == 0) {
          args->append(current.trimmed());
          return i + 1;
        }
        --depth;
      }
      if (c == QLatin1Char(',') && depth == 0) {
        args->append(current.trimmed());
        current.clear();
        continue;
      }
    }
    current += c;
  }
  return -1;
}

QString translate(const QString& sql, Dialect dialect) {
  if (dialect == Dialect::SqlServer) return sql;
  QString out = sql;
  static const QRegularExpression datediff(QStringLiteral("datediff\\s*\\("),
                                           QRegularExpression::CaseInsensitiveOption);
  qsizetype pos = 0;
  QRegularExpressionMatch m;
  while ((m = datediff.match(out, pos)).hasMatch()) {
    QStringList args;
    const qsizetype end = splitArguments(out, m.capturedEnd(), &args);
    if (end < 0 || args.size() != 3) {
      pos = m.capturedEnd();
      continue;
    }
    const QString replacement = dayDiffFor(dialect, args[1], args[2]);
    out.replace(m.capturedStart(), end - m.capturedStart(), replacement);
    pos = m.capturedStart() + replacement.size();
  }
  static const QRegularExpression getdate(QStringLiteral("getdate\\s*\\(\\s*\\)"),
                                          QRegularExpression::CaseInsensitiveOption);
  out.replace(getdate, clockFor(dialect));
  return out;
}

QString literal(const QVariant& value) {
  if (value.isNull()) return QStringLiteral("NULL");
  switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
      return value.toString();
    default: {
      QString text = value.toString();
      text.replace(QLatin1Char('\''), QLatin1String("''"));
      return QLatin1Char('\'') + text + QLatin1Char('\'');
    }
  }
}

}  // namespace

Statement& Statement::bind(const QString& name, const QVariant& value) {
  const QString key = name.startsWith(QLatin1Char(':')) ? name.mid(1) : name;
  for (auto& v : values_) {
    if (v.first == key) {
      v.second = value;
      return *this;
    }
  }
  values_.append({key, value});
  return *this;
}

QString Statement::render(Dialect dialect) const {
  return translate(sql_, dialect);
}

QString Statement::renderLiteral(Dialect dialect) const {
  const QString sql = render(dialect);
  static const QRegularExpression placeholder(QStringLiteral(":([A-Za-z_][A-Za-z0-9_]*)"));
  QString out;
  qsizetype last = 0;
  bool quoted = false;
  for (qsizetype i = 0; i < sql.size(); ++i) {
    if (sql[i] == QLatin1Char('\'')) quoted = !quoted;
    if (quoted || sql[i] != QLatin1Char(':')) continue;
    const auto m = placeholder.match(sql, i, QRegularExpression::NormalMatch,
                                     QRegularExpression::AnchorAtOffsetMatchOption);
    if (!m.hasMatch()) continue;
    const auto it = std::find_if(values_.begin(), values_.end(),
                                 [&](const auto& v) { return v.first == m.captured(1); });
    if (it == values_.end()) continue;
    out += sql.mid(last, i - last) + literal(it->second);
    last = m.capturedEnd();
    i = last - 1;
  }
  return out + sql.mid(last);
}
