#pragma once

#include <QString>
#include <QStringList>

// The guarded deployment of the service database on PostgreSQL, for clients that cannot be
// trusted: the client role has no table rights at all and calls one function per statement in
// schema seo_api. Each function is SECURITY DEFINER, owned by a role no client has (seo_guard,
// which cannot log in), with a fixed search_path and its own lock and statement time-outs, and
// acts only for the session whose token it is given:
//   - sign-in functions check the digest on the server and open a session: a token of 244 random
//     bits, kept only as its SHA-256, expiring after 12 hours without use; sign_out ends it;
//   - no function returns a password digest;
//   - money and paid days change only in keyword_purchase (one transaction, the price, total,
//     commission and balance check taken on the server);
//   - another account's keyword is touched only by exchange_count_visit and exchange_suspend,
//     which check that it is active and write an audit row (seo_private.laudit);
//   - service_config hands the configuration out without its secrets.
namespace database::guarded {

inline constexpr const char* kApiSchema = "seo_api";
inline constexpr const char* kOwnerRole = "seo_guard";
// The column a sign-in function gives the session token in; the client takes it out of the row.
inline constexpr const char* kSessionColumn = "seo_session";

// Every function name a client may call (sign_out included).
QStringList functionNames();

// The statements that set the deployment up in the current database for clientRole, after the
// schema and the client role exist: the owner role, the session and audit tables, the functions,
// and the client role's rights cut down to EXECUTE on them. Run as a superuser; repeatable.
QStringList setupStatements(const QString& clientRole);

}  // namespace database::guarded
