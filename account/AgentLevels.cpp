/*
 * Fills the agent level list from the ldlset rows. ShowAgentLevels reads the rows through rsmain
 * and turns each row into bordered markup with itemMarkup, with the colour chosen by row index
 * through colourFor. Each item is shown as a rendered QLabel inside its own list item. The raw
 * markup stays on the item under kMarkupRole.
 */
#include "account/AgentLevels.h"

#include <QLabel>
#include <QListWidget>

#include "account/AccountStatements.h"
#include "common/Wait.h"
#include "common/widgets/Dialogs.h"
#include "common/widgets/Markup.h"
#include "database/ServiceDatabase.h"

namespace account::agentlevels {

// An even index gives blue and an odd one orange: index 3 gives orange.
QString colourFor(int index) {
  return index % 2 == 0 ? QStringLiteral("blue") : QStringLiteral("orange");
}

QString itemMarkup(const QString& colour, const QString& gradeName, const QString& money,
                   const QString& discount) {
  // Every value is escaped before it goes inside a quoted attribute, so a quote inside a grade
  // name cannot end the Text attribute early.
  return QStringLiteral("<Border BorderThickness='2' BorderBrush='") +
         common::markup::escape(colour) +
         QStringLiteral(
             "' Margin='0, 2, 0, 2' Padding='3'><StackPanel Orientation='Horizontal'>"
             "<Grid><Grid.ColumnDefinitions><ColumnDefinition Width='Auto'/>"
             "<ColumnDefinition Width='*'/></Grid.ColumnDefinitions>"
             "<Grid.RowDefinitions><RowDefinition/><RowDefinition/>"
             "</Grid.RowDefinitions>"
             "<TextBlock TextAlignment='Right' FontWeight='Bold' Foreground='Navy' "
             "Text='") +
         common::markup::escape(gradeName) +
         QStringLiteral(
             "累计存款要求：'/>"
             "<TextBlock TextAlignment='Right' Grid.Row='1' FontWeight='Bold' "
             "Foreground='Navy' Text='可享受折扣价：'/>"
             "<TextBlock Margin='6, 0, 0, 0' Grid.Column='1' Text='") +
         common::markup::escape(money) +
         QStringLiteral("'/><TextBlock Margin='6, 0, 0, 0'  Grid.Column='1' Grid.Row='1'  Text='") +
         common::markup::escape(discount) + QStringLiteral("'/></Grid></StackPanel></Border>");
}

namespace {

// The label is rendered and measured before it is handed to the list, so the item's size hint fits
// the rendered text.
void addItem(QListWidget* list, const QString& itemMarkup) {
  auto* item = new QListWidgetItem(list);
  item->setData(kMarkupRole, itemMarkup);
  auto* label = new QLabel;
  label->setTextFormat(Qt::RichText);
  label->setText(common::markup::toRichText(itemMarkup));
  item->setSizeHint(label->sizeHint());
  list->setItemWidget(item, label);
}

}  // namespace

void ShowAgentLevels(ServiceDatabase& db, QListWidget* list) {
  StopFlag& stop = db.stopFlag();
  stop.clear();
  // The list is cleared before the query, so a failed or stopped query leaves it empty.
  list->clear();
  try {
    // A false query returns here and skips the close at the end.
    if (!db.query(db.rsmain, accountsql::agentLevels())) return;
    Recordset& rs = db.rsmain;
    if (rs.recordCount() > 0) {
      rs.moveFirst();
      // index counts rows from 0 and only picks the border colour.
      for (int index = 0; !rs.eof(); ++index, rs.moveNext()) {
        common::wait::yield();
        addItem(list, itemMarkup(colourFor(index), rs.text(QStringLiteral("lgradename")),
                                 rs.text(QStringLiteral("lmoney")),
                                 rs.text(QStringLiteral("ldiscount"))));
      }
    }
  } catch (const DbError& e) {
    stop.set();
    common::dialogs::showMessage(QStringLiteral("有错误发生，请重试：") + e.description());
  }
  // The recordset is closed after a full read and after a caught error alike.
  if (db.rsmain.isOpen()) db.rsmain.close();
}

}  // namespace account::agentlevels
