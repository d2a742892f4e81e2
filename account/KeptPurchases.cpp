/*
 * Keeps purchase orders in a text file: a header line, then one tab-separated line per order, with
 * text fields percent-encoded. load reads and checks the whole file. keep and drop each load the
 * file, change the list in memory and save it whole through saveWholeFile, so every change
 * rewrites the file. Orders are matched by transactionId.
 */
#include "account/KeptPurchases.h"

#include <QFile>
#include <QUrl>

#include "common/FileSave.h"

namespace {

// The first line must equal this exactly, or load fails.
const QByteArray kHeader = QByteArrayLiteral("seo-kept-purchases 1");

// Percent-encoding turns tabs and newlines inside text into escapes, so they cannot split a field
// or a line.
QByteArray field(const QString& text) {
  return QUrl::toPercentEncoding(text);
}

QString text(const QByteArray& field) {
  return QUrl::fromPercentEncoding(field);
}

QByteArray lineOf(const account::purchase::Order& o) {
  // Seven fields in a fixed order. The total uses 17 significant digits so the double reads back
  // as the same value.
  return QByteArrayList{field(o.transactionId),
                        field(o.buyerCode),
                        QByteArray::number(o.keywordId),
                        QByteArray::number(o.months),
                        QByteArray::number(o.total, 'g', 17),
                        field(o.today.toString(Qt::ISODate)),
                        field(o.serverTransaction)}
      .join('\t');
}

bool orderOf(const QByteArray& line, account::purchase::Order* o) {
  const QByteArrayList f = line.split('\t');
  // Needs exactly seven fields, a numeric id, months and total, and a non-empty transaction id.
  if (f.size() != 7) return false;
  bool idOk = false, monthsOk = false, totalOk = false;
  o->transactionId = text(f[0]);
  o->buyerCode = text(f[1]);
  o->keywordId = f[2].toLongLong(&idOk);
  o->months = f[3].toInt(&monthsOk);
  o->total = f[4].toDouble(&totalOk);
  o->today = QDate::fromString(text(f[5]), Qt::ISODate);
  o->serverTransaction = text(f[6]);
  return idOk && monthsOk && totalOk && !o->transactionId.isEmpty();
}

}  // namespace

bool KeptPurchases::load(QList<account::purchase::Order>* orders, QString* error) const {
  orders->clear();
  QFile file(path_);
  // A missing file means an empty list, not an error.
  if (!file.exists()) return true;
  if (!file.open(QIODevice::ReadOnly)) {
    if (error) *error = QStringLiteral("文件 %1 无法读取（%2）").arg(path_, file.errorString());
    return false;
  }
  const QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) {
    if (error) *error = QStringLiteral("文件 %1 无法读取（%2）").arg(path_, file.errorString());
    return false;
  }
  QByteArrayList lines = bytes.split('\n');
  // An empty file has an empty first line, which fails the header check.
  if (lines.value(0) != kHeader) {
    if (error) *error = QStringLiteral("文件 %1 的内容无法识别").arg(path_);
    return false;
  }
  for (qsizetype i = 1; i < lines.size(); ++i) {
    // Empty lines, such as the one after the final newline, are skipped.
    if (lines[i].isEmpty()) continue;
    account::purchase::Order o;
    if (!orderOf(lines[i], &o)) {
      if (error) *error = QStringLiteral("文件 %1 的第 %2 行无法识别").arg(path_).arg(i + 1);
      return false;
    }
    orders->append(o);
  }
  return true;
}

namespace {

bool save(const QString& path, const QList<account::purchase::Order>& orders, QString* error) {
  QByteArray bytes = kHeader + '\n';
  for (const auto& o : orders) bytes += lineOf(o) + '\n';
  return common::filesave::saveWholeFile(path, bytes, error);
}

}  // namespace

// Every order with the same transaction id is overwritten. With no match, the order is appended at
// the end.
bool KeptPurchases::keep(const account::purchase::Order& order, QString* error) {
  QList<account::purchase::Order> orders;
  if (!load(&orders, error)) return false;
  bool replaced = false;
  for (auto& o : orders) {
    if (o.transactionId != order.transactionId) continue;
    o = order;
    replaced = true;
  }
  if (!replaced) orders.append(order);
  return save(path_, orders, error);
}

bool KeptPurchases::drop(const QString& transactionId, QString* error) {
  QList<account::purchase::Order> orders;
  if (!load(&orders, error)) return false;
  const qsizetype before = orders.size();
  orders.removeIf([&](const auto& o) { return o.transactionId == transactionId; });
  // When nothing matched, the file is left as it was and the call still succeeds.
  if (orders.size() == before) return true;
  return save(path_, orders, error);
}
