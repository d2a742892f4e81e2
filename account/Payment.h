#pragma once

#include <QString>
#include <QUrl>

// The service's online payment page for an amount and an account.
namespace payment {

// base + "?moneypay=" + amount + "&code=" + code; the amount as plain decimal text.
QUrl paymentAddress(const QString& base, double amount, const QString& code);

}  // namespace payment
