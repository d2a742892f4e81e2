#pragma once

// How a snapshot leaves the page: one script walks document.all and returns ONE string, the JSON
// text of a flat array of strings (the location, the element count, then each element's fields in
// Field order, only those asked for). A JSON array of plain strings is cheap for the page to write
// and for readJsonStrings() to split, and it carries any text (quotes, control characters, lone
// surrogates) unchanged.

#include <QString>
#include <QStringView>
#include <QVariant>
#include <functional>
#include <optional>

#include "browser/Browser.h"

namespace browser {

// The page script for snapshot `generation` reading the fields in `fields` (browser::Field bits).
QString snapshotScript(quint64 generation, unsigned fields);

// More elements than any page a person reads holds; an answer that claims more is refused.
inline constexpr qsizetype kMaxSnapshotElements = 1000000;

// The snapshot in the script's answer; nullopt for anything else (a failed script, a page that
// was replaced while it ran, a malformed answer, an element count beyond what it can hold).
std::optional<Snapshot> readSnapshot(const QVariant& answer, quint64 generation, unsigned fields);

// Calls `each` with every string of a JSON array of strings, in order, as JSON.stringify writes it
// (no spaces; any escape is understood). False when the text is not such an array or `each`
// returns false; then the strings seen so far have been passed.
bool readJsonStrings(QStringView json, const std::function<bool(QString&&)>& each);

}  // namespace browser
