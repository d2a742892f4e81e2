#include "web/HttpAnswerParser.h"

#include <QList>

namespace web {

namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

HttpAnswerParser::State HttpAnswerParser::feed(const QByteArray& bytes) {
  if (state_ != State::Incomplete) return state_;
  pending_.append(bytes);
  run();
  // Consumed bytes are dropped now and then, so a long answer never moves its tail byte by byte.
  if (pos_ >= pending_.size()) {
    pending_.clear();
    headerScan_ = 0;
    pos_ = 0;
  } else if (pos_ > 64 * 1024) {
    pending_.remove(0, pos_);
    headerScan_ = qMax<qsizetype>(0, headerScan_ - pos_);
    pos_ = 0;
  }
  return state_;
}

HttpAnswerParser::State HttpAnswerParser::closed() {
  if (state_ != State::Incomplete) return state_;
  if (stage_ == Stage::UntilClose) {
    state_ = State::Complete;
    stage_ = Stage::Done;
  } else {
    fail(State::Malformed);  // the answer was cut short
  }
  return state_;
}

bool HttpAnswerParser::append(const char* data, qint64 size) {
  if (body_.size() + size > maxBody_) {
    fail(State::TooLarge);
    return false;
  }
  body_.append(data, size);
  return true;
}

bool HttpAnswerParser::takeLine(QByteArray* line, qsizetype limit) {
  const qsizetype eol = pending_.indexOf("\r\n", pos_);
  if (eol < 0) {
    if (pending_.size() - pos_ > limit) fail(State::Malformed);
    return false;
  }
  if (eol - pos_ > limit) {
    fail(State::Malformed);
    return false;
  }
  *line = pending_.mid(pos_, eol - pos_);
  pos_ = eol + 2;
  return true;
}

bool HttpAnswerParser::parseHeaders(const QByteArray& block) {
  const QList<QByteArray> lines = block.split('\n');
  const QList<QByteArray> statusLine = lines.value(0).trimmed().split(' ');
  bool ok = false;
  const int status = statusLine.value(1).toInt(&ok);
  if (!statusLine.value(0).startsWith("HTTP/1.") || !ok || status < 100 || status > 999) {
    fail(State::Malformed);
    return false;
  }
  if (status < 200) return true;  // an interim answer: the real one follows
  status_ = status;
  headerBlock_ = block;
  const bool http11 = statusLine.value(0) != "HTTP/1.0";
  bool closeAsked = false, keepAsked = false;
  qint64 length = -1;
  bool chunked = false;
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const QByteArray line = lines[i].trimmed();
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0) continue;
    const QByteArray name = line.left(colon).trimmed().toLower();
    const QByteArray value = line.mid(colon + 1).trimmed();
    if (name == "content-length") {
      length = value.toLongLong(&ok);
      if (!ok || length < 0) {
        fail(State::Malformed);
        return false;
      }
    } else if (name == "transfer-encoding") {
      chunked = value.toLower().contains("chunked");
    } else if (name == "connection") {
      closeAsked = closeAsked || value.toLower().contains("close");
      keepAsked = keepAsked || value.toLower().contains("keep-alive");
    } else if (name == "location") {
      location_ = value;
    } else if (name == "content-type") {
      for (const QByteArray& part : value.split(';')) {
        const QByteArray p = part.trimmed();
        if (p.toLower().startsWith("charset="))
          charset_ = p.mid(8).trimmed().replace('"', QByteArray());
      }
    }
  }
  if (status_ == 204 || status_ == 304) {
    chunked = false;
    length = 0;
  }
  if (chunked) {
    stage_ = Stage::ChunkSize;
  } else if (length >= 0) {
    if (length > maxBody_) {
      fail(State::TooLarge);  // refused before a byte of it is read
      return false;
    }
    remaining_ = length;
    stage_ = Stage::Length;
  } else {
    stage_ = Stage::UntilClose;
  }
  keepAlive_ = stage_ != Stage::UntilClose && !closeAsked && (http11 || keepAsked);
  return true;
}

void HttpAnswerParser::run() {
  for (;;) {
    const qsizetype available = pending_.size() - pos_;
    switch (stage_) {
      case Stage::Headers: {
        // The search goes on where the last one stopped, so a header block sent byte by byte is
        // still read in linear time.
        // The cap holds for every header block of the answer together: interim (1xx) answers
        // one after another cannot keep the request busy without end.
        const qsizetype end = pending_.indexOf("\r\n\r\n", qMax(pos_, headerScan_));
        if (end < 0) {
          if (headerBytes_ + available > kMaxHeaderBytes) fail(State::TooLarge);
          headerScan_ = qMax(pos_, pending_.size() - 3);
          return;
        }
        headerBytes_ += end + 4 - pos_;
        if (headerBytes_ > kMaxHeaderBytes) {
          fail(State::TooLarge);
          return;
        }
        const QByteArray block = pending_.mid(pos_, end - pos_);
        pos_ = end + 4;
        if (!parseHeaders(block)) return;
        break;
      }
      case Stage::Length: {
        const qint64 take = qMin<qint64>(remaining_, available);
        if (!append(pending_.constData() + pos_, take)) return;
        pos_ += take;
        remaining_ -= take;
        if (remaining_ > 0) return;
        state_ = State::Complete;
        stage_ = Stage::Done;
        return;
      }
      case Stage::UntilClose:
        if (!append(pending_.constData() + pos_, available)) return;
        pos_ += available;
        return;
      case Stage::ChunkSize: {
        QByteArray line;
        if (!takeLine(&line, kMaxChunkLineBytes)) return;
        const QByteArray digits = line.split(';').value(0).trimmed();
        if (digits.isEmpty()) {
          fail(State::Malformed);
          return;
        }
        // Accumulated with a check before each step: a size such as 7fffffffffffffff is refused
        // as too large instead of overflowing.
        qint64 size = 0;
        for (char c : digits) {
          const int d = hexValue(c);
          if (d < 0) {
            fail(State::Malformed);
            return;
          }
          if (size > (maxBody_ - d) / 16) {
            fail(State::TooLarge);
            return;
          }
          size = size * 16 + d;
        }
        if (size == 0) {  // the last chunk; trailers are not needed
          state_ = State::Complete;
          stage_ = Stage::Done;
          return;
        }
        if (body_.size() + size > maxBody_) {
          fail(State::TooLarge);
          return;
        }
        remaining_ = size;
        stage_ = Stage::ChunkData;
        break;
      }
      case Stage::ChunkData: {
        const qint64 take = qMin<qint64>(remaining_, available);
        if (!append(pending_.constData() + pos_, take)) return;
        pos_ += take;
        remaining_ -= take;
        if (remaining_ > 0) return;
        stage_ = Stage::ChunkEnd;
        break;
      }
      case Stage::ChunkEnd:
        if (available < 2) return;
        if (pending_.at(pos_) != '\r' || pending_.at(pos_ + 1) != '\n') {
          fail(State::Malformed);
          return;
        }
        pos_ += 2;
        stage_ = Stage::ChunkSize;
        break;
      case Stage::Done:
        return;
    }
  }
}

}  // namespace web
