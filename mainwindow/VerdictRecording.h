#pragma once

#include <QString>
#include <QVector>
#include <optional>

#include "history/Evidence.h"

#include "history/RankRecord.h"
#include "web/KeywordVerdict.h"

// Hands what a check of results pages showed to the rank history, when one is kept (sink not
// null). A keyword that could not be checked is recorded as such and never drawn as a rank.
namespace mainwindow::verdicts {

// What a check found beside the verdict: its competitors' ranks and the page it was drawn from.
// Kept only with an observed verdict.
struct CheckFindings {
  QVector<history::SiteRank> competitors;
  std::optional<history::EvidencePage> evidence;
  history::Device device = history::Device::Desktop;  // the device the pages were asked for
};

// account: lcode_disc of the keyword's owner; engine: the engine's name (lkind).
void recordVerdict(history::VerdictSink* sink, history::Source source, const QString& account,
                   const QString& engine, const web::KeywordVerdict& verdict,
                   const CheckFindings& findings = {});

}  // namespace mainwindow::verdicts
