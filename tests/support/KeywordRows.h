#pragma once

#include <QString>

#include "database/ServiceDatabase.h"

namespace testsupport {

// A paid period that ended long ago: the keyword is free.
inline const QString kLapsed = QStringLiteral("2000-01-01 00:00:00");

// A keyword row with a chosen id, for statement tests that check which rows a statement touched.
struct KeywordRow {
  qint64 id;
  QString code;
  QString state;  // "激活" or "失活"
  QString paidUntil = kLapsed;
  int up = 0;
  int remain = 0;
};

inline void insertKeyword(ServiceDatabase& db, const KeywordRow& row) {
  db.execute(
      Statement(QStringLiteral("insert into lkeyrecordsql(lid,lcode_disc,lkeyword,ltarget,lkind,"
                               "lsearchurl,lnowpage,lstate,lup,lnumremain,lmemtimeend) values "
                               "(:id,:c,'k','t','百度','u',5,:s,:up,:r,:e)"))
          .bind(QStringLiteral("id"), row.id)
          .bind(QStringLiteral("c"), row.code)
          .bind(QStringLiteral("s"), row.state)
          .bind(QStringLiteral("up"), row.up)
          .bind(QStringLiteral("r"), row.remain)
          .bind(QStringLiteral("e"), row.paidUntil));
}

}  // namespace testsupport
