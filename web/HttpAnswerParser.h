#pragma once

#include <QByteArray>

// Reads one HTTP/1.x answer from bytes as they arrive. Every byte is looked at once: a chunked
// body is decoded as it comes in, never re-parsed from the start. The header blocks (interim
// answers included) and the body have size caps; a chunk size beyond the body cap is refused
// before anything is added.
namespace web {

class HttpAnswerParser {
 public:
  static constexpr qsizetype kMaxHeaderBytes = 64 * 1024;
  static constexpr qsizetype kMaxChunkLineBytes = 1024;

  enum class State { Incomplete, Complete, Malformed, TooLarge };

  explicit HttpAnswerParser(qint64 maxBodyBytes) : maxBody_(maxBodyBytes) {}

  // Takes the next bytes; returns the state after them. Once Complete, Malformed or TooLarge,
  // further bytes are ignored.
  State feed(const QByteArray& bytes);
  // The peer closed the connection: an answer without a length ends here.
  State closed();
  State state() const { return state_; }

  int status() const { return status_; }
  const QByteArray& location() const { return location_; }
  const QByteArray& charset() const { return charset_; }
  const QByteArray& body() const { return body_; }
  // The final answer's status line and header lines (no closing blank line).
  const QByteArray& headerBlock() const { return headerBlock_; }
  // Whether the connection may carry another request: a complete answer of known length whose
  // header allows it (HTTP/1.1 without "close", HTTP/1.0 with "keep-alive"), with no byte after it.
  bool connectionReusable() const {
    return state_ == State::Complete && keepAlive_ && pos_ >= pending_.size();
  }

 private:
  enum class Stage { Headers, Length, UntilClose, ChunkSize, ChunkData, ChunkEnd, Done };

  void run();
  bool parseHeaders(const QByteArray& block);
  bool takeLine(QByteArray* line, qsizetype limit);
  bool append(const char* data, qint64 size);
  void fail(State s) {
    state_ = s;
    stage_ = Stage::Done;
  }

  qint64 maxBody_;
  QByteArray pending_;  // bytes not yet consumed, from pos_
  qsizetype pos_ = 0;
  qsizetype headerScan_ = 0;   // where the search for the header block's end goes on
  qsizetype headerBytes_ = 0;  // of the header blocks read so far, interim answers included
  Stage stage_ = Stage::Headers;
  State state_ = State::Incomplete;
  qint64 remaining_ = 0;  // body bytes still due (Length) or of the current chunk (ChunkData)
  int status_ = 0;
  QByteArray location_;
  QByteArray charset_;
  QByteArray body_;
  QByteArray headerBlock_;
  bool keepAlive_ = false;
};

}  // namespace web
