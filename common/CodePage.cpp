#include "common/CodePage.h"

#include <iconv.h>

#include <QSysInfo>

#include <cerrno>

namespace codepage {
namespace {

QString& nameStore() {
  static QString n = QStringLiteral("GBK");
  return n;
}

QByteArray convert(const QByteArray& input, const QByteArray& from, const QByteArray& to,
                   bool* ok) {
  if (ok) *ok = false;
  iconv_t cd = iconv_open(to.constData(), from.constData());
  if (cd == reinterpret_cast<iconv_t>(-1)) return {};
  QByteArray out;
  out.resize(input.size() * 2 + 16);  // enough for the usual cases; E2BIG grows it
  char* in = const_cast<char*>(input.constData());
  size_t inLeft = static_cast<size_t>(input.size());
  char* outPtr = out.data();
  size_t outLeft = static_cast<size_t>(out.size());
  bool good = true;
  while (inLeft > 0) {
    if (iconv(cd, &in, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1)) {
      if (errno == E2BIG) {
        const qsizetype used = outPtr - out.data();
        out.resize(out.size() * 2);
        outPtr = out.data() + used;
        outLeft = static_cast<size_t>(out.size() - used);
        continue;
      }
      good = false;
      break;
    }
  }
  if (good) iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
  iconv_close(cd);
  out.resize(outPtr - out.data());
  if (ok) *ok = good;
  return out;
}

bool isUtf8Name(const QByteArray& charset) {
  const QByteArray c = charset.toUpper().replace("-", "").replace("_", "");
  return c == "UTF8";
}

// QString's own code units, for iconv to read and write without a UTF-8 step in between.
const char* const kUtf16 = QSysInfo::ByteOrder == QSysInfo::LittleEndian ? "UTF-16LE" : "UTF-16BE";

QByteArray utf16Bytes(const QString& text) {
  return QByteArray::fromRawData(reinterpret_cast<const char*>(text.utf16()),
                                 text.size() * qsizetype(sizeof(char16_t)));
}

}  // namespace

Utf8Form utf8Form(const QByteArray& bytes) {
  Utf8Form form = Utf8Form::Ascii;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
  const qsizetype n = bytes.size();
  for (qsizetype i = 0; i < n;) {
    const unsigned char b = p[i];
    if (b < 0x80) {
      ++i;
      continue;
    }
    int length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    if (b >= 0xC2 && b <= 0xDF) {
      length = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
      length = 3;
      if (b == 0xE0) low = 0xA0;   // overlong
      if (b == 0xED) high = 0x9F;  // surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
      length = 4;
      if (b == 0xF0) low = 0x90;   // overlong
      if (b == 0xF4) high = 0x8F;  // beyond U+10FFFF
    } else {
      return Utf8Form::Invalid;
    }
    if (i + length > n) return Utf8Form::Invalid;
    if (p[i + 1] < low || p[i + 1] > high) return Utf8Form::Invalid;
    for (int k = 2; k < length; ++k)
      if (p[i + k] < 0x80 || p[i + k] > 0xBF) return Utf8Form::Invalid;
    form = length == 2 && form != Utf8Form::Long ? Utf8Form::TwoByteOnly : Utf8Form::Long;
    i += length;
  }
  return form;
}

void setName(const QString& n) {
  nameStore() = n.trimmed().isEmpty() ? QStringLiteral("GBK") : n;
}
QString name() {
  return nameStore();
}

QByteArray encode(const QString& text, const QByteArray& charset, bool* ok) {
  if (!isUtf8Name(charset)) {
    // The whole text in one conversion from its own code units.
    bool good = false;
    QByteArray bytes = convert(utf16Bytes(text), kUtf16, charset, &good);
    if (good) {
      if (ok) *ok = true;
      return bytes;
    }
    // A failure takes the UTF-8 road below, which decides as before (a lone surrogate, say).
  }
  return convert(text.toUtf8(), "UTF-8", charset, ok);
}

QString decode(const QByteArray& bytes, const QByteArray& charset, bool* ok) {
  // iconv lets some sequences through that are no UTF-8 (F4 90 80 80 lies beyond U+10FFFF).
  if (isUtf8Name(charset) && utf8Form(bytes) == Utf8Form::Invalid) {
    if (ok) *ok = false;
    return {};
  }
  if (isUtf8Name(charset)) return QString::fromUtf8(convert(bytes, charset, "UTF-8", ok));
  // Straight into QString's code units: no UTF-8 step, one conversion over the whole buffer.
  const QByteArray units = convert(bytes, charset, kUtf16, ok);
  return QString(reinterpret_cast<const QChar*>(units.constData()),
                 units.size() / qsizetype(sizeof(char16_t)));
}

QByteArray fromUnicode(const QString& text, bool* ok) {
  return encode(text, nameStore().toLatin1(), ok);
}

QString toUnicode(const QByteArray& bytes, bool* ok) {
  return decode(bytes, nameStore().toLatin1(), ok);
}

int ansiCode(QChar c, bool* ok) {
  // Half of a surrogate pair is no character; converted alone it would turn into "?".
  if (c.isSurrogate()) {
    if (ok) *ok = false;
    return 0;
  }
  bool good = false;
  const QByteArray b = fromUnicode(QString(c), &good);
  if (ok) *ok = good && !b.isEmpty() && b.size() <= 2;
  if (!good || b.isEmpty()) return 0;
  if (b.size() == 1) return static_cast<unsigned char>(b[0]);
  const int word = (static_cast<unsigned char>(b[0]) << 8) | static_cast<unsigned char>(b[1]);
  return static_cast<qint16>(word);
}

QString fromAnsiCode(int code, bool* ok) {
  if (ok) *ok = false;
  QByteArray bytes;
  if (code >= 0 && code <= 255) {
    bytes.append(static_cast<char>(code));
  } else if (code >= -32768 && code < 0) {
    const int word = code & 0xFFFF;
    bytes.append(static_cast<char>(word >> 8));
    bytes.append(static_cast<char>(word & 0xFF));
  } else {
    return {};
  }
  bool good = false;
  const QString text = toUnicode(bytes, &good);
  if (!good || text.size() != 1) {
    if (!(good && text.size() == 2 && text[0].isHighSurrogate())) return {};
  }
  if (ok) *ok = true;
  return text;
}

}  // namespace codepage
