#include "mainwindow/ResultWalker.h"

#include "browser/Browser.h"
#include "browser/ResultsPage.h"
#include "common/Wait.h"
#include "common/widgets/Dialogs.h"
#include "web/Engines.h"
#include "web/HttpGet.h"

ResultWalker::ResultWalker(browser::Browser& web0, StopFlag& stop)
    : web0_(web0), stop_(stop), blockHandler_([] { common::dialogs::showMessage(web::kWrong); }) {}

void ResultWalker::setDevice(history::Device device) {
  device_ = device;
  web0_.setMobile(device == history::Device::Mobile);
}

web::PageVerdict ResultWalker::CheckResultPage(int page, const QString& keyword,
                                               const QString& target, const QString& base) {
  const bool mobile = device_ == history::Device::Mobile;
  const web::EngineRow row =
      mobile ? web::mobileRowOf(web::rowOfAddress(base)) : web::rowOfAddress(base);
  QString address = mobile ? web::mobileResultsAddress(base, keyword, page)
                           : web::resultsAddress(base, keyword, page);
  if (address.isEmpty()) address = base;  // an unknown engine: named as it is, nothing loaded
  if (!common::wait::ok(pacing_.before(stop_)))
    return web::PageVerdict::couldNotCheck(page, web::Unchecked::NoAnswer, address);
  const web::PageVerdict v =
      browser::askClearingVerification(
          web0_,
          [&] {
            return browser::askResultsPage(web0_, address, row, target, page, stop_, pageBoundMs_);
          },
          blockHandler_, verifier_, stop_)
          .verdict;
  pacing_.after();
  if (stop_.isSet())  // the callers discard a stopped check
    return web::PageVerdict::couldNotCheck(page, web::Unchecked::NoAnswer, address);
  return v;
}
