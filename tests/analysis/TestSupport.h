#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

#include "common/ResultGrid.h"
#include "common/StatusBox.h"
#include "testsites/WebEngineEnvironment.h"

// Shared by the analysis tests: a status box that records what it was asked to show, and the two
// result grids laid out as the main window lays them out.
class RecordingStatus : public StatusBox {
 public:
  void showText(const QString& text) override {
    text_ = text;
    shown.append(text);
    visible = true;
  }
  void hideBox() override { visible = false; }
  QString text() const override { return text_; }
  QStringList shown;
  bool visible = false;

 private:
  QString text_;
};

inline QVector<GridColumn> keyGridColumns() {
  return {{"", 1},      {"编号", 30}, {"关键词", 90}, {"标题密度"},
          {"描述密度"}, {"文本密度"}, {"内链密度"}};
}

inline QVector<GridColumn> urlGridColumns() {
  return {{"", 1},         {"编号", 30}, {"锚文本", 120}, {"锚标题", 120},
          {"锚地址", 120}, {"死链", 30}, {"耗秒", 30}};
}

inline void initBrowserEnvironment() {
  testsites::prepareWebEngineEnvironment();
}
