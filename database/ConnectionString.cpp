#include "database/ConnectionString.h"

#include <QStringList>

#include "database/Timeouts.h"

namespace {

constexpr int kLoginTimeoutSeconds = 15;

QString first(const QMap<QString, QString>& ado, const QStringList& keys) {
  for (const QString& k : keys)
    if (ado.contains(k)) return ado.value(k);
  return {};
}

// ODBC values go in braces; a closing brace is doubled. "};" cannot be carried at all.
std::optional<QString> braced(const QString& value) {
  if (value.contains(QLatin1String("};"))) return std::nullopt;
  QString v = value;
  v.replace(QLatin1Char('}'), QLatin1String("}}"));
  return QLatin1Char('{') + v + QLatin1Char('}');
}

}  // namespace

QMap<QString, QString> parseAdoConnectionString(const QString& text) {
  QMap<QString, QString> out;
  qsizetype i = 0;
  while (i < text.size()) {
    const qsizetype eq = text.indexOf(QLatin1Char('='), i);
    if (eq < 0) break;
    const QString key = text.mid(i, eq - i).trimmed().toLower();
    qsizetype j = eq + 1;
    while (j < text.size() && text[j] == QLatin1Char(' ')) ++j;
    QString value;
    if (j < text.size() && (text[j] == QLatin1Char('"') || text[j] == QLatin1Char('\''))) {
      const QChar quote = text[j];
      const qsizetype close = text.indexOf(quote, j + 1);
      value = text.mid(j + 1, close < 0 ? -1 : close - j - 1);
      j = close < 0 ? text.size() : close + 1;
      const qsizetype semi = text.indexOf(QLatin1Char(';'), j);
      i = semi < 0 ? text.size() : semi + 1;
    } else {
      const qsizetype semi = text.indexOf(QLatin1Char(';'), j);
      value = text.mid(j, semi < 0 ? -1 : semi - j).trimmed();
      i = semi < 0 ? text.size() : semi + 1;
    }
    if (!key.isEmpty() && !out.contains(key)) out.insert(key, value);
  }
  return out;
}

QString odbcStringFor(const QMap<QString, QString>& ado, QString* error) {
  QString server = first(
      ado, {QStringLiteral("data source"), QStringLiteral("server"), QStringLiteral("address"),
            QStringLiteral("addr"), QStringLiteral("network address")});
  if (server.startsWith(QLatin1String("tcp:"), Qt::CaseInsensitive)) server = server.mid(4);
  if (server.isEmpty()) {
    if (error) *error = QStringLiteral("连接字符串缺少服务器地址");
    return {};
  }
  QString port;
  const qsizetype comma = server.indexOf(QLatin1Char(','));
  if (comma >= 0) {
    port = server.mid(comma + 1).trimmed();
    server = server.left(comma).trimmed();
  }
  QStringList parts{QStringLiteral("DRIVER={FreeTDS}")};
  auto add = [&](const QString& keyword, const QString& value) {
    if (value.isEmpty()) return true;
    const auto b = braced(value);
    if (!b) return false;
    parts << keyword + QLatin1Char('=') + *b;
    return true;
  };
  bool ok = add(QStringLiteral("SERVER"), server);
  if (!port.isEmpty()) parts << QStringLiteral("PORT=") + QString::number(port.toInt());
  ok = ok && add(QStringLiteral("DATABASE"),
                 first(ado, {QStringLiteral("initial catalog"), QStringLiteral("database")}));
  const QString security = ado.value(QStringLiteral("integrated security")).toLower();
  if (security == QLatin1String("sspi") || security == QLatin1String("true")) {
    parts << QStringLiteral("Trusted_Connection=Yes");
  } else {
    ok = ok &&
         add(QStringLiteral("UID"), first(ado, {QStringLiteral("user id"), QStringLiteral("uid")}));
    ok = ok && add(QStringLiteral("PWD"),
                   first(ado, {QStringLiteral("password"), QStringLiteral("pwd")}));
  }
  if (!ok) {
    if (error) *error = QStringLiteral("连接字符串含有无法传递的字符");
    return {};
  }
  parts << QStringLiteral("TDS_Version=auto") << QStringLiteral("ClientCharset=UTF-8")
        << QStringLiteral("Timeout=%1").arg(kLoginTimeoutSeconds);
  return parts.join(QLatin1Char(';'));
}

