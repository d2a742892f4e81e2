#include "articles/TextFile.h"

#include <QDir>
#include <QFile>

#include <algorithm>

#include "common/CodePage.h"
#include "common/FileSave.h"

namespace articles {

namespace {

const QByteArray kUtf8Bom("\xEF\xBB\xBF", 3);
const QByteArray kUtf16LeBom("\xFF\xFE", 2);
const QByteArray kUtf16BeBom("\xFE\xFF", 2);

QByteArray markOf(TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::Utf8Bom:
      return kUtf8Bom;
    case TextEncoding::Utf16LeBom:
      return kUtf16LeBom;
    case TextEncoding::Utf16BeBom:
      return kUtf16BeBom;
    default:
      return {};
  }
}

// The first character the code page cannot hold, as a message.
QString unencodableMessage(const QString& text) {
  for (qsizetype i = 0; i < text.size(); ++i) {
    qsizetype len = (text[i].isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
    bool ok = false;
    common::codepage::fromUnicode(text.mid(i, len), &ok);
    if (!ok) {
      return QStringLiteral("第%1个字符“%2”无法以%3编码保存")
          .arg(i + 1)
          .arg(text.mid(i, len), common::codepage::name());
    }
    i += len - 1;
  }
  return QStringLiteral("文本无法以%1编码保存").arg(common::codepage::name());
}

}  // namespace

DecodedText decodeText(const QByteArray& bytes, Guess guess) {
  DecodedText out;
  bool ok = false;
  const QString cp = common::codepage::name().toUpper().remove(QLatin1Char('-'));
  if (bytes.startsWith(kUtf8Bom)) {
    out.encoding = TextEncoding::Utf8Bom;
    out.text = common::codepage::decode(bytes.mid(3), "UTF-8", &ok);
  } else if (bytes.startsWith(kUtf16LeBom)) {
    out.encoding = TextEncoding::Utf16LeBom;
    out.text = common::codepage::decode(bytes.mid(2), "UTF-16LE", &ok);
  } else if (bytes.startsWith(kUtf16BeBom)) {
    out.encoding = TextEncoding::Utf16BeBom;
    out.text = common::codepage::decode(bytes.mid(2), "UTF-16BE", &ok);
  } else if (cp == QLatin1String("UTF8")) {
    out.encoding = TextEncoding::Utf8;
    out.text = common::codepage::decode(bytes, "UTF-8", &ok);
  } else if (guess == Guess::Utf8WhenCertain &&
             common::codepage::utf8Form(bytes) == common::codepage::Utf8Form::Long) {
    // Short GBK text is often valid UTF-8 made of 2-byte sequences ("医院" is D2 BD D4 BA);
    // only 3- and 4-byte sequences, which Chinese in UTF-8 always has, tell UTF-8 apart.
    out.encoding = TextEncoding::Utf8;
    out.text = common::codepage::decode(bytes, "UTF-8", &ok);
  } else {
    out.encoding = TextEncoding::CodePage;
    out.text = common::codepage::toUnicode(bytes, &ok);
  }
  out.ok = ok;
  if (!ok) {
    out.text.clear();
    out.error =
        out.encoding == TextEncoding::CodePage
            ? (guess == Guess::Utf8WhenCertain
                   ? QStringLiteral("文件不是%1或UTF-8编码的文本").arg(common::codepage::name())
                   : QStringLiteral("文件不是%1编码的文本").arg(common::codepage::name()))
            : QStringLiteral("文件中有无效的Unicode编码");
  }
  return out;
}

QByteArray encodeText(const QString& text, TextEncoding encoding, bool* ok, QString* error) {
  bool good = false;
  QByteArray bytes;
  switch (encoding) {
    case TextEncoding::CodePage:
      bytes = common::codepage::fromUnicode(text, &good);
      break;
    case TextEncoding::Utf8:
      bytes = common::codepage::encode(text, "UTF-8", &good);
      break;
    case TextEncoding::Utf8Bom:
      bytes = kUtf8Bom + common::codepage::encode(text, "UTF-8", &good);
      break;
    case TextEncoding::Utf16LeBom:
      bytes = kUtf16LeBom + common::codepage::encode(text, "UTF-16LE", &good);
      break;
    case TextEncoding::Utf16BeBom:
      bytes = kUtf16BeBom + common::codepage::encode(text, "UTF-16BE", &good);
      break;
  }
  if (ok) *ok = good;
  if (!good) {
    if (error) {
      *error = encoding == TextEncoding::CodePage ? unencodableMessage(text)
                                                  : QStringLiteral("文本中有无效的Unicode字符");
    }
    return {};
  }
  return bytes;
}

QStringList splitLines(const QString& text) {
  QStringList lines;
  qsizetype start = 0;
  const qsizetype n = text.size();
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = text[i];
    if (c != QLatin1Char('\r') && c != QLatin1Char('\n')) continue;
    lines << text.mid(start, i - start);
    if (c == QLatin1Char('\r') && i + 1 < n && text[i + 1] == QLatin1Char('\n')) ++i;
    start = i + 1;
  }
  if (start < n) lines << text.mid(start);
  return lines;
}

