#pragma once

#include <QString>
#include <functional>
#include <memory>

#include "bench/database/ScaleDatabase.h"
#include "bench/database/Truth.h"

// The faults the scale benchmark puts to a running deployment, each on a schedule in seconds from
// the clients' start: a PostgreSQL restart (fast, and immediate as in a crash), a pooler restart,
// a pooler that hangs (stopped for 40 s, its port still open), one promoter's row held by another
// transaction, transactions left idle on the pooler, commits whose answer is lost on the way to
// the clients (a relay in front of the pooler drops them), commits cut while they still run on
// the server, and clients killed in the middle of a purchase.
namespace scalebench {

class Fault {
 public:
  virtual ~Fault() = default;
  // Called about once a second while the clients run.
  virtual void at(int second) = 0;
  // Where client number `index` connects (a relay for some of them for the lost commits; the
  // pooler otherwise).
  virtual int clientPort(int poolerPort, int /*index*/) { return poolerPort; }
  // What the fault itself measured (a restart's length), for the table; empty: nothing.
  virtual QString note() const { return {}; }
  // The poolers the clients are handed (each account keeps to its own among several).
  virtual QList<int> poolerPorts(int poolerPort) const { return {poolerPort}; }
  // The shortest run that shows the fault and the time after it.
  virtual int minimumSeconds() const { return 0; }
  // What the users of purchases the fault ran itself were told (a killed client's).
  virtual Tellings told() const { return {}; }
};

// The names in the order the fault table prints them.
QStringList faultNames();

// The fault of that name on database's cluster (SEO_PG_DIR, through scripts/pg-cluster.sh), the
// pooler on poolerPort; nullptr for an unknown name. program: this benchmark's binary, for the
// killed clients (runPurchaseChild).
std::unique_ptr<Fault> makeFault(const QString& name, const ScaleDatabase& database, int poolerPort,
                                 const QString& program);

// A client process that buys, one purchase after another, as the purchase button does: each kept
// in keptFile before it starts and until its outcome is known, each outcome printed ("told ID
// bought|failed|unknown") the moment the user would read it. Runs until it is killed.
int runPurchaseChild(const QString& ado, const QString& code, const QString& keptFile);

}  // namespace scalebench
