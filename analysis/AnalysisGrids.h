#pragma once

#include <QVector>

#include "common/widgets/ResultGrid.h"

namespace analysis {

// lseokeygrid's columns. Data row 1 holds the recommended densities; the keywords follow.
namespace keycol {
enum Column : int {
  RowHeader,    // 0
  Number,       // 1
  Keyword,      // 2
  Title,        // 3: density in the title
  Description,  // 4: density in the description
  Body,         // 5: density in the body text
  Anchors,      // 6: density in the anchor texts
  Count
};
}  // namespace keycol

// lseourlgrid's columns: one row per anchor of the page.
namespace urlcol {
enum Column : int {
  RowHeader,  // 0
  Number,     // 1
  Text,       // 2: the anchor's inner markup
  Title,      // 3
  Address,    // 4: href as written
  State,      // 5: dead-link state
  Seconds,    // 6: seconds the check took
  Count
};
}  // namespace urlcol

// Headers and widths, one entry per column above.
QVector<GridColumn> keyGridColumns();
QVector<GridColumn> urlGridColumns();

}  // namespace analysis
