#include "account/Payment.h"

#include "account/MoneyText.h"

namespace payment {

QUrl paymentAddress(const QString& base, double amount, const QString& code) {
  const QString text = base + QStringLiteral("?moneypay=") + moneytext::decimal(amount) +
                       QStringLiteral("&code=") +
                       QString::fromLatin1(QUrl::toPercentEncoding(code));
  return QUrl(text);
}

}  // namespace payment
