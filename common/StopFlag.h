#pragma once

// The one means of cancellation: long operations clear it when they start and test it at every
// step; a failed connection or login, the stop button and the window's end set it.
//
// Each set() is also counted: a wait that starts while the flag is still set from an earlier
// operation (a statement run after one ended) can still tell the stop button pressed during it.
class StopFlag {
 public:
  bool isSet() const { return set_; }
  void set() {
    set_ = true;
    ++sets_;
  }
  void clear() { set_ = false; }
  void assign(bool value) {
    if (value)
      set();
    else
      clear();
  }
  // How often set() has been called.
  unsigned long long sets() const { return sets_; }

 private:
  bool set_ = false;
  unsigned long long sets_ = 0;
};
