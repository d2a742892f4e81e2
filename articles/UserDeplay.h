#pragma once

#include <QTimer>
#include <QWidget>

// The delay control: a tick counter raised by its timer every second (back to 0 past 10000), and
// deplay(n), which waits until the counter has advanced by more than n ticks (about n + 1 seconds)
// while the window stays responsive.
class UserDeplay : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kTickMs = 1000;
  static constexpr qint16 kWrapAt = 10000;

  explicit UserDeplay(QWidget* parent = nullptr);

  // Always 0. The wait counts the ticks it sees, so a wrap of the counter during the wait
  // neither shortens nor stretches it.
  qint16 deplay(qint16& deplay_get);

  qint16 counter() const { return counter_; }
  // A shorter tick for tests and demonstrations.
  void setTickInterval(int ms) { deplay_timer->setInterval(ms); }

  QTimer* deplay_timer;

 private:
  void tick();

  qint16 counter_ = 0;
  quint64 ticks_ = 0;
};
