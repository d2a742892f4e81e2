#pragma once

#include <QList>
#include <QString>

// Several pooler addresses in one connection string: each account keeps to one of them (the
// same in every client and every run), the accounts spread evenly over all, and when an
// account's own does not take the login the next ones are tried in turn.
namespace poolerchoice {

// The index of account's own address among count: a stable hash of its name (FNV-1a over the
// UTF-8 bytes, then mixed; Qt's qHash is seeded per process). 0 with one address or no account
// yet.
int addressFor(const QString& account, int count);

// Every index of count in the order to try them: account's own first, then the next ones,
// wrapping round.
QList<int> addressOrder(const QString& account, int count);

}  // namespace poolerchoice
