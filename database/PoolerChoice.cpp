#include "database/PoolerChoice.h"

namespace poolerchoice {

int addressFor(const QString& account, int count) {
  if (count <= 1 || account.isEmpty()) return 0;
  quint32 hash = 2166136261u;
  for (const char c : account.toUtf8()) {
    hash ^= quint8(c);
    hash *= 16777619u;
  }
  // FNV's low bits follow the names' last characters ("c1", "c2" …): mix every bit into them.
  hash ^= hash >> 16;
  hash *= 0x85ebca6bu;
  hash ^= hash >> 13;
  hash *= 0xc2b2ae35u;
  hash ^= hash >> 16;
  return int(hash % quint32(count));
}

QList<int> addressOrder(const QString& account, int count) {
  QList<int> order;
  const int first = addressFor(account, count);
  for (int i = 0; i < count; ++i) order << (first + i) % count;
  return order;
}

}  // namespace poolerchoice
