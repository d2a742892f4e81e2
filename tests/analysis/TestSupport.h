#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

#include "analysis/AnalysisGrids.h"
#include "common/widgets/ResultGrid.h"
#include "tests/support/RecordingStatus.h"
#include "testsites/WebEngineEnvironment.h"

// Shared by the analysis tests; the result grids come from analysis/AnalysisGrids.h.
using testsupport::RecordingStatus;

inline void initBrowserEnvironment() {
  testsites::prepareWebEngineEnvironment();
}
