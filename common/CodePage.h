#pragma once

#include <QByteArray>
#include <QString>

// The ANSI code page of the client's files and codes (default GBK), converted with iconv.
namespace common::codepage {

void setName(const QString& name);  // e.g. "GBK", "CP936", "UTF-8"
QString name();

// Whether text converted to the code page in pieces cut between characters gives the bytes of the
// whole text converted at once: true for the code pages whose characters convert one by one on
// their own (GBK, CP936, UTF-8).
bool convertsPieceByPiece();

// Converts to the code page; characters it cannot hold fail (ok = false).
QByteArray fromUnicode(const QString& text, bool* ok = nullptr);
QString toUnicode(const QByteArray& bytes, bool* ok = nullptr);

// How a byte string stands as UTF-8 (strict: no overlong form, no surrogate, nothing beyond
// U+10FFFF).
enum class Utf8Form {
  Invalid,      // not UTF-8
  Ascii,        // only single bytes below 0x80
  TwoByteOnly,  // valid, but its longest sequences have two bytes (GBK pairs can look like that)
  Long,         // valid with a 3- or 4-byte sequence, which double-byte code-page text never forms
                // across a whole file and which every Chinese character in UTF-8 has
};
Utf8Form utf8Form(const QByteArray& bytes);

// Conversion in a named character set (for bodies that name their own). UTF-8 is taken strictly
// (see utf8Form).
QByteArray encode(const QString& text, const QByteArray& charset, bool* ok = nullptr);
QString decode(const QByteArray& bytes, const QByteArray& charset, bool* ok = nullptr);

// The character's value in the code page as a signed 16-bit number: a single byte gives 0..255,
// a double-byte character gives (lead << 8 | trail) taken as signed 16 bits. ok = false when the
// code page cannot hold it.
int ansiCode(QChar c, bool* ok = nullptr);
// The character of an ANSI code (the inverse of ansiCode); ok = false when no character has it.
QString fromAnsiCode(int code, bool* ok = nullptr);

}  // namespace common::codepage
