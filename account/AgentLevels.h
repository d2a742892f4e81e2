#pragma once

#include <QString>

class QListWidget;
class ServiceDatabase;

// The agent level list ldltablelist: one bordered two-row box per grade above 0, in grade order,
// the border blue and orange in turn.
namespace account::agentlevels {

// "blue" for the first item (index 0), then "orange", "blue", ...
QString colourFor(int index);

// The item's markup; the three database values are escaped.
QString itemMarkup(const QString& colour, const QString& gradeName, const QString& money,
                   const QString& discount);

// The item's markup, kept on each list item under this role (the item shows it rendered).
inline constexpr int kMarkupRole = 0x0100 + 1;  // Qt::UserRole + 1

// Rebuilds the list from ldlset. A database failure shows its message; the items added before
// it stay. A lost connection ends it silently.
void ShowAgentLevels(ServiceDatabase& db, QListWidget* list);

}  // namespace account::agentlevels
