// A program variable that a loop holds in a register. The program's
// variables are globals because trap handlers read them; a handler runs
// inside an out-of-line call at any statement boundary, so the compiler
// takes every global as changed after each boundary and loads it again, in
// every statement of a loop. A loop over a few of them keeps a Held copy of
// each instead: the loop reads the copy, every assignment stores the copy
// and the global together, so a handler still sees the global as the last
// completed statement left it, and the copies are taken back from the
// globals only after a boundary's slow path actually ran (STEP_HOLDING in
// statement.h), since only a handler can have written them.
#pragma once

namespace rt {

template <class T>
class Held {
 public:
  explicit Held(T& global) : global_(global), value_(global) {}
  Held(const Held&) = delete;
  Held& operator=(const Held& other) { return *this = other.value_; }

  operator T() const { return value_; }
  Held& operator=(T value) {
    value_ = value;
    global_ = value;
    return *this;
  }
  // The global's value, as a handler may have left it.
  void take_back() { value_ = global_; }

 private:
  T& global_;
  T value_;
};

}  // namespace rt
