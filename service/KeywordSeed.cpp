#include "service/KeywordSeed.h"

#include <QDate>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <stdexcept>

namespace service {

namespace {

QVariant one(QSqlDatabase& db, const QString& sql, const QVariantList& values) {
  QSqlQuery q(db);
  q.prepare(sql);
  for (const QVariant& v : values) q.addBindValue(v);
  if (!q.exec())
    throw std::runtime_error(
        QString(sql + QStringLiteral(": ") + q.lastError().text()).toStdString());
  return q.next() ? q.value(0) : QVariant();
}

struct SeedKeyword {
  const char* keyword;
  const char* target;
  const char* kind;
  const char* engine;
  int page;  // where the demo scenario lists it
  const char* state;
  int paidDays;  // > 0: a paid period that ends this many days from today
  int remain;
};

}  // namespace

void seedKeywords(QSqlDatabase& db, quint16 port, const QString& demoCode,
                  const QString& promoterCode) {
  const SeedKeyword demo[] = {
      // Stored on page 2 while the scenario lists it on page 3: the first rank update moves it.
      {"网站优化", "www.demo-shop.site.localhost:%1", "百度", "baidu", 2, "激活", 0, 10},
      {"关键词排名", "http://www.demo-shop.site.localhost:%1/news/", "谷歌", "google", 1, "失活", 0,
       0},
      {"新品上市", "demo-shop.site.localhost:%1/new", "搜狗", "sogou", 4, "失活", 30, 10},
      // One keyword per engine behind its verification page (the demo's engine scenarios): the
      // rank update shows the verification window; the page's button clears it.
      {"验证演示-google", "www.demo-shop.site.localhost:%1", "谷歌", "google", 2, "失活", 30, 10},
      {"验证演示-baidu", "www.demo-shop.site.localhost:%1", "百度", "baidu", 2, "失活", 30, 10},
      {"验证演示-sogou", "www.demo-shop.site.localhost:%1", "搜狗", "sogou", 2, "失活", 30, 10},
  };
  const SeedKeyword promoter[] = {
      {"SEO服务", "www.promoter-site.site.localhost:%1", "百度", "baidu", 5, "激活", 0, 10},
      {"推广外包", "promoter-site.site.localhost:%1/service/", "搜狗", "sogou", 2, "激活", 0, 10},
  };
  const QString host = QStringLiteral("http://www.%1.localhost:%2");
  auto seedFor = [&](const QString& code, const SeedKeyword* rows, int n) {
    if (one(db, QStringLiteral("SELECT count(*) FROM lkeyrecordsql WHERE lcode_disc = ?"), {code})
            .toInt() > 0)
      return;
    for (int i = 0; i < n; ++i) {
      const SeedKeyword& k = rows[i];
      const QString end = k.paidDays > 0 ? QDate::currentDate()
                                               .addDays(k.paidDays)
                                               .toString(QStringLiteral("yyyy-MM-dd 00:00:00"))
                                         : QStringLiteral("2000-01-01 00:00:00");
      one(db,
          QStringLiteral("INSERT INTO lkeyrecordsql (lcode_disc, lkeyword, ltarget, lkind, "
                         "lsearchurl, lnowpage,"
                         " lstate, lup, lmemtimeend, lnumall, lnumremain) VALUES (?, ?, ?, ?, ?, "
                         "?, ?, 0, ?, 0, ?)"),
          {code, QString::fromUtf8(k.keyword), QString::fromUtf8(k.target).arg(port),
           QString::fromUtf8(k.kind), host.arg(QLatin1String(k.engine)).arg(port), k.page,
           QString::fromUtf8(k.state), end, k.remain});
    }
  };
  seedFor(demoCode, demo, int(std::size(demo)));
  seedFor(promoterCode, promoter, int(std::size(promoter)));
}

}  // namespace service
