// DOS function calls on Linux: POSIX files in the current directory, DOS
// names looked up case-insensitively, host errors mapped to DOS error codes.
#pragma once

#include <memory>

#include "runtime/platform/dos.h"

namespace host {

// The host's DOS.
std::unique_ptr<pc::Dos> make_host_dos();

}  // namespace host
