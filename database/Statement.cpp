/*
 * Rewrites SQL written in SQL Server's form for PostgreSQL and SQLite, and turns a Statement's
 * bound ":name" values into text a backend can run. bind keeps name/value pairs in first-bound
 * order; render applies translate. renderLiteral and renderNumbered both walk the placeholders of
 * the translated text with forEachPlaceholder, putting in inline literals or $n parameters.
 * renderCall walks the untranslated text and builds a call to a function in seo_api with named
 * arguments. isWrite and givesRows classify a statement by its leading word.
 */
#include "database/Statement.h"

#include <QRegularExpression>
#include <algorithm>

namespace {

// Stands in for getdate(), the local current time, in each dialect.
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
  // Quotes toggle on every single quote, so an escaped '' toggles twice and commas or parentheses
  // inside a literal are never counted. Example: from after "datediff(" in "datediff(day, a.d,
  // f(b,c)) x", args become "day", "a.d" and "f(b,c)", and the index just past the closing ")"
  // before " x" is returned. Without a closing ")" the result is -1.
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

// SQL Server text is returned unchanged; the other dialects get datediff, getdate() and the
// row-lock hint rewritten.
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
    // A datediff without a closing parenthesis or without exactly three arguments stays as
    // written; the scan resumes after its "(".
    if (end < 0 || args.size() != 3) {
      pos = m.capturedEnd();
      continue;
    }
    const QString replacement = dayDiffFor(dialect, args[1], args[2]);
    out.replace(m.capturedStart(), end - m.capturedStart(), replacement);
    // The scan continues after the replacement, so its own text is not matched again.
    pos = m.capturedStart() + replacement.size();
  }
  static const QRegularExpression getdate(QStringLiteral("getdate\\s*\\(\\s*\\)"),
                                          QRegularExpression::CaseInsensitiveOption);
  out.replace(getdate, clockFor(dialect));
  // A row lock of a select: SQL Server's table hint, PostgreSQL's FOR UPDATE. SQLite locks the
  // whole file on a transaction's first write, so it needs neither.
  static const QRegularExpression rowLock(
      QStringLiteral("\\s+with\\s*\\(\\s*updlock\\s*,\\s*rowlock\\s*\\)"),
      QRegularExpression::CaseInsensitiveOption);
  // FOR UPDATE is appended to the end of the whole text, whatever clause ends it.
  if (out.contains(rowLock)) {
    out.remove(rowLock);
    if (dialect == Dialect::PostgreSql) out += QStringLiteral(" FOR UPDATE");
  }
  return out;
}

// Calls visit(start, end, name) for each ":name" outside quoted text and outside "::" casts.
template <typename Visit>
void forEachPlaceholder(const QString& sql, Visit visit) {
  // A quote opened by ' or " ends at the next matching quote, so a doubled '' inside a literal
  // closes and reopens it, and no placeholder is found inside either kind of quote.
  QChar quote;
  for (qsizetype i = 0; i < sql.size(); ++i) {
    const QChar c = sql[i];
    if (!quote.isNull()) {
      if (c == quote) quote = QChar();
      continue;
    }
    if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
      quote = c;
      continue;
    }
    if (c != QLatin1Char(':')) continue;
    if (i + 1 < sql.size() && sql[i + 1] == QLatin1Char(':')) {
      ++i;  // a cast
      continue;
    }
    qsizetype end = i + 1;
    while (end < sql.size() && (sql[end].isLetterOrNumber() || sql[end] == QLatin1Char('_')) &&
           sql[end].unicode() < 128)
      ++end;
    // A lone ":" or one followed by a digit, as in "12:30", is not a placeholder. Only ASCII
    // letters, digits and "_" make up a name.
    if (end == i + 1 || sql[i + 1].isDigit()) continue;
    visit(i, end, sql.mid(i + 1, end - i - 1));
    i = end - 1;
  }
}

// Numbers go in as their text; anything else is quoted with inner quotes doubled, e.g. O'Brien
// becomes 'O''Brien'. A bool falls to the quoted branch.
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

// Only the statement's leading keyword is looked at.
bool Statement::isWrite() const {
  static const QRegularExpression write(
      QStringLiteral(R"(^\s*(insert|update|delete|merge|create|alter|drop|truncate)\b)"),
      QRegularExpression::CaseInsensitiveOption);
  return write.match(sql_).hasMatch();
}

