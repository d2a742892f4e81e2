#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Reading and writing the client's small text files (articles, the keyword link list): text in the
// code page of client.ini, lines ended by CR LF.
//
// Reading also accepts what current editors write: a file that starts with a UTF-8 or UTF-16
// byte-order mark is read as such. Without a mark, a file is taken as UTF-8 only when it is valid
// UTF-8 with 3- or 4-byte sequences (see common::codepage::utf8Form); everything else is read in
// the code page, so short code-page text that happens to be valid UTF-8 stays what it was.
namespace articles {

enum class TextEncoding {
  CodePage,    // the code page of client.ini (GBK by default)
  Utf8,        // UTF-8 without a byte-order mark
  Utf8Bom,     // UTF-8 with a byte-order mark
  Utf16LeBom,  // UTF-16 little endian with a byte-order mark
  Utf16BeBom,  // UTF-16 big endian with a byte-order mark
};

inline const QString kCrLf = QStringLiteral("\r\n");

struct DecodedText {
  bool ok = false;
  QString text;
  TextEncoding encoding = TextEncoding::CodePage;
  QString error;  // why the bytes could not be read
};

// Whether a file without a byte-order mark may be UTF-8: an outside file may, a file the client
// writes itself (the keyword link list) is in the code page.
enum class Guess { Utf8WhenCertain, CodePageOnly };

// Decides the encoding of a file's bytes (see above) and converts them.
DecodedText decodeText(const QByteArray& bytes, Guess guess = Guess::Utf8WhenCertain);

// Converts text for a file in the given encoding (with its byte-order mark). Fails, naming the
// first character, when the code page cannot hold a character.
QByteArray encodeText(const QString& text, TextEncoding encoding, bool* ok = nullptr,
                      QString* error = nullptr);

// The lines of a text: each line ends at CR LF, a lone LF or a lone CR; a final line end does
// not start another line, and an empty text has no lines.
QStringList splitLines(const QString& text);

// Line breaks of any kind written as CR LF (the form in which the article tools work).
QString toCrLf(QString text);
// CR LF (and lone CR) written as LF (the form the text widgets hold).
QString toLf(const QString& text);

struct ReadResult {
  bool ok = false;
  QString text;
  TextEncoding encoding = TextEncoding::CodePage;
  QString error;
};

// Reads and decodes a whole file; an error names the file.
ReadResult readTextFile(const QString& path, Guess guess = Guess::Utf8WhenCertain);

// A long text is converted and written in pieces of this many characters: the disk writes one
// piece while the next is converted.
inline constexpr qsizetype kWritePieceChars = qsizetype(1) << 20;

// Writes the bytes of text in the encoding; replaces the file only when everything is on disk.
bool writeTextFile(const QString& path, const QString& text, TextEncoding encoding,
                   QString* error = nullptr);
// The same for a text given in parts, written one after another as one text; a long text is
// converted and written piece by piece.
bool writeTextFile(const QString& path, const QList<QStringView>& parts, TextEncoding encoding,
                   QString* error = nullptr);
// Appends text in the encoding (no byte-order mark); creates the file when missing. A failed
// append leaves the file as it was.
bool appendTextFile(const QString& path, const QString& text, TextEncoding encoding,
                    QString* error = nullptr);

}  // namespace articles
