#include "mainwindow/EvidenceView.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWebEngineView>

#include "browser/Browser.h"
#include "browser/EntryMatch.h"
#include "common/Named.h"
#include "web/Engines.h"

namespace {
constexpr int kShowBoundMs = 20000;
}

EvidenceView::EvidenceView(const QString& keyword, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("EvidenceView"));
  setWindowTitle(QStringLiteral("为什么是这个排名 - ") + keyword);
  auto* layout = new QVBoxLayout(this);
  levidenceinfo = named(new QLabel(this), QStringLiteral("levidenceinfo"));
  levidenceinfo->setTextFormat(Qt::PlainText);  // the address comes from the page
  levidenceinfo->setWordWrap(true);
  levidenceinfo->setTextInteractionFlags(Qt::TextSelectableByMouse);
  levidencepage = named(new QWebEngineView(this), QStringLiteral("levidencepage"));
  layout->addWidget(levidenceinfo);
  layout->addWidget(levidencepage, 1);
  browser_ = std::make_unique<browser::Browser>(levidencepage);
  browser_->makePreview();
  browser_->page();  // the preview's page before the view is shown (no default page of its own)
  resize(1000, 760);
}

EvidenceView::~EvidenceView() {
  stop_.set();
}

bool EvidenceView::showPage(const history::EvidencePage& page, const QString& engine,
                            const QString& target, history::Device device) {
  QString info = QStringLiteral("页面地址：%1\n保存时间：%2")
                     .arg(page.address,
                          page.time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
  if (page.kept == history::EvidencePage::Kept::Cut)
    info += QStringLiteral("\n页面过大，只保存了前面的部分。");
  if (page.kept == history::EvidencePage::Kept::TooLarge)
    info += QStringLiteral("\n页面过大，没有保存。");
  levidenceinfo->setText(info);
  if (page.html.isEmpty()) return false;
  // Without a base address of the engine's: nothing in the page resolves to a remote address.
  if (!browser_->setHtml(page.html, stop_, kShowBoundMs)) return false;
  // The engine by the page's own address, as the verdict read it; by its name otherwise.
  const web::EngineRow& byAddress = web::rowOfAddress(page.address);
  const web::EngineRow& row =
      byAddress.engine != web::Engine::Unknown ? byAddress : web::rowOfName(engine);
  const auto marked = browser::markTargetEntries(
      *browser_, device == history::Device::Mobile ? web::mobileRowOf(row) : row, target, stop_);
  marked_ = marked ? *marked : -1;
  return true;
}