std::optional<ConnectionTarget> connectionTargetFor(const QString& adoString, QString* error) {
  const auto ado = parseAdoConnectionString(adoString);
  const QString provider = ado.value(QStringLiteral("provider")).trimmed().toLower();
  ConnectionTarget t;
  if (provider == QLatin1String("sqlite")) {
    t.dialect = Dialect::Sqlite;
    t.driver = QStringLiteral("QSQLITE");
    t.databaseName = first(ado, {QStringLiteral("data source"), QStringLiteral("database")});
    if (t.databaseName.isEmpty()) {
      if (error) *error = QStringLiteral("连接字符串缺少数据库文件");
      return std::nullopt;
    }
    // No busy wait inside SQLite (it would sleep on the window's thread): a locked database
    // answers at once, and the client waits and tries again in its own wait loop.
    t.connectOptions = QStringLiteral("QSQLITE_BUSY_TIMEOUT=0");
    return t;
  }
  if (provider == QLatin1String("postgresql")) {
    t.dialect = Dialect::PostgreSql;
    t.driver = QStringLiteral("QPSQL");
    const QStringList hosts = first(ado, {QStringLiteral("server"), QStringLiteral("host"),
                                          QStringLiteral("data source")})
                                  .split(QLatin1Char(','));
    const QStringList ports = first(ado, {QStringLiteral("port")}).split(QLatin1Char(','));
    if (hosts.size() > 1 && ports.size() > 1 && hosts.size() != ports.size()) {
      if (error) *error = QStringLiteral("连接字符串的服务器与端口数目不一致");
      return std::nullopt;
    }
    for (qsizetype i = 0; i < qMax(hosts.size(), ports.size()); ++i) {
      ServerAddress a;
      a.host = hosts.value(hosts.size() > 1 ? i : 0).trimmed();
      a.port = ports.value(ports.size() > 1 ? i : 0).trimmed().toInt();
      if (a.port <= 0) a.port = 5432;
      t.addresses << a;
    }
    t.host = t.addresses.first().host;
    t.port = t.addresses.first().port;
    t.databaseName = first(ado, {QStringLiteral("database"), QStringLiteral("initial catalog")});
    t.user = first(ado, {QStringLiteral("user id"), QStringLiteral("uid"), QStringLiteral("user")});
    t.password = first(ado, {QStringLiteral("password"), QStringLiteral("pwd")});
    t.connectOptions = QStringLiteral("connect_timeout=%1").arg(kLoginTimeoutSeconds);
    // A high-availability pair lists both nodes: only the one that takes writes (the primary) is
    // kept, a standby's login is refused and the next address tried.
    const QString attrs = ado.value(QStringLiteral("target session attrs")).trimmed().toLower();
    if (attrs == QLatin1String("read-write") || attrs == QLatin1String("primary"))
      t.connectOptions += QStringLiteral(";target_session_attrs=") + attrs;
    t.guarded = ado.value(QStringLiteral("service mode"))
                    .trimmed()
                    .compare(QLatin1String("guarded"), Qt::CaseInsensitive) == 0;
    return t;
  }
  if (provider.startsWith(QLatin1String("sqloledb")) ||
      provider.startsWith(QLatin1String("sqlncli")) ||
      provider.startsWith(QLatin1String("msoledbsql"))) {
    t.dialect = Dialect::SqlServer;
    t.driver = QStringLiteral("QODBC");
    t.databaseName = odbcStringFor(ado, error);
    if (t.databaseName.isEmpty()) return std::nullopt;
    t.connectOptions = QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=%1").arg(kLoginTimeoutSeconds);
    return t;
  }
  if (error) *error = QStringLiteral("未知的数据库提供程序：%1").arg(provider);
  return std::nullopt;
}

std::optional<QString> namingGuarded(const QString& adoString, QString* error) {
  const auto target = connectionTargetFor(adoString, error);
  if (!target) return std::nullopt;
  if (target->dialect != Dialect::PostgreSql) {
    if (error)
      *error = QStringLiteral("客户端设置要求受保护的服务，连接数据却不是 PostgreSQL 数据库");
    return std::nullopt;
  }
  if (target->guarded) return adoString;
  // In front: the first of two equal keys counts.
  return QStringLiteral("Service Mode=Guarded;") + adoString;
}
