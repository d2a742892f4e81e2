/*
 * Checks common::markup, which turns a small tag markup with TextBlock, Run, LineBreak, Border,
 * StackPanel and Grid elements into Qt rich text, plain text or a QLabel's text. Each
 * richText_data row gives the exact HTML expected and whether parsing succeeds. When parsing
 * fails, the whole input comes back HTML-escaped as text. escapedValuesRoundTrip builds an item
 * with escape() and follows the value through toRichText, QTextDocument and toPlainText.
 */
#include <QLabel>
#include <QTextDocument>
#include <QtTest>

#include "common/widgets/Markup.h"

class TstMarkup : public QObject {
  Q_OBJECT
 private slots:
  void richText_data() {
    QTest::addColumn<QString>("markup");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("ok");
    QTest::newRow("empty") << ""
                           << "" << true;
    QTest::newRow("plain text") << "hello"
                                << "hello" << true;
    QTest::newRow("textblock") << "<TextBlock>推广软件有提成</TextBlock>"
                               << "推广软件有提成" << true;
    // Foreground names become hex colours in a span style, with the colour written before the
    // weight.
    QTest::newRow("version caption")
        << "<TextBlock>Version <Run FontWeight='Bold' Foreground='blue'>3.2</Run></TextBlock>"
        << "Version <span style=\"color:#0000ff;font-weight:bold\">3.2</span>" << true;
    // The blank between the two LineBreak elements stays as a space, and TextWrapping produces no
    // output.
    QTest::newRow("red run and line breaks")
        << "<TextBlock TextWrapping='Wrap'><Run Foreground='red'>一</Run><LineBreak/> "
           "<LineBreak/>二</TextBlock>"
        << "<span style=\"color:#ff0000\">一</span><br/> <br/>二" << true;
    // Entities in the attribute are decoded and then escaped again for HTML. &apos; comes out as a
    // plain apostrophe, while < > and & stay escaped.
    QTest::newRow("text attribute escaped") << "<TextBlock Text='a &lt;b&gt; &amp; &apos;c&apos;'/>"
                                            << "a &lt;b&gt; &amp; 'c'" << true;
    QTest::newRow("html in text escaped") << "<TextBlock>&lt;script&gt;x&lt;/script&gt;</TextBlock>"
                                          << "&lt;script&gt;x&lt;/script&gt;" << true;
    QTest::newRow("hex colour") << "<Run Foreground='#123456'>x</Run>"
                                << "<span style=\"color:#123456\">x</span>" << true;
    // A colour that is neither a known name nor a hex form drops the whole style. Only the text is
    // kept, so nothing from the attribute reaches the CSS.
    QTest::newRow("css injection in colour dropped")
        << "<Run Foreground='red;background:url(x)'>x</Run>"
        << "x" << true;
    QTest::newRow("unknown colour dropped") << "<Run Foreground='notacolour'>x</Run>"
                                            << "x" << true;
    QTest::newRow("normal weight") << "<Run FontWeight='Normal'>x</Run>"
                                   << "<span style=\"font-weight:normal\">x</span>" << true;
    // An unknown element adds no markup of its own, but its content is kept.
    QTest::newRow("unknown tag transparent") << "<TextBlock><Blink>hi</Blink></TextBlock>"
                                             << "hi" << true;
    QTest::newRow("right aligned") << "<TextBlock TextAlignment='Right' Text='r'/>"
                                   << "<div align=\"right\">r</div>" << true;
    // Border becomes a one-cell table: thickness goes to border, Padding to cellpadding and the
    // brush to border-color, while Margin produces nothing.
    QTest::newRow("border")
        << "<Border BorderThickness='2' BorderBrush='orange' Margin='0, 2, 0, 2' "
           "Padding='3'>x</Border>"
        << "<table border=\"2\" cellspacing=\"0\" cellpadding=\"3\" "
           "style=\"border-color:#ffa500;border-style:solid\"><tr><td>x</td></tr></table>"
        << true;
    QTest::newRow("horizontal stack")
        << "<StackPanel Orientation='Horizontal'><TextBlock Text='a'/><TextBlock "
           "Text='b'/></StackPanel>"
        << "<table cellspacing=\"0\" cellpadding=\"0\"><tr><td>a</td><td>b</td></tr></table>"
        << true;
    // Cells are placed by Grid.Row and Grid.Column, not by document order, so C, written third,
    // lands in row 0, column 1. The Auto and * widths leave no trace in the output.
    QTest::newRow("grid cells")
        << "<Grid><Grid.ColumnDefinitions><ColumnDefinition Width='Auto'/><ColumnDefinition "
           "Width='*'/>"
           "</Grid.ColumnDefinitions><Grid.RowDefinitions><RowDefinition/><RowDefinition/></"
           "Grid.RowDefinitions>"
           "<TextBlock Text='A'/><TextBlock Grid.Row='1' Text='B'/><TextBlock Grid.Column='1' "
           "Text='C'/>"
           "<TextBlock Grid.Column='1' Grid.Row='1' Text='D'/></Grid>"
        << "<table cellspacing=\"0\" cellpadding=\"0\"><tr><td>A</td><td>C</td></tr>"
           "<tr><td>B</td><td>D</td></tr></table>"
        << true;
    // Malformed input gives ok false and the whole markup escaped as text, never a partly rendered
    // result.
    QTest::newRow("unbalanced") << "<TextBlock><Run>x</TextBlock>"
                                << "&lt;TextBlock&gt;&lt;Run&gt;x&lt;/TextBlock&gt;" << false;
    QTest::newRow("unclosed") << "<TextBlock>x"
                              << "&lt;TextBlock&gt;x" << false;
    QTest::newRow("quote in value") << "<TextBlock Text='it's'/>"
                                    << "&lt;TextBlock Text='it's'/&gt;" << false;
    QTest::newRow("bare ampersand") << "<TextBlock>a & b</TextBlock>"
                                    << "&lt;TextBlock&gt;a &amp; b&lt;/TextBlock&gt;" << false;
    QTest::newRow("stray close") << "</TextBlock>"
                                 << "&lt;/TextBlock&gt;" << false;
    // Text that tries to close and reopen a markup-root element fails to parse, so the b tag never
    // reaches the HTML as a tag.
    QTest::newRow("root escape attempt")
        << "x</markup-root><b>y</b><markup-root>"
        << "x&lt;/markup-root&gt;&lt;b&gt;y&lt;/b&gt;&lt;markup-root&gt;" << false;
  }
  void richText() {
    QFETCH(QString, markup);
    QFETCH(QString, expected);
    QFETCH(bool, ok);
    // parsed starts at the opposite of the expected value, so the test notices if toRichText never
    // writes it.
    bool parsed = !ok;
    QCOMPARE(common::markup::toRichText(markup, &parsed), expected);
    QCOMPARE(parsed, ok);
  }

