#pragma once

#include <QDate>
#include <QString>

// A fresh service database for the scale benchmark on the server of SEO_PG_HOST/SEO_PG_PORT:
// `accounts` clients c0 … cN-1 with a large balance and three keywords each whose paid period has
// ended, recruited by 50 promoters, the keyword price, and the limited client role with its
// grants and time-outs. Clients connect as that role, straight or through the pooler. In the
// guarded deployment the role may only call the service's functions: each client signs in with
// its digest (kDigest) for a session first, and the money is read as the administrator.
namespace scalebench {

inline constexpr double kPrice = 20;     // commission 2
inline constexpr double kBalance = 1e6;  // never runs out
inline constexpr int kKeywordsEach = 3;
inline constexpr int kPromoters = 50;
// Every client's password digest: the guarded sign-in checks it on the server.
inline constexpr char kDigest[] = "5ebe2294ecd0e0f0";

struct MoneyAndDays {
  double balances = 0;  // sum of the clients' balances
  double earned = 0;    // sum of the promoters' commission earned
  double recorded = 0;  // sum of the money records
  qint64 records = 0;
  qint64 paidDays = 0;  // days of paid period still to run, over all keywords
};

class ScaleDatabase {
 public:
  ~ScaleDatabase();
  // False with why set when the server is missing or refuses. guarded: the guarded deployment
  // (database/GuardedApi.h), as `seo-service --guarded` sets it up.
  bool create(int accounts, QString* why, bool guarded = false);
  // The client role's connection string, to the server itself or to the poolers' ports (several:
  // each account keeps to one); in the guarded deployment it names the mode, as the bootstrap's
  // answer does.
  QString clientAdo(const QList<int>& ports) const;
  bool guarded() const { return guarded_; }
  int accounts() const { return accounts_; }
  QString adminAdo() const { return adminAdo_; }
  MoneyAndDays read(const QDate& today) const;

 private:
  QString adminAdo_;
  QString database_;
  QString host_;
  bool guarded_ = false;
  int accounts_ = 0;
};

// The server process (postmaster) of the cluster adminAdo reaches; 0 when unknown.
int postmasterOf(const QString& adminAdo);

// Proportional set size of that cluster's processes (the postmaster and its children), in MiB
// (shared memory counted once); other clusters on the machine are not counted.
double serverMemoryMiB(int postmaster);

}  // namespace scalebench
