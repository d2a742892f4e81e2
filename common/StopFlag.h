#pragma once

// The one means of cancellation: long operations clear it when they start and test it at every
// step; a failed connection or login, the stop button and the window's end set it.
class StopFlag {
 public:
  bool isSet() const { return set_; }
  void set() { set_ = true; }
  void clear() { set_ = false; }
  void assign(bool value) { set_ = value; }

 private:
  bool set_ = false;
};
