#pragma once

#include <QList>
#include <QString>

#include "account/KeywordPurchase.h"

// The purchases whose outcome the client does not know yet, in a file of its own beside set.dat:
// each is written before its transaction starts (and again with the server's transaction id
// before its COMMIT), and taken out once its outcome is known. A purchase cut off by a lost
// connection, a crash or a killed client is still there at the next sign-in or purchase and is
// looked up instead of bought again. The file is replaced whole, only after the new bytes are on
// disk; a file that cannot be read or written is an error the purchase reports before charging.
class KeptPurchases {
 public:
  static QString defaultFileName() { return QStringLiteral("purchases.pending"); }

  explicit KeptPurchases(QString path = defaultFileName()) : path_(std::move(path)) {}
  QString path() const { return path_; }

  // Every kept order; false with error set when the file exists and cannot be read whole.
  bool load(QList<account::purchase::Order>* orders, QString* error) const;
  // Keeps order (replacing one with the same identifier).
  bool keep(const account::purchase::Order& order, QString* error);
  // Takes the order with this identifier out (nothing to do when it is not kept).
  bool drop(const QString& transactionId, QString* error);

 private:
  QString path_;
};
