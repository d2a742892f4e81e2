#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class StopFlag;

// A server's host name turned into addresses before the login, so that the login itself never
// waits on the system's resolver: libpq would look the name up inside its non-blocking connect,
// blocking the thread for as long as the resolver takes. The lookup runs on a thread of its own,
// which nobody waits for once the wait has ended.
namespace database::hostlookup {

// Looks a name up, blocking; the numeric addresses in the order to try them, none when the name
// has none. The system's own: getaddrinfo.
using Resolver = std::function<QStringList(const QString& host)>;
QStringList systemResolver(const QString& host);

// False for an address written as one (IPv4, IPv6) and for a Unix socket folder: nothing to
// look up.
bool needsLookup(const QString& host);

enum class Ended { Done, Stopped, TimedOut };

// Waits for resolver's answer about host: on the application's thread in its event loop (the
// window paints), elsewhere in short sleeps. A set() of stop during the wait, quitting or the
// bound (ms, < 0: none) ends it first; the lookup is then left to finish on its own.
QStringList resolve(const QString& host, const Resolver& resolver, StopFlag* stop, int boundMs,
                    Ended* ended);

}  // namespace database::hostlookup
