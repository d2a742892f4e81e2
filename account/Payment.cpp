#include "account/Payment.h"

#include <QUrl>

#include "account/MoneyText.h"

namespace payment {

QString paymentAddress(const QString& base, double amount, const QString& code) {
  return base + QStringLiteral("?moneypay=") + moneytext::decimal(amount) +
         QStringLiteral("&code=") + QString::fromLatin1(QUrl::toPercentEncoding(code));
}

}  // namespace payment
