#pragma once

#include <QString>
#include <functional>
#include <vector>

class ClientApp;
namespace common::dialogs {
class DialogCapture;
}

// Every browser view of the main window used once, tab by tab as a user would, against the
// stand-in's simulated engines, sites and translator: the keyword list and the rank update (Web0;
// a verification page is skipped in its window), the optimisation run (Web0, new windows in
// Webgo), the page analysis of the demo site (lseoweb), a rewriting through the translator page
// (lwebtran), and the article preview (lview), opened, read and closed again. Each step is a
// button press that returns when its work is over, bounded by the stop flag.
struct ViewStep {
  QString name;
  double ms = 0;
  bool stopped = false;  // the step reached its bound and the stop flag ended it
  QString told;          // the messages it showed, joined
};

// sitePort: the stand-in's port (its simulated sites). after: called with each step's name once
// the step is over.
std::vector<ViewStep> useEveryView(ClientApp& client, quint16 sitePort,
                                   common::dialogs::DialogCapture& capture,
                                   const std::function<void(const QString&)>& after);
