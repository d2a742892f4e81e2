#pragma once

// How a snapshot leaves the page: one script walks document.all and returns ONE string with the
// location, the element count, then each element's fields in Field order (only those asked for).
// Usually the strings are joined with U+0001 between them: nothing to escape in the page, nothing
// to unescape here, which keeps a large page's snapshot close to the page's own read of the same
// fields. Two things cannot go that way: a lone surrogate, which the way out of the page turns
// into U+FFFD, and the separator inside a field, which shows here as too many fields. When the
// answer holds U+FFFD or the wrong number of fields, the snapshot is asked again in the other
// form: the JSON text of the flat array of strings, which carries any text unchanged. Looking for
// U+FFFD here costs a fraction of looking for lone surrogates in the page.

#include <QString>
#include <QStringView>
#include <QVariant>
#include <functional>
#include <optional>

#include "browser/Snapshot.h"

namespace browser {

enum class SnapshotForm { Separated, Json };
inline constexpr QChar kSnapshotSeparator = QChar(0x0001);
inline constexpr QChar kReplacementCharacter = QChar(0xFFFD);
inline constexpr unsigned kAskJson = 1024;  // beside the Field bits: answer as JSON

// The page script for snapshot `generation` reading the fields in `fields` (browser::Field bits).
QString snapshotScript(quint64 generation, unsigned fields,
                       SnapshotForm form = SnapshotForm::Separated);

// The answer came separated (not as JSON): when it cannot be read, the page held the separator
// or a character the separated form does not carry.
bool isSeparatedAnswer(const QVariant& answer);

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
