#pragma once

#include <QDate>
#include <QString>

#include "database/Statement.h"

// Every statement of the account tools (purchase, details, agent levels), with values bound.
namespace accountsql {

// Purchase.
Statement keywordPrice();
Statement buyerAccount(const QString& buyerCode);
// The debit, relative to the stored balance and only while the balance covers it: a second
// purchase racing this one can never overdraw or overwrite it.
Statement debit(const QString& buyerCode, double total);
Statement creditPromoter(const QString& promoterCode, qint32 commission);
// The money record of a commission; the amount is the purchase total, written as text. It
// carries the purchase's transaction identifier (see transactionStored).
Statement commissionRecord(const QString& buyerCode, const QString& promoterCode, double total,
                           const QString& transactionId);
// The money record of a purchase that pays no commission: its only place for the identifier.
Statement purchaseRecord(const QString& buyerCode, double total, const QString& transactionId);
// Whether the money transaction with this identifier (made by the client, one per transaction)
// was stored: one row when it was.
Statement transactionStored(const QString& transactionId);
// The paid period's end, read with the row locked until the purchase's transaction ends, so two
// purchases of one keyword extend it one after the other. Both statements only reach a keyword
// of the buyer's own: another account's keyword id buys nothing.
Statement keywordEnd(qint64 keywordId, const QString& buyerCode);
Statement setKeywordEnd(qint64 keywordId, const QString& buyerCode, const QDate& newEnd);
// The whole purchase as one server-side function, where clients may not touch money (the
// guarded deployment): price, total, commission, balance and the new end are the server's.
Statement guardedPurchase(const QString& buyerCode, qint64 keywordId, qint32 months,
                          const QString& transactionId);

// Account details. Only the changed name and e-mail are looked up; with neither changed the
// condition stays 1=2 and no row comes back.
Statement detailsDuplicates(const QString& userName, const QString& email,
                            const QString& storedUserName, const QString& storedEmail);
Statement updateDetails(const QString& userName, const QString& email, const QString& digest,
                        const QString& code);

// Agent levels above grade 0, in grade order.
Statement agentLevels();

}  // namespace accountsql
