#pragma once

#include <QByteArray>
#include <QList>
#include <QtGlobal>

// The browser engine's start-up defaults, chosen for memory: the client shows ordinary pages and
// needs neither GPU drawing nor Chromium's unsandboxed helper. Applied from the environment before
// the application object is made; whatever the user already set wins.
namespace browser {

// Chromium switches the client adds to QTWEBENGINE_CHROMIUM_FLAGS.
// --no-unsandboxed-zygote: Chromium keeps a second zygote, without sandbox, to fork helpers that
// run unsandboxed; here none does at start, and such a helper is then started directly. The
// sandboxed zygote, and with it every renderer's sandbox, stays as it is.
// --lang=zh-CN: the browser's own pages (a site that cannot be reached, a failed load) speak the
// client's language, whatever the machine's locale; a user's own --lang wins like every other
// switch.
inline const QList<QByteArray>& defaultChromiumSwitches() {
  static const QList<QByteArray> switches{QByteArrayLiteral("--no-unsandboxed-zygote"),
                                          QByteArrayLiteral("--lang=zh-CN")};
  return switches;
}

// flags with each default switch added that flags does not already name (with or without a
// value); the user's switches and their order stay as given.
inline QByteArray withDefaultSwitches(const QByteArray& flags) {
  QByteArray result = flags.trimmed();
  const QList<QByteArray> given = result.simplified().split(' ');
  for (const QByteArray& candidate : defaultChromiumSwitches()) {
    const int eq = candidate.indexOf('=');
    const QByteArray name = eq < 0 ? candidate : candidate.left(eq);
    bool named = false;
    for (const QByteArray& g : given)
      named = named || g == name || g.startsWith(QByteArray(name + '='));
    if (named) continue;
    if (!result.isEmpty()) result += ' ';
    result += candidate;
  }
  return result;
}

// Sets the defaults in this process's environment. Call before QApplication.
// Drawing: unless the user chose a Qt Quick backend, an RHI backend or an xcb GL integration, the
// web views are drawn by Qt Quick's software renderer and no OpenGL is loaded at all (on a virtual
// display Mesa's software GL alone costs the client about 60 MiB). Qt WebEngine then draws the
// pages without GPU, as the demo's start script already asks with --disable-gpu.
inline void applyEngineDefaults() {
  qputenv("QTWEBENGINE_CHROMIUM_FLAGS", withDefaultSwitches(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS")));
  if (qEnvironmentVariableIsSet("QT_QUICK_BACKEND") ||
      qEnvironmentVariableIsSet("QSG_RHI_BACKEND") ||
      qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION"))
    return;
  qputenv("QT_QUICK_BACKEND", "software");
  qputenv("QT_XCB_GL_INTEGRATION", "none");
}

}  // namespace browser