  void escapedValuesRoundTrip_data() {
    QTest::addColumn<QString>("value");
    QTest::newRow("apostrophe") << "O'Brien";
    QTest::newRow("tags") << "<b>bold</b> & \"q\"";
    QTest::newRow("chinese") << "金牌级";
  }
  void escapedValuesRoundTrip() {
    // An agent-level item with values from the database, escaped on insertion.
    QFETCH(QString, value);
    // escape(value) is spliced into a single-quoted Text attribute; unescaped, the apostrophe in
    // O'Brien would end the attribute early.
    const QString item =
        QStringLiteral(
            "<Border BorderThickness='2' BorderBrush='blue' Margin='0, 2, 0, 2' Padding='3'>"
            "<StackPanel Orientation='Horizontal'><Grid><Grid.ColumnDefinitions>"
            "<ColumnDefinition Width='Auto'/><ColumnDefinition Width='*'/></Grid.ColumnDefinitions>"
            "<Grid.RowDefinitions><RowDefinition/><RowDefinition/></Grid.RowDefinitions>"
            "<TextBlock TextAlignment='Right' FontWeight='Bold' Foreground='Navy' Text='") +
        common::markup::escape(value) +
        QStringLiteral(
            "累计存款要求：'/>"
            "<TextBlock TextAlignment='Right' Grid.Row='1' FontWeight='Bold' Foreground='Navy' "
            "Text='可享受折扣价：'/>"
            "<TextBlock Margin='6, 0, 0, 0' Grid.Column='1' Text='500'/>"
            "<TextBlock Margin='6, 0, 0, 0'  Grid.Column='1' Grid.Row='1'  Text='0.8'/>"
            "</Grid></StackPanel></Border>");
    bool ok = false;
    const QString rich = common::markup::toRichText(item, &ok);
    QVERIFY(ok);
    // In the rich text the value appears HTML-escaped exactly once, because escape() and the
    // parser's decoding cancel out.
    QVERIFY(rich.contains(value.toHtmlEscaped() + QStringLiteral("累计存款要求：")));
    QTextDocument doc;
    doc.setHtml(rich);
    QVERIFY(doc.toPlainText().contains(value + QStringLiteral("累计存款要求：")));
    QVERIFY(doc.toPlainText().contains(QStringLiteral("0.8")));
    // Apart from the newlines removed here, toPlainText puts no separator between cell texts, so
    // 500 and 0.8 read as 5000.8.
    QCOMPARE(common::markup::toPlainText(item).remove(QLatin1Char('\n')),
             value + QStringLiteral("累计存款要求：可享受折扣价：5000.8"));
  }

  void label() {
    QLabel l;
    common::markup::applyToLabel(
        &l,
        QStringLiteral(
            "<TextBlock>升级到 <Run FontWeight='Bold' Foreground='blue'>V3.2版</Run></TextBlock>"));
    // applyToLabel must switch the label to rich text so the span styles take effect.
    QCOMPARE(l.textFormat(), Qt::RichText);
    QVERIFY(l.text().contains(QStringLiteral("V3.2版")));
    // A null label must be accepted and ignored without a crash.
    common::markup::applyToLabel(nullptr, QStringLiteral("x"));  // no crash
  }
};

QTEST_MAIN(TstMarkup)
#include "tst_markup.moc"
