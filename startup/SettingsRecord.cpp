/*
 * Builds, parses and serialises the set.dat record. fromSettingsText puts the fixed fillers in
 * their fields, then encodes each kRanges slice of the settings text into its field. toBytes
 * writes every field as a two-byte little-endian count followed by its bytes, then pads with
 * zeros. fromBytes reads the same layout back, and encodedText joins the range fields in text
 * order so that they can be decoded.
 */
#include "startup/SettingsRecord.h"

#include "common/NumberTextCode.h"

namespace {

struct Range {
  int field;  // 1-based field number
  int first;  // 1-based character positions
  // Only the last range uses -1, so it takes whatever text is left after position 69.
  int last;   // -1: to the end of the text
};

// In text order.
constexpr std::array<Range, 8> kRanges = {{{2, 1, 9},
                                           {10, 10, 22},
                                           {5, 23, 31},
                                           {9, 32, 39},
                                           {14, 40, 48},
                                           {11, 49, 62},
                                           {6, 63, 69},
                                           {16, 70, -1}}};

struct Filler {
  int field;
  const char* text;
};

// Fixed texts written on every save and never read.
constexpr std::array<Filler, 10> kFillers = {{{1, "Rk3vQ"},
                                              {3, "m8Tz2LwY7c"},
                                              {4, "Hq5xN0pGd4"},
                                              {7, "b6VjS1uKe9"},
                                              {8, "Wn4aC7rFt"},
                                              {12, "y2PoE8sJ"},
                                              {13, "Lg0iZ5hMq"},
                                              {15, "Dc9kU3fXo"},
                                              {17, "Ta6wB1nYr8e"},
                                              {18, "Qz"}}};

}  // namespace

std::optional<SettingsRecord> SettingsRecord::fromSettingsText(const QString& text,
                                                               QString* error) {
  SettingsRecord record;
  for (const Filler& f : kFillers) record.fields_[f.field - 1] = QByteArray(f.text);
  const int length = static_cast<int>(text.size());
  for (const Range& r : kRanges) {
    // Slices are cut by character position and clamped to the text's end. For a 50-character text,
    // range {11, 49, 62} takes positions 49 to 50, while ranges {6, 63, 69} and {16, 70, -1} are
    // skipped, so fields 6 and 16 stay empty.
    const int last = r.last < 0 ? length : std::min(r.last, length);
    if (r.first > last) continue;
    const auto encoded =
        common::numbertext::encode(text.mid(r.first - 1, last - r.first + 1), error);
    if (!encoded) return std::nullopt;
    // The encoded text is stored as Latin-1 bytes, the form that encodedText reads back with
    // fromLatin1.
    record.fields_[r.field - 1] = encoded->toLatin1();
  }
  qsizetype total = 0;
  // Each field costs its two count bytes plus its length, which is the layout toBytes writes. A
  // record that passes this check therefore fits kRecordLength, and the padding in toBytes is
  // never negative.
  for (const QByteArray& f : record.fields_) total += 2 + f.size();
  if (total > kRecordLength) {
    if (error) *error = QStringLiteral("记录长度错误");
    return std::nullopt;
  }
  return record;
}

std::optional<SettingsRecord> SettingsRecord::fromBytes(const QByteArray& bytes) {
  SettingsRecord record;
  qsizetype pos = 0;
  for (QByteArray& f : record.fields_) {
    if (pos + 2 > bytes.size()) return std::nullopt;
    // The low byte comes first, so the bytes 0x05 0x01 give 5 + 256 = 261.
    const int count =
        static_cast<unsigned char>(bytes[pos]) | (static_cast<unsigned char>(bytes[pos + 1]) << 8);
    pos += 2;
    // A count that runs past the end fails the whole parse. Bytes after the eighteenth field, such
    // as the zero padding, are ignored.
    if (pos + count > bytes.size()) return std::nullopt;
    f = bytes.mid(pos, count);
    pos += count;
  }
  return record;
}

QByteArray SettingsRecord::toBytes() const {
  QByteArray out;
  out.reserve(kRecordLength);
  for (const QByteArray& f : fields_) {
    out.append(static_cast<char>(f.size() & 0xFF));
    out.append(static_cast<char>((f.size() >> 8) & 0xFF));
    out.append(f);
  }
  out.append(QByteArray(kRecordLength - out.size(), '\0'));
  return out;
}

QString SettingsRecord::encodedText() const {
  QString out;
  // Fields are joined in kRanges order, not in field-number order, which undoes the split made in
  // fromSettingsText.
  for (const Range& r : kRanges) out += QString::fromLatin1(fields_[r.field - 1]);
  return out;
}
