#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

#include "common/ResultGrid.h"
#include "tests/support/RecordingStatus.h"
#include "testsites/WebEngineEnvironment.h"

// Shared by the analysis tests: the two result grids laid out as the main window lays them out.
using testsupport::RecordingStatus;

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
