#pragma once

#include <QString>

class QLabel;

// The markup of the help panels, captions and agent list (account page, configuration window, link
// buttons) turned into Qt rich text for QLabel / QTextDocument:
//   TextBlock (Text, Foreground, FontWeight, FontStyle, TextAlignment) -> <span>/<div>
//   Run (Text, Foreground, FontWeight, FontStyle)  -> <span style=...>;  LineBreak -> <br/>
//   Bold / Italic / Underline                       -> <b> / <i> / <u>
//   Border (BorderThickness, BorderBrush, Padding)  -> a one-cell table with a coloured border
//   StackPanel (Orientation)                        -> a one-row (Horizontal) or one-column table
//   Grid (+ Grid.Row / Grid.Column on its children, RowDefinitions / ColumnDefinitions)
//                                                   -> a table, children placed in their cells
// Unknown elements are transparent (their content is shown). Colours are accepted only as colour
// names or #hex and written as #rrggbb; every text and attribute value is HTML-escaped on output.
// Markup that is not well-formed (unbalanced tags, a bare "&", broken quotes) is shown as plain
// text: the result is then the escaped source and *ok is false. Never throws, never crashes.
namespace common::markup {

QString toRichText(const QString& markup, bool* ok = nullptr);

// The text content only (what the user reads), e.g. for tests and tool tips.
QString toPlainText(const QString& markup, bool* ok = nullptr);

// Escapes a value for insertion into markup, in text or inside a '...' or "..." attribute:
// & < > ' " become entities. Use it for every value that comes from the database or the user.
QString escape(const QString& value);

// Sets the label's text to the rendered markup (rich text format).
void applyToLabel(QLabel* label, const QString& markup);

}  // namespace common::markup
