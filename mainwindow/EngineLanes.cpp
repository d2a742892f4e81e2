#include "mainwindow/EngineLanes.h"

#include <QWebEngineView>

#include "browser/Browser.h"
#include "mainwindow/RankExtras.h"
#include "mainwindow/ResultWalker.h"
#include "web/Engines.h"

namespace {
// A desktop window's size. The page lays out at its view's size, and a page without a view at no
// width at all, which neither a desktop nor a phone results page is made for.
constexpr QSize kDesktopPage(1280, 900);
}  // namespace

struct EngineLanes::Page {
  explicit Page(StopFlag& stop) : browser(&view), walker(browser, stop), extras(browser, stop) {
    view.setAttribute(Qt::WA_DontShowOnScreen);  // never shown: it gives the page its size
    view.resize(kDesktopPage);
  }
  QWebEngineView view;
  browser::Browser browser;
  ResultWalker walker;
  RankExtras extras;
  Checking checking;
};

EngineLanes::EngineLanes(StopFlag& stop, Verifier verifier, BlockHandler block)
    : stop_(stop), verifier_(std::move(verifier)), block_(std::move(block)) {}

EngineLanes::~EngineLanes() = default;

RankUpdate::Lane EngineLanes::open(const QString& engine) {
  auto& slot = lanes_[engine];
  if (!slot) slot = std::make_unique<Page>(stop_);
  Page* page = slot.get();
  page->checking.engine = engine;
  page->extras.setStore(store_);
  if (pacing_) {
    const auto [low, high] = pacing_(web::rowOfName(engine).id);
    page->walker.pacing().setRange(low, high);
  }
  if (verifier_)
    page->walker.setVerifier(
        [this, page](const QUrl& shown) { return verifier_(page->checking, shown); });
  if (block_) page->walker.setBlockHandler([this, page] { block_(page->checking); });
  RankUpdate::Lane lane;
  lane.check = [page](int p, const QString& keyword, const QString& target, const QString& base) {
    page->checking.keyword = keyword;
    return page->walker.CheckResultPage(p, keyword, target, base);
  };
  lane.switchTo = [page](history::Device device) {
    page->walker.setDevice(device);  // a phone holds the view to the phone's width
    if (device == history::Device::Desktop) page->view.resize(kDesktopPage);
  };
  lane.starting = [page](qint64 keywordId, const QString& account) {
    page->checking.keywordId = keywordId;
    page->checking.account = account;
  };
  lane.extras = store_ ? &page->extras : nullptr;
  return lane;
}

void EngineLanes::close(const QString& engine) {
  const auto it = lanes_.find(engine);
  if (it != lanes_.end()) lanes_.erase(it);
}
