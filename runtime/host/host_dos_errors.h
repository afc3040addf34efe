// Host errors in DOS's terms: the errno of a failed POSIX call becomes the
// DOS extended error code that DOS would have reported for the same failure.
// The same errno can mean different things to different DOS functions (an
// I/O error is a read fault in a read, a write fault in a write), so the
// mapping takes the function as well.
#pragma once

#include <cstdint>

namespace host {

// The DOS function a host failure happened in.
enum class DosFunction : uint8_t { open, create, read, write, seek, close, find };

// The DOS extended error code for `error` (an errno value) in `function`.
uint16_t dos_error_for_errno(int error, DosFunction function);

}  // namespace host
