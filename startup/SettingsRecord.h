#pragma once

#include <QByteArray>
#include <QString>
#include <array>
#include <optional>

// The record of set.dat: 18 text fields, each a 16-bit little-endian byte count and that many
// ANSI bytes. Eight fields carry the settings text in the number-text code, cut into ranges
// and scrambled; the other ten hold fixed fillers. Written as one 10000-byte record.
class SettingsRecord {
 public:
  static constexpr int kFieldCount = 18;
  static constexpr int kRecordLength = 10000;

  // Encodes the settings text into the record. Nothing, with error set, when a character
  // overflows the 16-bit code (double-byte text) or the record would exceed its length.
  static std::optional<SettingsRecord> fromSettingsText(const QString& text,
                                                        QString* error = nullptr);
  // Reads the 18 fields from the start of the bytes; nothing when they do not hold them all.
  static std::optional<SettingsRecord> fromBytes(const QByteArray& bytes);

  // The full record: the fields, then zero bytes up to kRecordLength.
  QByteArray toBytes() const;
  // The encoded fields joined in text order (fields 2, 10, 5, 9, 14, 11, 6, 16).
  QString encodedText() const;

  // Field n, 1-based.
  const QByteArray& field(int n) const { return fields_[n - 1]; }

 private:
  std::array<QByteArray, kFieldCount> fields_;
};
