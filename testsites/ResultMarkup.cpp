/*
 * Builds the HTML fragments of the simulated results pages as strings. entry writes one result
 * block for a family and shape, and container wraps content in that family's results element. The
 * public functions put these together into the list with its ads, the no-results block, the side
 * card, the pager and the mobile pages. A family is matched by exact string, and any family other
 * than "google" or "baidu" gets the Sogou markup. Titles, hrefs and shown addresses are
 * HTML-escaped, while attribute strings, ad labels and captions are inserted as given.
 */
#include "testsites/ResultMarkup.h"

namespace testsites::markup {

namespace {

QString esc(const QString& text) {
  return text.toHtmlEscaped();
}

// Exact, case-sensitive comparison: "Google" would fall to the Sogou markup.
bool is(const QString& family, const char* name) {
  return family == QLatin1String(name);
}

// The link is opened here and closed inside each template below. The label span appears only for a
// non-empty adLabel. The multi-argument arg substitutes in one pass, so a "%1" inside a title or
// href stays literal.
QString entry(const QString& family, Shape shape, const Entry& e, const QString& adLabel) {
  const QString link = QStringLiteral("<a href=\"%1\"%2>").arg(esc(e.href), e.linkAttributes);
  const QString label =
      adLabel.isEmpty() ? QString() : QStringLiteral("<span class=\"lbl\">%1</span>").arg(adLabel);
  const QString cite = QStringLiteral("<cite>%1</cite>").arg(esc(e.shownAddress));
  switch (shape) {
    // Only Google has a markup of its own in the Current shape; other families break out to their
    // Usual markup below.
    case Shape::Current:
      if (is(family, "google"))
        return QStringLiteral(
                   "<div class=\"MjjYud\"%1><div class=\"N54PNb\"><div><span>%2<br>"
                   "<h3 class=\"LC20lb\">%3</h3><div class=\"byrV5b\">%4</div></a></span></div>"
                   "%5<div class=\"VwiC3b\">摘要</div></div></div>")
            .arg(e.entryAttributes, link, esc(e.title), cite, label);
      break;
    // Google keeps its link wrapped around the h3; the other families put the link inside the h3
    // and add a snippet.
    case Shape::Renamed:
      if (is(family, "google"))
        return QStringLiteral(
                   "<div class=\"x7Qe\"%1><div>%2<h3 class=\"x7Qt\">%3</h3></a>%4</div>%5</div>")
            .arg(e.entryAttributes, link, esc(e.title), cite, label);
      return QStringLiteral(
                 "<div class=\"x7Qe\"%1><h3 class=\"x7Qt\">%2%3</a></h3>%4"
                 "<div class=\"x7Qa\">摘要</div>%5</div>")
          .arg(e.entryAttributes, link, esc(e.title), cite, label);
    // The same block for every family: no h3, and the shown address in a plain span instead of a
    // cite.
    case Shape::Unrecognised:
      return QStringLiteral(
                 "<div class=\"x7Qe\"%1><div class=\"x7Qt\">%2%3</a></div>"
                 "<span class=\"x7Qu\">%4</span>%5</div>")
          .arg(e.entryAttributes, link, esc(e.title), esc(e.shownAddress), label);
    case Shape::Usual:
      break;
  }
  // The Usual markup, also reached by Current for Baidu and Sogou; Sogou takes the last template.
  if (is(family, "google"))
    return QStringLiteral("<div class=\"g\"%1><div>%2<h3>%3</h3></a><div>%4</div></div>%5</div>")
        .arg(e.entryAttributes, link, esc(e.title), cite, label);
  if (is(family, "baidu"))
    return QStringLiteral(
               "<div class=\"result c-container\"%1><h3 class=\"t\">%2%3</a></h3>"
               "<div class=\"c-abstract\">摘要</div>%4%5</div>")
        .arg(e.entryAttributes, link, esc(e.title), cite, label);
  return QStringLiteral("<div class=\"vrwrap\"%1><h3 class=\"vr-title\">%2%3</a></h3>%4%5</div>")
      .arg(e.entryAttributes, link, esc(e.title), cite, label);
}

// The results container of a family, opened and closed around its content.
QString container(const QString& family, Shape shape, const QString& content) {
  // Unrecognised ignores the family and uses one unknown container id for all of them.
  if (shape == Shape::Unrecognised) return QStringLiteral("<div id=\"x7Ql\">%1</div>").arg(content);
  if (is(family, "google"))
    return QStringLiteral("<div id=\"center_col\"><div id=\"search\">%1</div></div>").arg(content);
  if (is(family, "baidu")) return QStringLiteral("<div id=\"content_left\">%1</div>").arg(content);
  return QStringLiteral("<div id=\"main\"><div class=\"results\">%1</div></div>").arg(content);
}

}  // namespace

// "unrecognised" matches as a prefix, so any value beginning with it gives the same shape; the
// other names must match exactly.
Shape shapeOf(const QString& shown) {
  if (shown == QLatin1String("current-markup")) return Shape::Current;
  if (shown == QLatin1String("renamed")) return Shape::Renamed;
  if (shown.startsWith(QLatin1String("unrecognised"))) return Shape::Unrecognised;
  return Shape::Usual;
}

QString resultList(const QString& family, Shape shape, const QList<Entry>& entries,
                   const QList<Entry>& ads) {
  // Each ad gets its engine's label. Baidu ads also carry data-tuiguang, added to a copy so the
  // caller's entry is unchanged.
  QString adsHtml;
  for (const Entry& ad : ads) {
    if (is(family, "google")) {
      adsHtml += entry(family, shape, ad, QStringLiteral("Sponsored"));
    } else if (is(family, "baidu")) {
      Entry styled = ad;
      styled.entryAttributes += QStringLiteral(" data-tuiguang=\"1\"");
      adsHtml += entry(family, shape, styled, QStringLiteral("广告"));
    } else {
      adsHtml += entry(family, shape, ad, QStringLiteral("赞助商"));
    }
  }
  // Google sets its ads apart in #tads; Baidu and Sogou put them among the entries.
  if (is(family, "google") && !adsHtml.isEmpty())
    adsHtml = QStringLiteral("<div id=\"tads\">%1</div>").arg(adsHtml);
  QString list;
  for (const Entry& e : entries) list += entry(family, shape, e, QString());
  // Google's organic entries go into #rso, except in the Unrecognised shape; the ads stay outside
  // #rso, before it.
  if (is(family, "google") && shape != Shape::Unrecognised)
    list = QStringLiteral("<div id=\"rso\">%1</div>").arg(list);
  // Ads always precede the organic entries inside the container.
  return container(family, shape, adsHtml + list);
}

// Always the Usual container, whatever shape the scenario asked for.
QString noResults(const QString& family) {
  if (is(family, "baidu"))
    return container(family, Shape::Usual,
                     QStringLiteral("<div class=\"nors\"><p>抱歉，未找到相关结果。</p>"
                                    "<p>温馨提示：请检查您的输入是否正确</p></div>"));
  if (is(family, "google"))
    return container(family, Shape::Usual,
                     QStringLiteral("<div class=\"card-section\"><p>找不到和您查询的"
                                    "相关结果</p></div>"));
  return container(family, Shape::Usual,
                   QStringLiteral("<div class=\"no-result\"><p>抱歉，没有找到与相关的网页。</p>"
                                  "</div>"));
}

// The address serves both as the card's link and as its visible text, escaped in both places.
QString sideCard(const QString& family, const QString& address) {
  const QString card = QStringLiteral(
                           "<div class=\"card\"><h3><a href=\"%1\">相关推荐</a></h3>"
                           "<p>%2</p></div>")
                           .arg(esc(address), esc(address));
  if (is(family, "google")) return QStringLiteral("<div id=\"rhs\">%1</div>").arg(card);
  if (is(family, "baidu")) return QStringLiteral("<div id=\"content_right\">%1</div>").arg(card);
  return QStringLiteral("<div id=\"right\">%1</div>").arg(card);
}

// Each part appears only when given: an empty previousHref or nextHref leaves that link out, so a
// last page carries no next link. Baidu marks its links with class "n", Google its next link with
// id "pnnext", and Sogou with id "sogou_next". The english flag replaces every caption.
QString pager(const QString& family, int current, const QList<PagerLink>& numbers,
              const QString& previousHref, const QString& nextHref, const QString& nextCaption,
              bool english) {
  const bool baidu = is(family, "baidu");
  QString html = QStringLiteral("<div id=\"page\">");
  if (!previousHref.isEmpty()) {
    const QString caption = english ? QStringLiteral("&lt; Previous page")
                            : baidu ? QStringLiteral("&lt;上一页")
                                    : QStringLiteral("上一页");
    html +=
        QStringLiteral("<a %1href=\"%2\">%3</a> ")
            .arg(baidu ? QStringLiteral("class=\"n\" ") : QString(), esc(previousHref), caption);
  }
  for (const PagerLink& n : numbers) {
    // Each number is compared with current; a page equal to it is shown as bold text, not a link.
    // If none equals current, every number is a link.
    if (n.page == current)
      html += QStringLiteral("<strong><span class=\"pc\">%1</span></strong> ").arg(n.page);
    else
      html += QStringLiteral("<a href=\"%1\">%2</a> ").arg(esc(n.href), QString::number(n.page));
  }
  if (!nextHref.isEmpty()) {
    const QString caption = english ? QStringLiteral("Next page &gt;") : nextCaption;
    const QString marks = is(family, "google")  ? QStringLiteral("id=\"pnnext\" ")
                          : is(family, "sogou") ? QStringLiteral("id=\"sogou_next\" ")
                                                : QStringLiteral("class=\"n\" ");
    html += QStringLiteral("<a %1href=\"%2\">%3</a>").arg(marks, esc(nextHref), caption);
  }
  return html + QStringLiteral("</div>");
}

namespace {

// Mobile entries have a link around the h3 and the address after it, with no snippet and no ad
// label.
QString mobileEntry(const QString& family, const Entry& e) {
  const QString link = QStringLiteral("<a href=\"%1\"%2>").arg(esc(e.href), e.linkAttributes);
  if (is(family, "google"))
    return QStringLiteral("<div class=\"MjjYud\"%1>%2<h3>%3</h3></a><cite>%4</cite></div>")
        .arg(e.entryAttributes, link, esc(e.title), esc(e.shownAddress));
  if (is(family, "baidu"))
    return QStringLiteral(
               "<div class=\"c-result result\"%1>%2<h3 class=\"c-title\">%3</h3></a>"
               "<span class=\"c-showurl\">%4</span></div>")
        .arg(e.entryAttributes, link, esc(e.title), esc(e.shownAddress));
  return QStringLiteral(
             "<div class=\"vrResult\"%1>%2<h3>%3</h3></a><cite class=\"citeurl\">%4</cite></div>")
      .arg(e.entryAttributes, link, esc(e.title), esc(e.shownAddress));
}

QString mobileContainer(const QString& family, const QString& content) {
  if (is(family, "google"))
    return QStringLiteral("<div id=\"main\"><div id=\"rso\">%1</div></div>").arg(content);
  if (is(family, "baidu"))
    return QStringLiteral("<div id=\"page-bd\"><div id=\"results\">%1</div></div>").arg(content);
  return QStringLiteral("<div id=\"mainBody\">%1</div>").arg(content);
}

}  // namespace

// The Unrecognised shape reuses the desktop entry and container, so it looks the same on both
// kinds of page.
QString mobileResultList(const QString& family, Shape shape, const QList<Entry>& entries) {
  QString list;
  if (shape == Shape::Unrecognised) {
    for (const Entry& e : entries) list += entry(family, shape, e, QString());
    return container(family, shape, list);
  }
  for (const Entry& e : entries) list += mobileEntry(family, e);
  return mobileContainer(family, list);
}

QString mobileNoResults(const QString& family) {
  const QString text = is(family, "baidu")    ? QStringLiteral("抱歉，未找到相关结果。")
                       : is(family, "google") ? QStringLiteral("找不到和您查询的相关结果")
                                              : QStringLiteral("抱歉，没有找到与相关的网页。");
  return mobileContainer(family, QStringLiteral("<p class=\"no-result\">%1</p>").arg(text));
}

// Without a next address the pager is left out entirely, not written as an empty block.
QString mobilePager(const QString& family, const QString& nextHref) {
  if (nextHref.isEmpty()) return QString();
  if (is(family, "google"))
    return QStringLiteral("<div id=\"page\"><a id=\"pnnext\" href=\"%1\">下一页</a></div>")
        .arg(esc(nextHref));
  if (is(family, "baidu"))
    return QStringLiteral(
               "<div id=\"page-controller\"><a class=\"new-nextpage-only\" href=\"%1\">"
               "下一页</a></div>")
        .arg(esc(nextHref));
  return QStringLiteral(
             "<div class=\"pagebar\"><a id=\"ajax_next_page\" href=\"%1\">下一页</a></div>")
      .arg(esc(nextHref));
}

}  // namespace testsites::markup
