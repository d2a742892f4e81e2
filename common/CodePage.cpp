#include "common/CodePage.h"

#include <iconv.h>

#include <QMutex>
#include <QSysInfo>

#include <cerrno>
#include <cstring>
#include <map>
#include <optional>
#include <vector>

namespace common::codepage {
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

// GBK text is single bytes below 0x80 and pairs of a lead and a trail byte, each converted
// alone. Tables built once from iconv itself convert such text in one pass; whatever they do not
// hold (a four-byte GB18030 sequence, a byte or a character iconv refuses) sends the whole text to
// iconv, so the outcome is always iconv's.
struct PairTables {
  bool usable = false;
  std::vector<char16_t> toUnit;  // (lead << 8 | trail) -> UTF-16 unit; 0: not one character
  std::vector<quint16> toPair;   // UTF-16 unit (0x80 and up) -> lead << 8 | trail; 0: none
};

bool isGbkName(const QByteArray& charset) {
  const QByteArray c = charset.toUpper().replace("-", "").replace("_", "");
  return c == "GBK" || c == "CP936";
}

PairTables buildPairTables(const QByteArray& charset) {
  PairTables t;
  iconv_t dec = iconv_open(kUtf16, charset.constData());
  iconv_t enc = iconv_open(charset.constData(), kUtf16);
  if (dec == reinterpret_cast<iconv_t>(-1) || enc == reinterpret_cast<iconv_t>(-1)) {
    if (dec != reinterpret_cast<iconv_t>(-1)) iconv_close(dec);
    if (enc != reinterpret_cast<iconv_t>(-1)) iconv_close(enc);
    return t;
  }
  auto run = [](iconv_t cd, const char* data, size_t size, char* out, size_t room) -> qsizetype {
    char* in = const_cast<char*>(data);
    char* o = out;
    size_t inLeft = size, outLeft = room;
    const size_t r = iconv(cd, &in, &inLeft, &o, &outLeft);
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    return r == static_cast<size_t>(-1) || inLeft != 0 ? -1 : qsizetype(o - out);
  };
  bool asciiSame = true;
  char buf[16];
  for (int b = 0; b < 0x80 && asciiSame; ++b) {
    const char byte = char(b);
    const char16_t unit = char16_t(b);
    asciiSame = run(dec, &byte, 1, buf, sizeof buf) == 2 && std::memcmp(buf, &unit, 2) == 0 &&
                run(enc, reinterpret_cast<const char*>(&unit), 2, buf, sizeof buf) == 1 &&
                buf[0] == byte;
  }
  if (asciiSame) {
    t.toUnit.assign(65536, 0);
    t.toPair.assign(65536, 0);
    for (int lead = 0x80; lead <= 0xFF; ++lead) {
      for (int trail = 0; trail <= 0xFF; ++trail) {
        const char pair[2] = {char(lead), char(trail)};
        if (run(dec, pair, 2, buf, sizeof buf) != 2) continue;
        char16_t unit;
        std::memcpy(&unit, buf, 2);
        if (unit < 0x80 || QChar::isSurrogate(unit)) continue;
        t.toUnit[lead << 8 | trail] = unit;
        if (t.toPair[unit] != 0) continue;
        if (run(enc, reinterpret_cast<const char*>(&unit), 2, buf, sizeof buf) != 2) continue;
        t.toPair[unit] = quint16((uchar(buf[0]) << 8) | uchar(buf[1]));
      }
    }
    t.usable = true;
  }
  iconv_close(dec);
  iconv_close(enc);
  return t;
}

const PairTables& pairTables(const QByteArray& charset) {
  static QMutex mutex;
  static std::map<QByteArray, PairTables> built;
  const QByteArray key = charset.toUpper();
  QMutexLocker lock(&mutex);
  auto it = built.find(key);
  if (it == built.end()) it = built.emplace(key, buildPairTables(charset)).first;
  return it->second;
}

// Both loops work on plain pointers: through the table's own pointer the compiler would reload
// it after every store (a char store may alias anything), and per character that was most of
// the work.
std::optional<QString> decodePairs(const QByteArray& bytes, const PairTables& t) {
  QString out(bytes.size(), Qt::Uninitialized);
  const char16_t* const toUnit = t.toUnit.data();
  char16_t* const first = reinterpret_cast<char16_t*>(out.data());
  char16_t* o = first;
  const auto* p = reinterpret_cast<const uchar*>(bytes.constData());
  const uchar* const end = p + bytes.size();
  while (p < end) {
    const uchar lead = *p;
    if (lead < 0x80) {
      // Single bytes come in runs (Latin text, digits, line ends): eight at a time while they
      // last.
      quint64 word;
      while (end - p >= 8 && (std::memcpy(&word, p, 8), (word & 0x8080808080808080ULL) == 0)) {
        for (int k = 0; k < 8; ++k) o[k] = p[k];
        o += 8;
        p += 8;
      }
      while (p < end && *p < 0x80) *o++ = *p++;
      continue;
    }
    if (end - p < 2) return std::nullopt;
    const char16_t unit = toUnit[lead << 8 | p[1]];
    if (unit == 0) return std::nullopt;
    *o++ = unit;
    p += 2;
  }
  out.truncate(o - first);
  return out;
}

std::optional<QByteArray> encodePairs(const QString& text, const PairTables& t) {
  QByteArray out(text.size() * 2, Qt::Uninitialized);
  const quint16* const toPair = t.toPair.data();
  uchar* const first = reinterpret_cast<uchar*>(out.data());
  uchar* o = first;
  const auto* in = reinterpret_cast<const char16_t*>(text.constData());
  const char16_t* const end = in + text.size();
  while (in < end) {
    const char16_t unit = *in;
    if (unit < 0x80) {
      // Single bytes come in runs: four characters at a time while they last.
      quint64 units;
      while (end - in >= 4 && (std::memcpy(&units, in, 8), (units & 0xFF80FF80FF80FF80ULL) == 0)) {
        for (int k = 0; k < 4; ++k) o[k] = uchar(in[k]);
        o += 4;
        in += 4;
      }
      while (in < end && *in < 0x80) *o++ = uchar(*in++);
      continue;
    }
    ++in;
    const quint16 pair = toPair[unit];
    if (pair == 0) return std::nullopt;
    o[0] = uchar(pair >> 8);
    o[1] = uchar(pair);
    o += 2;
  }
  out.truncate(o - first);
  return out;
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
  if (isGbkName(charset)) {
    const PairTables& t = pairTables(charset);
    if (t.usable) {
      if (auto bytes = encodePairs(text, t)) {
        if (ok) *ok = true;
        return *bytes;
      }
    }
  }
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
  if (isGbkName(charset)) {
    const PairTables& t = pairTables(charset);
    if (t.usable) {
      if (auto text = decodePairs(bytes, t)) {
        if (ok) *ok = true;
        return *text;
      }
    }
  }
  // Straight into QString's code units: no UTF-8 step, one conversion over the whole buffer.
  const QByteArray units = convert(bytes, charset, kUtf16, ok);
  return QString(reinterpret_cast<const QChar*>(units.constData()),
                 units.size() / qsizetype(sizeof(char16_t)));
}

bool convertsPieceByPiece() {
  const QByteArray charset = nameStore().toLatin1();
  return isGbkName(charset) || isUtf8Name(charset);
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

}  // namespace common::codepage
