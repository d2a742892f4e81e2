/*
 * Converts a small element markup fragment into Qt rich text or plain text for labels. The
 * fragment is wrapped in a synthetic root and parsed into a tree of element and text nodes. render
 * walks that tree, mapping known elements to HTML spans, divs and tables, while plain concatenates
 * their texts. When parsing fails, both entry points fall back to the source itself, escaped for
 * rich text.
 */
#include "common/widgets/Markup.h"

#include <QColor>
#include <QLabel>
#include <QList>
#include <QMap>
#include <QXmlStreamReader>
#include <memory>
#include <vector>

namespace common::markup {

namespace {

// One parsed item: either an element with its attributes and ordered children, or a text run whose
// content is held in name.
struct Node {
  bool isText = false;
  QString name;  // element name (local) or the text
  QMap<QString, QString> attrs;
  std::vector<std::unique_ptr<Node>> children;
};

std::unique_ptr<Node> parse(const QString& source) {
  // A synthetic root lets a fragment hold several top-level items or bare text.
  QXmlStreamReader xml(QStringLiteral("<markup-root>") + source + QStringLiteral("</markup-root>"));
  auto root = std::make_unique<Node>();
  QList<Node*> stack;
  // Counts open elements including the root; past 200 the whole parse fails, which keeps render's
  // recursion bounded.
  int depth = 0;
  while (!xml.atEnd()) {
    xml.readNext();
    if (xml.isStartElement()) {
      if (++depth > 200) return nullptr;  // absurd nesting: not our markup
      // The first start element is always the synthetic root, whose attributes are not read.
      if (stack.isEmpty()) {
        root->name = xml.name().toString();
        stack << root.get();
        continue;
      }
      auto node = std::make_unique<Node>();
      node->name = xml.name().toString();
      // Keys are qualified names, so attached attributes such as Grid.Row keep their dotted form
      // for lookup.
      for (const auto& a : xml.attributes())
        node->attrs.insert(a.qualifiedName().toString(), a.value().toString());
      Node* raw = node.get();
      stack.last()->children.push_back(std::move(node));
      stack << raw;
    } else if (xml.isEndElement()) {
      --depth;
      if (!stack.isEmpty()) stack.removeLast();
    } else if (xml.isCharacters()) {
      // Whitespace between elements also arrives as characters and becomes a text node; later
      // steps filter it where it matters.
      if (stack.isEmpty()) continue;
      auto node = std::make_unique<Node>();
      node->isText = true;
      node->name = xml.text().toString();
      stack.last()->children.push_back(std::move(node));
    }
  }
  // Malformed input, such as an unclosed tag or a stray ampersand, sets the reader's error and
  // rejects the whole fragment.
  if (xml.hasError()) return nullptr;
  return root;
}

// Accepts only a '#' value or a name made of letters and returns QColor's #rrggbb form: '#f00'
// gives '#ff0000'. Anything else, such as 'rgb(1,2,3)' or an unknown name, gives an empty string,
// so no style is emitted.
QString color(const QString& value) {
  const QString v = value.trimmed();
  if (v.isEmpty()) return QString();
  const bool hex = v.startsWith(QLatin1Char('#'));
  bool plainName = true;
  for (QChar c : v)
    if (!c.isLetter()) plainName = false;
  if (!hex && !plainName) return QString();
  const QColor c = QColor::fromString(v);
  return c.isValid() ? c.name() : QString();
}

// Only these named weights count as bold; a numeric weight such as 700 is not bold.
bool isBold(const QString& weight) {
  const QString w = weight.trimmed().toLower();
  return w == u"bold" || w == u"semibold" || w == u"demibold" || w == u"extrabold" ||
         w == u"ultrabold" || w == u"black" || w == u"heavy" || w == u"extrablack" ||
         w == u"ultrablack";
}

// Foreground 'Red' with FontWeight 'Bold' gives 'color:#ff0000;font-weight:bold'. A present but
// non-bold FontWeight writes font-weight:normal, which can undo an enclosing Bold.
QString textStyle(const Node& n) {
  QStringList css;
  const QString fg = color(n.attrs.value(QStringLiteral("Foreground")));
  if (!fg.isEmpty()) css << QStringLiteral("color:%1").arg(fg);
  if (n.attrs.contains(QStringLiteral("FontWeight")))
    css << (isBold(n.attrs.value(QStringLiteral("FontWeight")))
                ? QStringLiteral("font-weight:bold")
                : QStringLiteral("font-weight:normal"));
  if (n.attrs.value(QStringLiteral("FontStyle"))
          .trimmed()
          .compare(u"italic", Qt::CaseInsensitive) == 0)
    css << QStringLiteral("font-style:italic");
  return css.join(QLatin1Char(';'));
}

QString align(const Node& n) {
  const QString a = n.attrs.value(QStringLiteral("TextAlignment")).trimmed().toLower();
  // Only these four values pass, lower-cased; anything else means no alignment.
  if (a == u"right" || a == u"center" || a == u"left" || a == u"justify") return a;
  return QString();
}

int intAttr(const Node& n, const QString& key, int fallback = 0) {
  // "2" or "0, 2, 0, 2" (first value) — thickness and padding are taken as one number.
  const QString v = n.attrs.value(key).section(QLatin1Char(','), 0, 0).trimmed();
  bool ok = false;
  const int i = v.toInt(&ok);
  // An unparsable value gives the fallback, and parsed values are clamped to 0..50, so '-3' gives
  // 0 and '80' gives 50.
  return ok ? qBound(0, i, 50) : fallback;
}

QString render(const Node& n);

QString renderChildren(const Node& n) {
  QString out;
  for (const auto& c : n.children) {
    // Definitions only size a grid and are read by renderGrid itself, so they produce no output.
    if (!c->isText && (c->name == u"Grid.ColumnDefinitions" || c->name == u"Grid.RowDefinitions"))
      continue;
    out += render(*c);
  }
  return out;
}

QString wrapStyled(const Node& n, const QString& inner) {
  const QString style = textStyle(n);
  if (style.isEmpty()) return inner;
  return QStringLiteral("<span style=\"%1\">%2</span>").arg(style, inner);
}

// The escaped Text attribute comes first, then the rendered children: Text 'a<b' with a child text
// 'c' gives 'a&lt;bc', wrapped in the element's span when it has a style.
QString renderText(const Node& n) {
  QString inner = n.attrs.value(QStringLiteral("Text")).toHtmlEscaped();
  inner += renderChildren(n);
  return wrapStyled(n, inner);
}

QString renderGrid(const Node& n) {
  int rows = 0, cols = 0;
  // Definitions count their elements, not the whitespace between them.
  auto countElements = [](const Node& defs) {
    int k = 0;
    // Counts definition elements only, so three row definitions give 3 rows whatever whitespace
    // lies between them.
    for (const auto& d : defs.children) k += d->isText ? 0 : 1;
    return k;
  };
  for (const auto& c : n.children) {
    if (c->isText) continue;
    if (c->name == u"Grid.RowDefinitions") rows = countElements(*c);
    if (c->name == u"Grid.ColumnDefinitions") cols = countElements(*c);
  }
  QMap<QPair<int, int>, QPair<QString, QString>> cells;  // (row, col) -> (html, alignment)
  for (const auto& c : n.children) {
    // Bare text directly inside a grid has no cell and is dropped.
    if (c->isText) continue;
    if (c->name == u"Grid.RowDefinitions" || c->name == u"Grid.ColumnDefinitions") continue;
    const int r = qBound(0, intAttr(*c, QStringLiteral("Grid.Row")), 49);
    const int col = qBound(0, intAttr(*c, QStringLiteral("Grid.Column")), 49);
    // Positions are clamped to 0..49 and grow the table, so a child at Grid.Row 3 makes at least
    // four rows even with two row definitions.
    rows = qMax(rows, r + 1);
    cols = qMax(cols, col + 1);
    // Children sharing a cell are concatenated in document order, and the first non-empty
    // alignment among them wins.
    auto& cell = cells[{r, col}];
    cell.first += render(*c);
    if (cell.second.isEmpty()) cell.second = align(*c);
  }
  // With no rows or no columns from either definitions or children, the grid renders nothing.
  if (rows == 0 || cols == 0) return QString();
  QString out = QStringLiteral("<table cellspacing=\"0\" cellpadding=\"0\">");
  for (int r = 0; r < rows; ++r) {
    out += QStringLiteral("<tr>");
    for (int c = 0; c < cols; ++c) {
      // Positions with no child render as an empty cell, which keeps every row the same width.
      const auto cell = cells.value({r, c});
      out += cell.second.isEmpty() ? QStringLiteral("<td>")
                                   : QStringLiteral("<td align=\"%1\">").arg(cell.second);
      out += cell.first + QStringLiteral("</td>");
    }
    out += QStringLiteral("</tr>");
  }
  return out + QStringLiteral("</table>");
}

QString render(const Node& n) {
  if (n.isText) return n.name.toHtmlEscaped();
  const QString& tag = n.name;
  if (tag == u"LineBreak") return QStringLiteral("<br/>");
  if (tag == u"Run") return renderText(n);
  if (tag == u"TextBlock") {
    const QString a = align(n);
    const QString inner = renderText(n);
    // Left is the default flow, so only right, center and justify need a div.
    if (a.isEmpty() || a == u"left") return inner;
    return QStringLiteral("<div align=\"%1\">%2</div>").arg(a, inner);
  }
  if (tag == u"Bold") return QStringLiteral("<b>") + renderText(n) + QStringLiteral("</b>");
  if (tag == u"Italic") return QStringLiteral("<i>") + renderText(n) + QStringLiteral("</i>");
  if (tag == u"Underline") return QStringLiteral("<u>") + renderText(n) + QStringLiteral("</u>");
  // Defaults are a black brush, thickness 1 and padding 0; a padding such as '4,2,4,2' uses only
  // its first value, 4.
  if (tag == u"Border") {
    QString brush = color(n.attrs.value(QStringLiteral("BorderBrush")));
    if (brush.isEmpty()) brush = QStringLiteral("#000000");
    const int thickness = intAttr(n, QStringLiteral("BorderThickness"), 1);
    const int padding = intAttr(n, QStringLiteral("Padding"), 0);
    return QStringLiteral(
               "<table border=\"%1\" cellspacing=\"0\" cellpadding=\"%2\" "
               "style=\"border-color:%3;border-style:solid\"><tr><td>%4</td></tr></table>")
        .arg(thickness)
        .arg(padding)
        .arg(brush, renderChildren(n));
  }
  // Horizontal puts each child in a cell of one row; any other orientation, or none, puts each
  // child in its own row.
  if (tag == u"StackPanel") {
    const bool horizontal = n.attrs.value(QStringLiteral("Orientation"))
                                .trimmed()
                                .compare(u"horizontal", Qt::CaseInsensitive) == 0;
    QString out = QStringLiteral("<table cellspacing=\"0\" cellpadding=\"0\">");
    if (horizontal) out += QStringLiteral("<tr>");
    for (const auto& c : n.children) {
      // Whitespace-only text between children is skipped, so it adds no empty cells.
      if (c->isText && c->name.trimmed().isEmpty()) continue;
      out += horizontal ? QStringLiteral("<td>") : QStringLiteral("<tr><td>");
      out += render(*c);
      out += horizontal ? QStringLiteral("</td>") : QStringLiteral("</td></tr>");
    }
    if (horizontal) out += QStringLiteral("</tr>");
    return out + QStringLiteral("</table>");
  }
  if (tag == u"Grid") return renderGrid(n);
  // Unknown element: transparent.
  return renderText(n);
}

// Follows render's order without formatting: the Text attribute first, then the children, with
// LineBreak as a newline. Unlike render, it keeps every text node, including whitespace and text
// inside grids.
QString plain(const Node& n) {
  if (n.isText) return n.name;
  if (n.name == u"LineBreak") return QStringLiteral("\n");
  QString out = n.attrs.value(QStringLiteral("Text"));
  for (const auto& c : n.children) out += plain(*c);
  return out;
}

}  // namespace

// Renders only the root's children, so the synthetic root adds no markup; on a failed parse the
// source is shown as escaped literal text.
QString toRichText(const QString& source, bool* ok) {
  const auto root = parse(source);
  if (ok) *ok = root != nullptr;
  if (!root) return source.toHtmlEscaped();
  return renderChildren(*root);
}

QString toPlainText(const QString& source, bool* ok) {
  const auto root = parse(source);
  if (ok) *ok = root != nullptr;
  // The fallback is the unchanged source, tags included.
  if (!root) return source;
  return plain(*root);
}

// toHtmlEscaped covers &, <, > and double quotes; single quotes are added so a value can sit
// inside either kind of quoted attribute.
QString escape(const QString& value) {
  QString out = value.toHtmlEscaped();
  return out.replace(QLatin1Char('\''), QLatin1String("&apos;"));
}

void applyToLabel(QLabel* label, const QString& source) {
  if (!label) return;
  // Setting rich text explicitly stops Qt from guessing the format from the content; a null label
  // is ignored.
  label->setTextFormat(Qt::RichText);
  label->setText(toRichText(source));
}

}  // namespace common::markup
