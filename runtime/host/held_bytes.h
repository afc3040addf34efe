// Input bytes that do not yet make a whole token (an escape sequence or a
// UTF-8 character cut off between two reads), and the loop that takes whole
// tokens off their front. Both front ends' key decoders keep their bytes in
// one of these.
#pragma once

#include <string>
#include <string_view>

namespace host {

class HeldBytes {
 public:
  // Appends `bytes`, then takes whole tokens off the front with
  // decode(text, false), which returns the bytes it took, 0 for a token cut
  // off that more bytes may complete.
  template <class Decode>
  void feed(std::string_view bytes, Decode&& decode) {
    bytes_.append(bytes);
    size_t position = 0;
    while (position < bytes_.size()) {
      const size_t used = decode(std::string_view(bytes_).substr(position), false);
      if (used == 0) break;
      position += used;
    }
    bytes_.erase(0, position);
  }

  // No more bytes will come: takes every held byte with decode(text, true),
  // which then takes at least one byte each time.
  template <class Decode>
  void finish(Decode&& decode) {
    size_t position = 0;
    while (position < bytes_.size()) position += decode(std::string_view(bytes_).substr(position), true);
    bytes_.clear();
  }

  // Whether bytes are held.
  bool empty() const { return bytes_.empty(); }

 private:
  std::string bytes_;
};

}  // namespace host
