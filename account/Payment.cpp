#include "account/Payment.h"

#include <QUrl>

#include "account/MoneyText.h"

namespace account::payment {

QString paymentAddress(const QString& base, double amount, const QString& code) {
  return base + QStringLiteral("?moneypay=") + account::moneytext::decimal(amount) +
         QStringLiteral("&code=") + QString::fromLatin1(QUrl::toPercentEncoding(code));
}

}  // namespace account::payment
