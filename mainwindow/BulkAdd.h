#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <functional>

#include "mainwindow/BulkLines.h"

struct KeywordContext;
class KeywordEditing;

// 批量添加: the lines of a list, one after the other, each added as the upload adds one keyword
// (found within the engine's first 100 pages, the walker's pacing between pages) or not at all,
// each with its own outcome. The stop flag ends the run between pages; the line being searched
// then is not added, and the lines after it are not tried.
class BulkAdd {
 public:
  struct Outcome {
    int line = 0;  // the line's number in the list
    QString keyword;
    QString
        text;  // 已添加（第n页）, 重复…, 未添加…, 未能检查…, 服务拒绝…, 格式错误…, 未处理（已停止）
    bool added = false;
  };

  BulkAdd(KeywordContext& context, KeywordEditing& editing) : ctx_(context), editing_(editing) {}

  // listed: the duplicate keys (mainwindow::bulk::duplicateKey) of the keywords the account has
  // already. shown(done, total, outcome) runs after every line. Empty when the account was not
  // confirmed.
  QList<Outcome> run(const QList<mainwindow::bulk::BulkLine>& lines, QSet<QString> listed,
                     const std::function<void(int, int, const Outcome&)>& shown = {});

 private:
  Outcome addLine(const QString& code, const mainwindow::bulk::BulkLine& line, int number,
                  int count);

  KeywordContext& ctx_;
  KeywordEditing& editing_;
};
