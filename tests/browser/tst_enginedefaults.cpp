/*
 * Tests browser::applyEngineDefaults against the real process environment. Each data row first
 * sets or unsets four variables, applies the defaults and then reads the variables back. The rows
 * expect the default Chromium switches to be appended after the user's trimmed flags, with any
 * switch the user already gave skipped. QT_QUICK_BACKEND and QT_XCB_GL_INTEGRATION get defaults
 * only when none of the three backend variables is set, and QSG_RHI_BACKEND is never changed.
 * Applying the defaults a second time must change nothing.
 */
#include <QtTest>

#include "browser/EngineDefaults.h"

namespace {
// "<unset>" in a table row: the variable is not in the environment.
const QByteArray kUnset = QByteArrayLiteral("<unset>");

// The "<unset>" marker lets a row tell an absent variable apart from one set to an empty value.
void setOrUnset(const char* name, const QByteArray& value) {
  if (value == kUnset)
    qunsetenv(name);
  else
    qputenv(name, value);
}

QByteArray current(const char* name) {
  return qEnvironmentVariableIsSet(name) ? qgetenv(name) : kUnset;
}
}  // namespace

// The engine defaults over the real process environment: added where the user set nothing, and
// whatever the user set is kept as given.
class TstEngineDefaults : public QObject {
  Q_OBJECT

 private slots:
  void userSettingsWin_data() {
    QTest::addColumn<QByteArray>("flags");
    QTest::addColumn<QByteArray>("quick");
    QTest::addColumn<QByteArray>("rhi");
    QTest::addColumn<QByteArray>("glIntegration");
    QTest::addColumn<QByteArray>("wantFlags");
    QTest::addColumn<QByteArray>("wantQuick");
    QTest::addColumn<QByteArray>("wantGlIntegration");

    const QByteArray zygote = "--no-unsandboxed-zygote";
    const QByteArray lang = "--lang=zh-CN";
    // The defaults are joined by single spaces in this order, and rows compare the exact string.
    const QByteArray defaults = zygote + " " + lang;
    QTest::newRow("nothing set") << kUnset << kUnset << kUnset << kUnset << defaults
                                 << QByteArray("software") << QByteArray("none");
    QTest::newRow("the demo's flags")
        << QByteArray("--disable-gpu") << kUnset << kUnset << kUnset
        << QByteArray("--disable-gpu " + defaults) << QByteArray("software") << QByteArray("none");
    // Leading and trailing blanks are dropped but inner runs of spaces are kept: "  --disable-gpu
    // --no-sandbox " becomes "--disable-gpu   --no-sandbox" plus a space and the defaults.
    QTest::newRow("blanks around the user's flags")
        << QByteArray("  --disable-gpu   --no-sandbox ") << kUnset << kUnset << kUnset
        << QByteArray("--disable-gpu   --no-sandbox " + defaults) << QByteArray("software")
        << QByteArray("none");
    // Because the zygote switch is already present, only the language switch is appended.
    QTest::newRow("switch already given, not twice")
        << QByteArray(zygote + " --disable-gpu") << kUnset << kUnset << kUnset
        << QByteArray(zygote + " --disable-gpu " + lang) << QByteArray("software")
        << QByteArray("none");
    // Matching is by whole switch, so "--no-unsandboxed-zygote-x" does not count as the zygote
    // switch.
    QTest::newRow("a longer switch is another switch")
        << QByteArray("--no-unsandboxed-zygote-x") << kUnset << kUnset << kUnset
        << QByteArray("--no-unsandboxed-zygote-x " + defaults) << QByteArray("software")
        << QByteArray("none");
    // Any --lang= value counts as the user's language, so only the zygote switch is added.
    QTest::newRow("the user's own language")
        << QByteArray("--lang=en-US") << kUnset << kUnset << kUnset
        << QByteArray("--lang=en-US " + zygote) << QByteArray("software") << QByteArray("none");
    // A user-set Qt Quick backend also leaves the GL integration unset.
    QTest::newRow("user's Qt Quick backend") << kUnset << QByteArray("opengl") << kUnset << kUnset
                                             << defaults << QByteArray("opengl") << kUnset;
    QTest::newRow("user's RHI backend")
        << kUnset << kUnset << QByteArray("opengl") << kUnset << defaults << kUnset << kUnset;
    QTest::newRow("user's GL integration") << kUnset << kUnset << kUnset << QByteArray("xcb_egl")
                                           << defaults << kUnset << QByteArray("xcb_egl");
    // A variable that is set but empty still counts as the user's choice.
    QTest::newRow("empty Qt Quick backend is the user's too")
        << kUnset << QByteArray("") << kUnset << kUnset << defaults << QByteArray("") << kUnset;
  }

  void userSettingsWin() {
    QFETCH(QByteArray, flags);
    QFETCH(QByteArray, quick);
    QFETCH(QByteArray, rhi);
    QFETCH(QByteArray, glIntegration);
    // All four variables are set every time because the process environment carries over from the
    // previous row.
    setOrUnset("QTWEBENGINE_CHROMIUM_FLAGS", flags);
    setOrUnset("QT_QUICK_BACKEND", quick);
    setOrUnset("QSG_RHI_BACKEND", rhi);
    setOrUnset("QT_XCB_GL_INTEGRATION", glIntegration);

    browser::applyEngineDefaults();
    QTEST(current("QTWEBENGINE_CHROMIUM_FLAGS"), "wantFlags");
    QTEST(current("QT_QUICK_BACKEND"), "wantQuick");
    QTEST(current("QT_XCB_GL_INTEGRATION"), "wantGlIntegration");
    QCOMPARE(current("QSG_RHI_BACKEND"), rhi);

    // Applied again (tests and benchmarks set the environment more than once): nothing changes.
    const QByteArray once = current("QTWEBENGINE_CHROMIUM_FLAGS");
    browser::applyEngineDefaults();
    QCOMPARE(current("QTWEBENGINE_CHROMIUM_FLAGS"), once);
  }

  // The sandbox is the user's business: the defaults never switch it or the zygote off.
  void sandboxStaysAsGiven() {
    for (const QByteArray& flags : {kUnset, QByteArray("--disable-gpu")}) {
      setOrUnset("QTWEBENGINE_CHROMIUM_FLAGS", flags);
      browser::applyEngineDefaults();
      // The flags are split on single spaces, so every switch is checked as a whole word.
      const QList<QByteArray> result = current("QTWEBENGINE_CHROMIUM_FLAGS").split(' ');
      QVERIFY(!result.contains("--no-sandbox"));
      QVERIFY(!result.contains("--no-zygote"));
      QVERIFY(!result.contains("--single-process"));
    }
  }
};

// QTEST_APPLESS_MAIN creates no application object; these tests only touch the environment.
QTEST_APPLESS_MAIN(TstEngineDefaults)
#include "tst_enginedefaults.moc"
