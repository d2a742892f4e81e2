#pragma once

#include <QDate>
#include <QString>
#include <optional>

// A fresh service database with the schema on the PostgreSQL server named by SEO_PG_HOST,
// SEO_PG_PORT and SEO_PG_USER, seeded for the purchase benchmark: `accounts` buyers b0 … bN-1,
// each recruited by its own promoter p0 … pN-1 and owning one keyword whose paid period ended
// yesterday.
namespace purchasebench {

struct Seed {
  int accounts = 1;
  double balance = 0;  // each buyer's opening balance
  double price = 0;    // the monthly keyword price in lconfig_all
  QDate today;
};

class PurchaseDatabase {
 public:
  PurchaseDatabase() = default;
  ~PurchaseDatabase();
  PurchaseDatabase(const PurchaseDatabase&) = delete;
  PurchaseDatabase& operator=(const PurchaseDatabase&) = delete;

  // Creates and seeds the database; false with why set when the server is missing or refuses.
  bool create(const Seed& seed, QString* why);
  // Drops the database; every connection to it must be closed first.
  void drop();

  // The ADO connection string the client's ServiceDatabase opens.
  QString ado() const { return ado_; }
  // Row id of buyer i's keyword.
  qint64 keywordId(int account) const;

 private:
  QString ado_;
};

}  // namespace purchasebench
