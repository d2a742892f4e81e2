#pragma once

#include <QString>
#include <functional>
#include <memory>

#include "bench/database/ScaleDatabase.h"

// The faults the scale benchmark puts to a running deployment, each on a schedule in seconds from
// the clients' start: a PostgreSQL restart, a pooler restart, one promoter's row held by another
// transaction, transactions left idle on the pooler, and commits whose answer is lost on the way
// to the clients (a relay in front of the pooler drops them).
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
};

// The names in the order the fault table prints them.
QStringList faultNames();

// The fault of that name on database's cluster (SEO_PG_DIR, through scripts/pg-cluster.sh), the
// pooler on poolerPort; nullptr for an unknown name.
std::unique_ptr<Fault> makeFault(const QString& name, const ScaleDatabase& database,
                                 int poolerPort);

}  // namespace scalebench
