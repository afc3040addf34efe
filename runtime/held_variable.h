// A program variable that a loop holds in a register. The program's
// variables are globals because trap handlers read them; a handler runs
// inside an out-of-line call at any statement boundary, so the compiler
// takes every global as changed after each boundary and loads it again, in
// every statement of a loop, and stores it again at every assignment. A
// loop over a few of them keeps a Held copy of each instead: the loop reads
// and assigns the copy only. A handler can run only in a boundary's slow
// path, so that path (STEP_HOLDING in statement.h) stores every copy into
// its global before the handler runs (write_back) and takes the copies back
// from the globals after it (take_back): a handler still sees each global as
// the last completed statement left it, and what it writes is what the loop
// goes on with. The loop writes back once more after it, for the
// statements that follow; a program that ends inside the loop (an error, a
// handler's end) needs no write-back, and its channels are already closed.
//
// The holder, the loop's struct of Held parts, also holds the program
// location as `Held<uint32_t> location{program_location}`, which its
// markers set. Every out-of-line call of the loop goes aside (call_aside):
// the holder writes back before it and takes back after it. The call thus
// sees the location and the globals as the loop left them, and no held
// value lives in a register across a call, so the compiler can give the
// loop every register instead of the few that calls preserve, and the
// markers' locations reach memory only on the way to a call.
#pragma once

#include <type_traits>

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
    return *this;
  }
  // Stores the copy into the global, for a handler to see.
  [[gnu::always_inline]] void write_back() const { global_ = value_; }
  // The global's value, as a handler may have left it.
  [[gnu::always_inline]] void take_back() { value_ = global_; }

 private:
  T& global_;
  T value_;
};

// A loop's holder lists what it holds once for each direction:
// `void write_back() const { write_back_all(a, b, c); }`, and take_back_all
// likewise, a part whose take-back may call out (a HeldPlot) first, so
// that no value taken back before it waits in a register across that
// call. Always inlined, as the holder's own code must be, so that the held
// values stay in registers.
template <class... Parts>
[[gnu::always_inline]] inline void write_back_all(const Parts&... parts) {
  (parts.write_back(), ...);
}
template <class... Parts>
[[gnu::always_inline]] inline void take_back_all(Parts&... parts) {
  (parts.take_back(), ...);
}

// Makes `call`, an out-of-line call from a statement of a held loop, with
// `holder` written back before it and taken back after it; returns what
// the call returns.
template <class Holder, class Call>
[[gnu::always_inline]] inline decltype(auto) call_aside(Holder& holder, Call call) {
  holder.write_back();
  if constexpr (std::is_void_v<decltype(call())>) {
    call();
    holder.take_back();
  } else {
    decltype(auto) result = call();
    holder.take_back();
    return result;
  }
}

}  // namespace rt
