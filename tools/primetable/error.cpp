// The message of a failed system call names what was attempted, then the
// system's own reason, the way coreutils report such failures.
#include "tools/primetable/error.h"

#include <cstring>

namespace primetable {

Error system_error(const std::string& what, int errno_value) {
  return Error(ExitStatus::failure, what + ": " + std::strerror(errno_value));
}

}  // namespace primetable