// A leading ":" is dropped, so bind(":id") and bind("id") name the same value; binding a name
// again replaces its value in place. It returns *this for chaining.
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
  QString out;
  qsizetype last = 0;
  forEachPlaceholder(sql, [&](qsizetype start, qsizetype end, const QString& name) {
    const auto it = std::find_if(values_.begin(), values_.end(),
                                 [&](const auto& v) { return v.first == name; });
    // An unbound placeholder is left in the text as ":name", because last does not move past it.
    if (it == values_.end()) return;
    out += sql.mid(last, start - last) + literal(it->second);
    last = end;
  });
  return out + sql.mid(last);
}

QString Statement::renderNumbered(Dialect dialect, QVariantList* parameters) const {
  const QString sql = render(dialect);
  QStringList names;
  QString out;
  qsizetype last = 0;
  // Each distinct name gets one number in order of first use: "a=:x or b=:y or c=:x" becomes "a=$1
  // or b=$2 or c=$1" with parameters [x, y].
  forEachPlaceholder(sql, [&](qsizetype start, qsizetype end, const QString& name) {
    qsizetype n = names.indexOf(name);
    if (n < 0) {
      names << name;
      n = names.size() - 1;
      const auto it = std::find_if(values_.begin(), values_.end(),
                                   [&](const auto& v) { return v.first == name; });
      // An unbound placeholder is NULL, as Qt's drivers bind it.
      parameters->append(it == values_.end() ? QVariant() : it->second);
    }
    out += sql.mid(last, start - last) + QLatin1Char('$') + QString::number(n + 1);
    last = end;
  });
  return out + sql.mid(last);
}

Statement& Statement::calls(const QString& function) {
  function_ = function;
  return *this;
}

bool Statement::givesRows() const {
  const QString text = sql_.trimmed();
  // Empty text counts as giving rows, as for a statement that only calls a function.
  return text.isEmpty() || text.startsWith(QLatin1String("select"), Qt::CaseInsensitive);
}

QString Statement::renderCall(const QVariant& token, QVariantList* parameters) const {
  // Without calls() there is nothing to render, and parameters is left untouched.
  if (function_.isEmpty()) return {};
  QStringList names;
  // With no SQL text, the argument order is the order of binding; otherwise it is the order the
  // placeholders first appear.
  if (sql_.trimmed().isEmpty()) {
    for (const auto& v : values_) names << v.first;
  } else {
    forEachPlaceholder(sql_, [&](qsizetype, qsizetype, const QString& name) {
      if (!names.contains(name)) names << name;
    });
  }
  auto valueOf = [&](const QString& name) {
    const auto it = std::find_if(values_.begin(), values_.end(),
                                 [&](const auto& v) { return v.first == name; });
    return it == values_.end() ? QVariant() : it->second;
  };
  static const QRegularExpression numbered(QStringLiteral("^(.*[^0-9])([0-9]+)$"));
  // The session token is always $1 and p_token.
  parameters->append(token);
  QStringList arguments{QStringLiteral("p_token => $1")};
  QStringList arrays;
  for (const QString& name : names) {
    const auto m = numbered.match(name);
    if (!m.hasMatch()) {
      parameters->append(valueOf(name));
      arguments << QStringLiteral("p_%1 => $%2").arg(name).arg(parameters->size());
      continue;
    }
    const QString base = m.captured(1);
    // Names ending in digits with the same stem form one array argument, placed where its first
    // member appears. Example: id, v1, v2 give "p_token => $1, p_id => $2, p_v => ARRAY[$3,$4]".
    if (arrays.contains(base)) continue;
    arrays << base;
    QStringList elements;
    for (const QString& other : names) {
      const auto o = numbered.match(other);
      if (!o.hasMatch() || o.captured(1) != base) continue;
      parameters->append(valueOf(other));
      elements << QStringLiteral("$%1").arg(parameters->size());
    }
    arguments << QStringLiteral("p_%1 => ARRAY[%2]").arg(base, elements.join(QLatin1Char(',')));
  }
  return QStringLiteral("select * from seo_api.%1(%2)")
      .arg(function_, arguments.join(QStringLiteral(", ")));
}