QString toCrLf(QString text) {
  // Most texts end every line with CR LF already: one counting pass finds that, and the text is
  // returned as it is. A CR not followed by LF and an LF not preceded by CR are bare: the CRs
  // and LFs less twice the CR LF pairs. Counted in blocks with 16-bit counters, which the
  // compiler turns into vector code.
  const QStringView view(text);
  const qsizetype n = view.size();
  const char16_t* p = view.utf16();
  qsizetype bare = n > 0 ? (p[n - 1] == u'\r') + (p[n - 1] == u'\n') : 0;
  constexpr qsizetype kBlock = 0x7FFF;
  for (qsizetype from = 0; from + 1 < n; from += kBlock) {
    const qsizetype to = std::min(n - 1, from + kBlock);
    quint16 cr = 0, lf = 0, pairs = 0;
    for (qsizetype i = from; i < to; ++i) {
      const bool isCr = p[i] == u'\r';
      cr += isCr;
      lf += p[i] == u'\n';
      pairs += isCr & (p[i + 1] == u'\n');
    }
    bare += qsizetype(cr) + qsizetype(lf) - 2 * qsizetype(pairs);
  }
  if (bare == 0) return text;
  // One pass: CR LF stays, a lone CR or LF becomes CR LF.
  QString out;
  out.reserve(n + bare);
  qsizetype start = 0;
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = view[i];
    if (c == QLatin1Char('\r') && i + 1 < n && view[i + 1] == QLatin1Char('\n')) {
      ++i;
    } else if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
      out.append(view.mid(start, i - start));
      out.append(kCrLf);
      start = i + 1;
    }
  }
  out.append(view.mid(start));
  return out;
}

QString toLf(const QString& text) {
  QString out = text;
  out.replace(kCrLf, QStringLiteral("\n"));
  out.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return out;
}

ReadResult readTextFile(const QString& path, Guess guess) {
  ReadResult r;
  const QString shown = QDir::toNativeSeparators(path);
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    r.error = QStringLiteral("无法打开文件 %1（%2）").arg(shown, file.errorString());
    return r;
  }
  const QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) {
    r.error = QStringLiteral("无法读取文件 %1（%2）").arg(shown, file.errorString());
    return r;
  }
  DecodedText d = decodeText(bytes, guess);
  r.ok = d.ok;
  r.text = std::move(d.text);
  r.encoding = d.encoding;
  if (!d.ok) r.error = QStringLiteral("无法读取文件 %1（%2）").arg(shown, d.error);
  return r;
}

bool writeTextFile(const QString& path, const QString& text, TextEncoding encoding,
                   QString* error) {
  return writeTextFile(path, QList<QStringView>{text}, encoding, error);
}

bool writeTextFile(const QString& path, const QList<QStringView>& parts, TextEncoding encoding,
                   QString* error) {
  auto whole = [&] {
    QString text;
    for (QStringView part : parts) text += part;
    return text;
  };
  // A code page whose characters do not convert one by one gets the whole text at once.
  if (encoding == TextEncoding::CodePage && !common::codepage::convertsPieceByPiece()) {
    bool ok = false;
    const QByteArray bytes = encodeText(whole(), encoding, &ok, error);
    return ok && common::filesave::saveWholeFile(path, bytes, error);
  }
  qsizetype part = 0, at = 0;
  bool first = true;
  return common::filesave::saveWholeFileInPieces(
      path,
      [&](QByteArray& piece) {
        while (part < parts.size() && at >= parts[part].size()) {
          ++part;
          at = 0;
        }
        if (part == parts.size() && !first) return true;  // the end
        QStringView slice;
        if (part < parts.size()) {
          slice = parts[part].mid(at, kWritePieceChars);
          // The two halves of a surrogate pair stay in one piece.
          if (slice.size() == kWritePieceChars && slice.back().isHighSurrogate() &&
              at + slice.size() < parts[part].size())
            slice = parts[part].mid(at, kWritePieceChars + 1);
          at += slice.size();
        }
        bool ok = false;
        // Only the first piece carries the byte-order mark.
        piece = encodeText(QString::fromRawData(slice.data(), slice.size()), encoding, &ok);
        if (ok && !first) piece.remove(0, markOf(encoding).size());
        first = false;
        if (!ok) {
          // The message names the character by its place in the whole text.
          bool wholeOk = false;
          encodeText(whole(), encoding, &wholeOk, error);
          if (wholeOk && error) *error = QStringLiteral("文本中有无效的Unicode字符");
        }
        return ok;
      },
      error);
}

bool appendTextFile(const QString& path, const QString& text, TextEncoding encoding,
                    QString* error) {
  // A byte-order mark belongs at the start of the file only.
  TextEncoding bare = encoding;
  if (encoding == TextEncoding::Utf8Bom) bare = TextEncoding::Utf8;
  bool ok = false;
  QByteArray bytes = encodeText(text, bare, &ok, error);
  if (!ok) return false;
  if (encoding == TextEncoding::Utf16LeBom || encoding == TextEncoding::Utf16BeBom)
    bytes = bytes.mid(2);
  return common::filesave::appendToFile(path, bytes, error);
}

}  // namespace articles
