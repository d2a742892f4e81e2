/*
 * Tests the layer checker in LayerRules.h. Two slots run check and includeCircles over the real
 * source tree and fail with the lines they return. The other slots build small trees in a
 * QTemporaryDir from data rows and the kReadme table, then compare what comes back. Each
 * data-driven slot takes its rows from the `_data` slot of the same name; write creates every file
 * together with its folders, and unlike turns a mismatch into the failure message.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "LayerRules.h"

namespace {

// A small house: base/ at the bottom, ui/ over it, top/ over both, tools/ unchecked.
const char* const kReadme = R"(# A house

## Layout

| folder | its job | it may use |
|---|---|---|
| `base/` | the bottom | Qt Core only |
| `base/gui/` | widgets of the bottom | Qt Widgets only |
| `ui/` | windows | base (no widgets), `base/gui/Hook.h` (a header only) |
| `top/` | wires it all | all of the above |
| `tools/` | anything | any folder |

After the table.
)";

// QFile::open does not create missing folders, so the parent path is made first; the result is
// false when the file cannot be opened or the write comes out short.
bool write(const QString& path, const QByteArray& text) {
  QDir().mkpath(QFileInfo(path).path());
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}

// Why the lines a check gave are not what a case expects ("" when they are): no line at all for
// an empty expectation, else exactly one line that starts with it.
QString unlike(const QStringList& lines, const QString& expected) {
  // A non-empty expectation passes only with exactly one line that begins with it, so a second
  // breach fails the case even when the first one matches; matching a prefix lets a case leave out
  // a message's tail, such as "(README.md, Layout)".
  if (expected.isEmpty() ? lines.isEmpty()
                         : lines.size() == 1 && lines.first().startsWith(expected)) {
    return {};
  }
  return QStringLiteral("expected %1, got:\n%2")
      .arg(expected.isEmpty() ? QStringLiteral("nothing") : expected, lines.join(u'\n'));
}

}  // namespace

class TstLayers : public QObject {
  Q_OBJECT

 private slots:
  // The source tree keeps to the README's table.
  void theTreeKeepsTheLayoutTable() {
    // SEO_SOURCE_DIR, when set, takes the place of the root given by the SEO_LAYERS_SOURCE_DIR
    // macro.
    const QString root =
        qEnvironmentVariable("SEO_SOURCE_DIR", QString::fromUtf8(SEO_LAYERS_SOURCE_DIR));
    const QStringList breaches = layers::check(root);
    QVERIFY2(breaches.isEmpty(), qPrintable(breaches.join(u'\n')));
  }

  // No two files (a header and its .cpp taken as one) include each other, directly or round
  // about.
  void theTreeHasNoIncludeCircle() {
    const QString root =
        qEnvironmentVariable("SEO_SOURCE_DIR", QString::fromUtf8(SEO_LAYERS_SOURCE_DIR));
    const QStringList circles = layers::includeCircles(root);
    QVERIFY2(circles.isEmpty(), qPrintable(circles.join(u'\n')));
  }

  void includeCirclesAreFound_data() {
    // Each file is flattened into a path followed by its text, so the loop in
    // includeCirclesAreFound reads the list two entries at a time.
    QTest::addColumn<QByteArrayList>("files");  // path, text, path, text, ...
    QTest::addColumn<QString>("circle");
    QTest::newRow("none") << QByteArrayList{"a/A.h", "#include \"a/B.h\"\n", "a/B.h", "int b;\n"}
                          << QString();
    // No header includes another in both directions here, but a/B.h and a/B.cpp count as one node,
    // so A → B → A closes a circle.
    QTest::newRow("a header's .cpp back to its includer")
        << QByteArrayList{"a/A.h",   "#include \"a/B.h\"\n",
                          "a/B.h",   "",
                          "a/B.cpp", "#include \"a/B.h\"\n#include \"a/A.h\"\n"}
        << QStringLiteral("include circle: a/A <-> a/B");
    // The bare "C.h" resolves beside b/B.h to b/C.h, and <a/A.h> in angle brackets still names a
    // file of the tree, so a/A → b/B → b/C → a/A.
    QTest::newRow("round about, across folders, written beside")
        << QByteArrayList{"a/A.h",   "#include \"b/B.h\"\n",
                          "b/B.h",   "#include \"C.h\"\n",
                          "b/C.h",   "",
                          "b/C.cpp", "#include <a/A.h>\n"}
        << QStringLiteral("include circle: a/A <-> b/B <-> b/C");
  }
  void includeCirclesAreFound() {
    QFETCH(QByteArrayList, files);
    QFETCH(QString, circle);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // `i + 1 < files.size()` stops before a trailing path that has no text after it.
    for (qsizetype i = 0; i + 1 < files.size(); i += 2) {
      QVERIFY(write(dir.filePath(QString::fromUtf8(files[i])), files[i + 1]));
    }
    const QStringList circles = layers::includeCircles(dir.path());
    const QString mismatch = unlike(circles, circle);
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
  }

  void theTableIsRead() {
    const layers::Table t = layers::readTable(QString::fromUtf8(kReadme));
    QVERIFY2(t.errors.isEmpty(), qPrintable(t.errors.join(u'\n')));
    // One rule for each of kReadme's five rows.
    QCOMPARE(t.rules.size(), 5);
    // "Qt Core only" names no folder, so base may use nothing.
    QCOMPARE(t.ruleOf(QStringLiteral("base"))->mayUse, QStringList());
    // The "(no widgets)" remark is dropped, and the single header goes to files rather than
    // mayUse.
    QCOMPARE(t.ruleOf(QStringLiteral("ui"))->mayUse, QStringList{QStringLiteral("base")});
    QCOMPARE(t.ruleOf(QStringLiteral("ui"))->files, QStringList{QStringLiteral("base/gui/Hook.h")});
    // "all of the above" becomes every folder in the rows above top, in table order.
    QCOMPARE(
        t.ruleOf(QStringLiteral("top"))->mayUse,
        (QStringList{QStringLiteral("base"), QStringLiteral("base/gui"), QStringLiteral("ui")}));
    QVERIFY(t.ruleOf(QStringLiteral("tools"))->any);
    QCOMPARE(t.folderOf(QStringLiteral("base/gui/Hook.h")), QStringLiteral("base/gui"));
    // "base/guide" starts with the text "base/gui" but does not lie in that folder, so the longest
    // table folder that holds it is base.
    QCOMPARE(t.folderOf(QStringLiteral("base/guide/X.h")), QStringLiteral("base"));
    QCOMPARE(t.folderOf(QStringLiteral("elsewhere/X.h")), QString());
  }

  // A table that cannot be read as rules is itself a failure, never a silent pass.
  void aBadTableIsNamed_data() {
    QTest::addColumn<QString>("readme");
    QTest::addColumn<QString>("error");
    QTest::newRow("no Layout section")
        << QStringLiteral("# A house\n") << QStringLiteral("no table");
    QTest::newRow("no rule column")
        << QStringLiteral("## Layout\n\n| folder | its job |\n|---|---|\n| `a/` | x |\n")
        << QStringLiteral("no \"folder\" or \"it may use\" column");
    QTest::newRow("reaches back up")
        << QStringLiteral(
               "## Layout\n\n| folder | its job | it may use |\n|---|---|---|\n"
               "| `a/` | x | b |\n| `b/` | y | a |\n")
        << QStringLiteral("README.md:5: a/ may use \"b\", which is not a folder listed above it");
    // The remark "(gone)" is stripped, which leaves "nowhere", a name that is no folder of the
    // table.
    QTest::newRow("unknown folder")
        << QStringLiteral(
               "## Layout\n\n| folder | its job | it may use |\n|---|---|---|\n"
               "| `a/` | x | Qt Core only |\n| `b/` | y | a, nowhere (gone) |\n")
        << QStringLiteral("README.md:6: b/ may use \"nowhere\"");
    QTest::newRow("a folder twice")
        << QStringLiteral(
               "## Layout\n\n| folder | its job | it may use |\n|---|---|---|\n"
               "| `a/` | x | |\n| `a/` | y | |\n")
        << QStringLiteral("README.md:6: a/ has two Layout rows");
  }
  void aBadTableIsNamed() {
    QFETCH(QString, readme);
    QFETCH(QString, error);
    const QStringList errors = layers::readTable(readme).errors;
    // The expected error only has to appear somewhere in the joined errors.
    QVERIFY2(errors.join(u'\n').contains(error), qPrintable(errors.join(u'\n')));
  }

  // Each case: one file of the small house and what the check says of it ("" when it is allowed).
  void includesAreChecked_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("breach");
    // A file's own folder and a bare "Local.h" with no folder are both allowed.
    QTest::newRow("own folder") << QStringLiteral("ui/Window.cpp")
                                << QByteArray("#include \"ui/Window.h\"\n#include \"Local.h\"\n")
                                << QString();
    QTest::newRow("a folder it may use")
        << QStringLiteral("ui/Window.cpp") << QByteArray("#include \"base/Text.h\"\n") << QString();
    QTest::newRow("the one header allowed")
        << QStringLiteral("ui/Window.cpp") << QByteArray("#include \"base/gui/Hook.h\"\n")
        << QString();
    QTest::newRow("another header of that folder")
        << QStringLiteral("ui/Window.cpp")
        << QByteArray("// first line\n#include \"base/gui/Grid.h\"\n")
        << QStringLiteral(
               "ui/Window.cpp:2: #include \"base/gui/Grid.h\": ui/ may use base/, "
               "base/gui/Hook.h (README.md, Layout)");
    // Blanks before and after '#' still make an include line.
    QTest::newRow("back up")
        << QStringLiteral("base/Text.cpp") << QByteArray("  #  include \"top/App.h\"\n")
        << QStringLiteral(
               "base/Text.cpp:1: #include \"top/App.h\": base/ may use no other folder "
               "(README.md, Layout)");
    // base/gui has its own row, so base/Text.h lies in another folder as far as it is concerned,
    // even though the file is under base.
    QTest::newRow("a subfolder is its own row")
        << QStringLiteral("base/gui/Grid.cpp") << QByteArray("#include \"base/Text.h\"\n")
        << QStringLiteral(
               "base/gui/Grid.cpp:1: #include \"base/Text.h\": base/gui/ may use no "
               "other folder");
    // ui/seed has no row, so folderOf gives ui and ui's rule applies.
    QTest::newRow("a subfolder without a row belongs to its folder")
        << QStringLiteral("ui/seed/main.cpp") << QByteArray("#include \"top/App.h\"\n")
        << QStringLiteral("ui/seed/main.cpp:1: #include \"top/App.h\": ui/ may use");
    QTest::newRow("all of the above")
        << QStringLiteral("top/App.cpp")
        << QByteArray("#include \"ui/Window.h\"\n#include \"base/gui/Grid.h\"\n") << QString();
    QTest::newRow("any folder") << QStringLiteral("tools/Tool.cpp")
                                << QByteArray("#include \"top/App.h\"\n") << QString();
    // ui/Window.h exists in the test tree, so the angle-bracket include counts as a file of the
    // house.
    QTest::newRow("angle brackets on a file of the house")
        << QStringLiteral("base/Text.cpp") << QByteArray("#include <ui/Window.h>\n")
        << QStringLiteral("base/Text.cpp:1: #include <ui/Window.h>: base/ may use no other folder");
    // ui/Missing.h is not in the tree, so the include is taken as a system header and left
    // unchecked.
    QTest::newRow("a system header of the same name")
        << QStringLiteral("base/Text.cpp") << QByteArray("#include <ui/Missing.h>\n") << QString();
    // Neither QtCore nor sys is a folder of the table.
    QTest::newRow("not a folder of the house")
        << QStringLiteral("base/Text.cpp")
        << QByteArray("#include <QtCore/QString>\n#include \"sys/types.h\"\n") << QString();
    // Even a file with no includes is a breach when its folder has no row.
    QTest::newRow("a C++ folder without a row")
        << QStringLiteral("extra/Thing.cpp") << QByteArray("int x;\n")
        << QStringLiteral("extra/Thing.cpp: extra/ has no row in the Layout table");
  }
  void includesAreChecked() {
    QFETCH(QString, file);
    QFETCH(QByteArray, text);
    QFETCH(QString, breach);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The headers written here let angle-bracket includes of ui/Window.h and top/App.h resolve to
    // files of the tree.
    QVERIFY(write(dir.filePath(QStringLiteral("README.md")), kReadme));
    QVERIFY(write(dir.filePath(QStringLiteral("ui/Window.h")), "#pragma once\n"));
    QVERIFY(write(dir.filePath(QStringLiteral("top/App.h")), "#pragma once\n"));
    // A build tree is not part of the house.
    QVERIFY(write(dir.filePath(QStringLiteral("build/CMakeCache.txt")), ""));
    QVERIFY(write(dir.filePath(QStringLiteral("build/gen/moc.cpp")), "#include \"top/App.h\"\n"));
    // The case's own file is written last, after the shared tree is in place.
    QVERIFY(write(dir.filePath(file), text));
    const QStringList breaches = layers::check(dir.path());
    const QString mismatch = unlike(breaches, breach);
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
  }
};

QTEST_GUILESS_MAIN(TstLayers)
#include "tst_layers.moc"
