#pragma once

#include <QString>

// The service's online payment page for an amount and an account.
namespace account::payment {

// base + "?moneypay=" + amount + "&code=" + code; the amount as plain decimal text. The base comes
// from the service's configuration: open the result through the link filter like any other link.
QString paymentAddress(const QString& base, double amount, const QString& code);

}  // namespace account::payment
