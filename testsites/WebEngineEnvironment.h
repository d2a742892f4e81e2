#pragma once

#include <QByteArray>
#include <QtGlobal>

#include "browser/EngineDefaults.h"

namespace testsites {

// Before the application object: Chromium's sandbox cannot start as root, and GPU work has no
// place on a virtual display. Without any display the offscreen platform stands in, except
// under CI=true, where a missing display is a failure. On top of that the client's own engine
// defaults, so that tests and benchmarks run the browser as the client does.
inline void prepareWebEngineEnvironment() {
  qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --no-sandbox");
  browser::applyEngineDefaults();
  if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    if (qgetenv("CI") == "true") qFatal("no display: run under xvfb-run");
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
}

}  // namespace testsites
